// The main thread's run loop is served by Qt's event loop, and a failure in an event handler is
// logged while the loop goes on.
#include <QCoreApplication>
#include <QTimer>
#include <atomic>
#include <stdexcept>
#include <thread>

#include "AppTestSupport.h"
#include "platform/Log.h"
#include "platform/MainThread.h"

namespace apptest {
namespace {

using namespace vx;

// Work is handed to the main thread as posted tasks, delayed tasks or Qt timers, and serveUntil()
// then runs the event loop until a flag or counter shows the effect. Waiting on the effect instead
// of sleeping keeps the tests independent of the machine's speed.
TEST(EventLoopTest, TasksPostedFromAnotherThreadRunOnTheMainThread) {
    std::atomic<int> ran{0};
    std::atomic<bool> onMain{false};
    std::thread poster([&] {
        for (int i = 0; i < 3; ++i)
            MainThread::post([&] {
                onMain = isMainThread();
                ++ran;
            });
    });
    poster.join();
    ASSERT_TRUE(serveUntil([&] { return ran == 3; }));
    EXPECT_TRUE(onMain);
}

TEST(EventLoopTest, DelayedTasksFireFromTheQtLoop) {
    std::atomic<bool> fired{false};
    auto timer = MainThread::postAfter(std::chrono::milliseconds(20), [&] { fired = true; });
    ASSERT_TRUE(serveUntil([&] { return fired.load(); }));
}

TEST(EventLoopTest, AFailingHandlerIsLoggedAndTheLoopGoesOn) {
    LogCapture log;
    bool after = false;
    // The two failing handlers are due at once and the last one a millisecond later, so its flag
    // shows that the loop outlived both failures.
    QTimer::singleShot(0, qApp, [] { throw std::runtime_error("handler failed on purpose"); });
    QTimer::singleShot(0, qApp, [] { VX_ASSERT(false, "Tries to connect to unknown key !"); });
    QTimer::singleShot(1, qApp, [&] { after = true; });
    ASSERT_TRUE(serveUntil([&] { return after; }));
    EXPECT_TRUE(log.contains("handler failed on purpose"));
    EXPECT_TRUE(log.contains("Tries to connect to unknown key !"));
}

}  // namespace
}  // namespace apptest
