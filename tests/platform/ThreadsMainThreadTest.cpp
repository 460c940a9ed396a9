/*
 * Exercises posting work to the main thread and waiting on it without blocking that work. A
 * ManualMainLoop on the test's own thread makes it the main thread, and posted tasks stay queued
 * until the test serves them through runUntil, pump or a servicing wait. Worker threads post, hold
 * locks or change flags, and are joined before their results are judged.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/BinarySemaphore.h"
#include "platform/MainThread.h"
#include "platform/ManualMainLoop.h"
#include "platform/RunLoop.h"
#include "platform/RunLoopTimer.h"

using namespace std::chrono_literals;
using vx::BinarySemaphore;
using vx::MainThread;
using vx::ManualMainLoop;

namespace {
constexpr auto kPatience = 10s;
}

TEST(MainThread, PostedTasksRunOnTheMainThreadInOrder) {
    ManualMainLoop main;
    EXPECT_TRUE(vx::isMainThread());
    std::vector<int> order;
    // Starts as true so that the check below fails unless the worker really stored false.
    std::atomic<bool> offMainSeesMain{true};
    std::thread worker([&] {
        offMainSeesMain = vx::isMainThread();
        for (int i = 0; i < 50; ++i)
            MainThread::post([&order, i] {
                // A task run on the wrong thread records nothing, so the count would never reach
                // 50 and runUntil would time out.
                if (vx::isMainThread()) order.push_back(i);
            });
    });
    worker.join();
    EXPECT_FALSE(offMainSeesMain);
    EXPECT_TRUE(order.empty()) << "nothing runs until the main loop is served";
    ASSERT_TRUE(main.runUntil([&] { return order.size() == 50; }, kPatience));
    for (int i = 0; i < 50; ++i) EXPECT_EQ(order[i], i);
    EXPECT_EQ(vx::RunLoop::current().get(), &MainThread::loop());
}

TEST(MainThread, PostAfterRunsLaterAndCanBeCancelled) {
    ManualMainLoop main;
    std::vector<char> order;
    auto cancelled = MainThread::postAfter(5ms, [&] { order.push_back('C'); });
    MainThread::postAfter(20ms, [&] { order.push_back('D'); });
    MainThread::post([&] { order.push_back('A'); });
    cancelled->invalidate();
    // The cancelled task was due at 5 ms and D at 20 ms, so by the time D has run, a C that was
    // still scheduled would have shown up.
    ASSERT_TRUE(main.runUntil([&] { return !order.empty() && order.back() == 'D'; }, kPatience));
    EXPECT_EQ(order, (std::vector<char>{'A', 'D'}));
}

// The hand-off that must not deadlock: a thread holds the lock until the main thread has run a task
// it posted, while the main thread waits for that same lock.
TEST(MainThread, ServicingWaitRunsPostedTasksWhileWaitingForTheLock) {
    ManualMainLoop main;
    BinarySemaphore updateLock;
    // Both signals start unavailable, while updateLock starts free for the worker to take.
    BinarySemaphore holding(false), taskRan(false);
    std::atomic<bool> ranOnMain{false};
    std::thread pass([&] {
        updateLock.acquire();
        holding.release();
        MainThread::post([&] {
            ranOnMain = vx::isMainThread();
            taskRan.release();
        });
        // The lock is given back only once the task has run, so a main thread that merely blocked
        // would never get it.
        if (taskRan.tryAcquireFor(kPatience)) updateLock.release();
    });
    // Makes sure the worker already owns the lock before the main thread asks for it.
    ASSERT_TRUE(holding.tryAcquireFor(kPatience));
    EXPECT_TRUE(MainThread::acquireServicing(updateLock, kPatience));
    pass.join();
    EXPECT_TRUE(ranOnMain);
    updateLock.release();
}

TEST(MainThread, ServicingWaitEndsByPredicateOrTimeout) {
    ManualMainLoop main;
    // The result tells why the wait ended: false for the timeout, true once the predicate turns
    // false.
    EXPECT_FALSE(MainThread::serviceWhile([] { return true; }, 5ms));

    std::atomic<bool> waiting{true};
    std::thread setter([&] { waiting = false; });  // changes the condition without posting
    // Nothing wakes the loop here, so the wait has to look at its predicate again by itself.
    EXPECT_TRUE(MainThread::serviceWhile([&] { return waiting.load(); }, kPatience));
    setter.join();
}

TEST(MainThread, ServicingWaitOffTheMainThreadOnlyWaits) {
    ManualMainLoop main;
    std::atomic<bool> taskRan{false};
    MainThread::post([&] { taskRan = true; });
    std::atomic<bool> timedOut{false}, ended{false}, flag{false};
    BinarySemaphore otherLock;
    std::atomic<bool> acquired{false};
    std::thread worker([&] {
        timedOut = !MainThread::serviceWhile([] { return true; }, 5ms);
        MainThread::drain();  // not the main thread: serves nothing
        ended = MainThread::serviceWhile([&] { return !flag.load(); }, kPatience);
        acquired = MainThread::acquireServicing(otherLock, kPatience);
    });
    // The flag is set before the wake, so a worker woken by it sees the new value.
    flag = true;
    MainThread::wake();
    worker.join();
    EXPECT_TRUE(timedOut);
    EXPECT_TRUE(ended);
    EXPECT_TRUE(acquired);
    EXPECT_FALSE(taskRan) << "the main thread's tasks run on the main thread only";
    main.pump();
    EXPECT_TRUE(taskRan);
}

TEST(MainThread, ManualLoopDropsWhatIsLeftWhenItEnds) {
    std::atomic<bool> ran{false};
    {
        ManualMainLoop main;
        MainThread::post([&] { ran = true; });
        MainThread::postAfter(1h, [&] { ran = true; });
    }
    // The second loop serves the same MainThread::loop(). Pumping it would run a leftover task,
    // but not the timer an hour away, which is why the counts are checked as well.
    ManualMainLoop next;
    next.pump();
    EXPECT_FALSE(ran);
    EXPECT_EQ(MainThread::loop().pendingTaskCount(), 0u);
    EXPECT_EQ(MainThread::loop().scheduledTimerCount(), 0u);
}
