/*
 * Tests RunLoop, its timers and the Thread that owns a loop, using real threads. Work is posted to
 * a loop or scheduled as a timer, and semaphores carry the news back to the test thread, so waits
 * end on an event and not after a guessed sleep. Where a test must show that something did not
 * happen, it schedules a later marker timer on the same loop and checks once that has fired. State
 * shared with tasks is either atomic or read after such a signal.
 */
#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/BinarySemaphore.h"
#include "platform/Log.h"
#include "platform/RunLoop.h"
#include "platform/RunLoopTimer.h"
#include "platform/Thread.h"

using namespace std::chrono_literals;
using vx::BinarySemaphore;
using vx::RunLoop;
using vx::RunLoopTimer;
using vx::SteadyClock;
using vx::Thread;

namespace {

constexpr auto kPatience = 10s;  // generous: only a broken implementation waits this long

// A thread running its loop, with a helper to run code on it and wait for the answer. Tests declare
// it after the state its tasks touch, so that it is joined before that state goes.
struct LoopThread {
    Thread thread{"vx-test-loop", 1 << 20};
    RunLoop& loop() { return *thread.runLoop(); }

    // Posts f and blocks until it has run. Since tasks run in posting order, an empty f works as a
    // barrier for everything posted earlier. It must not be called on the loop thread, which would
    // then wait for a task that it alone can run. The return type is void because ASSERT_TRUE
    // requires that.
    template <class F>
    void sync(F&& f) {
        BinarySemaphore done(false);
        loop().post([&] {
            f();
            done.release();
        });
        ASSERT_TRUE(done.tryAcquireFor(kPatience));
    }
};

}  // namespace

TEST(RunLoop, TasksRunInPostingOrderOnTheLoopThread) {
    std::thread::id loopThread;
    std::vector<std::pair<int, int>> seen;  // touched only on the loop thread
    std::atomic<bool> wrongThread{false};
    LoopThread t;
    // Stores the thread id before the producers start, so their tasks can read it without a lock.
    t.sync([&] { loopThread = std::this_thread::get_id(); });
    ASSERT_NE(loopThread, std::this_thread::get_id());

    // Two producers: each one's tasks keep their order.
    auto produce = [&](int producer) {
        for (int i = 0; i < 500; ++i)
            t.loop().post([&, producer, i] {
                if (std::this_thread::get_id() != loopThread) wrongThread = true;
                seen.emplace_back(producer, i);
            });
    };
    std::thread a(produce, 0), b(produce, 1);
    a.join();
    b.join();
    t.sync([] {});
    ASSERT_EQ(seen.size(), 1000u);
    EXPECT_FALSE(wrongThread);
    int next[2] = {0, 0};
    // The two producers may interleave in any way; next holds the number expected from each, so a
    // task lost, repeated or out of order within one producer shows up.
    for (auto [producer, i] : seen) EXPECT_EQ(i, next[producer]++);
}

TEST(RunLoop, StopEndsRunAndIsKeptWhenGivenBeforeRun) {
    BinarySemaphore returned(false);
    Thread thread("vx-test-stop", 1 << 20, [&](RunLoop& loop) {
        loop.run();
        returned.release();
    });
    // This stop may reach the loop before the body has called run. It has to be remembered, or run
    // would wait for a stop that has already passed.
    thread.stop();
    EXPECT_TRUE(returned.tryAcquireFor(kPatience));
    thread.join();

    auto loop = RunLoop::create();
    loop->stop();
    loop->run();  // returns at once
    EXPECT_TRUE(loop->isStopped());
    // No deadline is given and the condition never holds, so a stopped loop has to return false
    // immediately.
    EXPECT_FALSE(loop->runUntil([] { return false; }));
}

TEST(RunLoop, NestedRunUntilServesLaterTasksInOrder) {
    std::vector<std::string> order;
    bool cRan = false;
    BinarySemaphore finished(false);
    LoopThread t;
    t.loop().post([&] {
        order.push_back("A begins");
        // Runs the loop from inside a task: B and C are served while A is still on the stack. The
        // condition holds as soon as C ends, so the nested run returns there and leaves D to the
        // outer loop.
        bool ok = RunLoop::current()->runUntil([&] { return cRan; }, SteadyClock::now() + kPatience);
        order.push_back(ok ? "A ends" : "A timed out");
    });
    t.loop().post([&] { order.push_back("B"); });
    t.loop().post([&] {
        order.push_back("C");
        cRan = true;
    });
    t.loop().post([&] {
        order.push_back("D");
        finished.release();
    });
    ASSERT_TRUE(finished.tryAcquireFor(kPatience));
    EXPECT_EQ(order, (std::vector<std::string>{"A begins", "B", "C", "A ends", "D"}));
}

TEST(RunLoop, RunUntilEndsAtItsDeadlineOrWhenWokenWithTheConditionMet) {
    auto loop = RunLoop::create();
    EXPECT_FALSE(loop->runUntil([] { return false; }, SteadyClock::now() + 10ms));

    std::atomic<bool> flag{false};
    std::thread setter([&] {
        // The order matters: with the wake first, the loop could check the flag, find it still
        // false and go back to sleep.
        flag = true;
        loop->wake();
    });
    EXPECT_TRUE(loop->runUntil([&] { return flag.load(); }, SteadyClock::now() + kPatience));
    setter.join();
}

TEST(RunLoop, RunUntilEndsAtItsDeadlineEvenWhenTasksKeepComing) {
    auto loop = RunLoop::create();
    std::function<void()> again = [&] { loop->post(again); };  // always one more task
    loop->post(again);
    // The queue never empties, so the deadline must be checked between tasks and not just when the
    // loop would sleep.
    EXPECT_FALSE(loop->runUntil([] { return false; }, SteadyClock::now() + 20ms));
    // The last task posted is still queued and refers to the local function, so it is dropped
    // before that goes out of scope.
    loop->discardPending();
}

TEST(RunLoop, FailingTaskIsLoggedAndTheLoopGoesOn) {
    vx::LogCapture capture;
    bool after = false;
    LoopThread t;
    t.loop().post([] { throw std::runtime_error("task went wrong"); });
    // Covers a failed assertion as well as a thrown exception. The sync that follows can complete
    // only if the loop survived both.
    t.loop().post([] { VX_ASSERT(false, "Fixed assertion text !"); });
    t.sync([&] { after = true; });
    EXPECT_TRUE(after);
    EXPECT_TRUE(capture.contains("task went wrong"));
    EXPECT_TRUE(capture.contains("Fixed assertion text !"));
}

TEST(RunLoop, CurrentIsTheThreadsOwnLoop) {
    std::shared_ptr<RunLoop> seen;
    LoopThread t;
    t.sync([&] { seen = RunLoop::current(); });
    EXPECT_EQ(seen, t.thread.runLoop());

    // A thread that was never given a loop still gets one, and asking again returns the same one.
    std::shared_ptr<RunLoop> first, second;
    std::thread plain([&] {
        first = RunLoop::current();
        second = RunLoop::current();
    });
    plain.join();
    EXPECT_TRUE(first);
    EXPECT_EQ(first, second);
    EXPECT_NE(first, t.thread.runLoop());
}

TEST(RunLoop, WakeHookIsCalledOnceUntilTheLoopIsServed) {
    auto loop = RunLoop::create();
    std::atomic<int> wakes{0};
    loop->setWakeHook([&] { wakes.fetch_add(1); });
    std::thread poster([&] {
        loop->post([] {});
        loop->post([] {});
    });
    poster.join();
    // The first post calls the hook; the second finds a wake already outstanding and adds just its
    // task.
    EXPECT_EQ(wakes.load(), 1) << "calls are coalesced until runPending";
    EXPECT_EQ(loop->pendingTaskCount(), 2u);
    EXPECT_EQ(loop->runPending(), vx::TimePoint::max()) << "nothing left to wait for";
    EXPECT_EQ(loop->pendingTaskCount(), 0u);

    auto later = SteadyClock::now() + 1h;
    auto timer = RunLoopTimer::scheduleAt(*loop, later, 1h, false, [](RunLoopTimer&) {});
    // runPending has cleared the outstanding wake, so scheduling a timer calls the hook again and
    // the count goes from 1 to 2.
    EXPECT_EQ(wakes.load(), 2);
    EXPECT_EQ(loop->runPending(), later) << "answers the next fire date for the driving event loop";
    timer->invalidate();
}

TEST(RunLoopTimer, MovedEarlierFiresAtTheNewDate) {
    BinarySemaphore fired(false);
    LoopThread t;
    // The timer starts an hour away, so within kPatience only the move can make it fire.
    auto timer = RunLoopTimer::schedule(t.loop(), 1h, false, [&](RunLoopTimer&) { fired.release(); });
    // From another thread, while the loop sleeps towards the old date.
    timer->setFireDate(SteadyClock::now());
    EXPECT_TRUE(fired.tryAcquireFor(kPatience));
    EXPECT_FALSE(timer->isValid()) << "a one-shot timer ends when it fires";
}

TEST(RunLoopTimer, MovedLaterDoesNotFireAtTheOldDate) {
    std::atomic<bool> movedFired{false};
    BinarySemaphore marker(false);
    std::shared_ptr<RunLoopTimer> moved;
    LoopThread t;
    t.sync([&] {
        // Set up inside a task, so the loop cannot fire anything before the move.
        auto oldDate = SteadyClock::now();
        moved = RunLoopTimer::scheduleAt(t.loop(), oldDate, 0s, false, [&](RunLoopTimer&) { movedFired = true; });
        moved->setFireDate(oldDate + 1h);
        // Due timers fire earliest first: had the move been lost, moved would fire before this one.
        RunLoopTimer::scheduleAt(t.loop(), oldDate + 1ms, 0s, false, [&](RunLoopTimer&) { marker.release(); });
    });
    ASSERT_TRUE(marker.tryAcquireFor(kPatience));
    EXPECT_FALSE(movedFired);
    EXPECT_TRUE(moved->isValid());
    // An hour is 3600 seconds and the marker is awaited for at most ten, so 3000 leaves ample room
    // while ruling out the old date.
    EXPECT_GT(moved->secondsUntilFire(), 3000.0);
    moved->invalidate();
}

TEST(RunLoopTimer, RepeatingTimerFiresUntilInvalidated) {
    int count = 0;  // touched on the loop thread only
    BinarySemaphore third(false), marker(false);
    int countAtMarker = -1;
    LoopThread t;
    RunLoopTimer::schedule(t.loop(), 1ms, true, [&](RunLoopTimer& self) {
        if (++count == 3) {
            // The timer ends itself from within its own action, so the loop must accept that a
            // timer becomes invalid while it is firing.
            self.invalidate();
            third.release();
        }
    });
    ASSERT_TRUE(third.tryAcquireFor(kPatience));
    // Twenty periods later, on the same loop.
    RunLoopTimer::schedule(t.loop(), 20ms, false, [&](RunLoopTimer&) {
        countAtMarker = count;
        marker.release();
    });
    ASSERT_TRUE(marker.tryAcquireFor(kPatience));
    EXPECT_EQ(countAtMarker, 3);
    // The marker is released inside its timer's action. One more round trip lets that action
    // return before the timers are counted.
    t.sync([] {});
    EXPECT_EQ(t.loop().scheduledTimerCount(), 0u);
}

// The update engine's pattern: a repeating timer that never fires by itself, fired by moving its date.
TEST(RunLoopTimer, WakeUpTimerFiresOncePerMoveAndRearmsFarAway) {
    constexpr double kFar = 99999999;
    std::atomic<int> fires{0};
    std::atomic<double> secondsLeftInAction{0};
    BinarySemaphore fired(false);
    LoopThread t;
    auto timer = RunLoopTimer::schedule(t.loop(), vx::durationFromSeconds(kFar), true, [&](RunLoopTimer& self) {
        // Read inside the action to show that a repeating timer already has its next date when the
        // action starts.
        secondsLeftInAction = self.secondsUntilFire();
        fires.fetch_add(1);
        fired.release();
    });
    for (int request = 1; request <= 3; ++request) {
        timer->setFireDate(SteadyClock::now());
        ASSERT_TRUE(fired.tryAcquireFor(kPatience));
        // Lets the action return before the next move, so each request meets an idle timer and the
        // count equals the request number exactly.
        t.sync([] {});
        EXPECT_EQ(fires.load(), request);
        // The remaining time must exceed 99999999 - 60 = 99999939 seconds.
        EXPECT_GT(secondsLeftInAction.load(), kFar - 60) << "the next date is a full interval away";
    }
    timer->invalidate();
}

TEST(RunLoopTimer, InvalidatedTimerNeverFiresAndReleasesItsAction) {
    auto capture = std::make_shared<int>(7);
    std::weak_ptr<int> watch = capture;
    std::atomic<bool> fired{false};
    BinarySemaphore marker(false);
    LoopThread t;
    auto timer = RunLoopTimer::schedule(t.loop(), 5ms, false, [&fired, capture](RunLoopTimer&) { fired = true; });
    // Drops the test's own reference, so whatever keeps the value alive from here on is the
    // timer's action.
    capture.reset();
    timer->invalidate();
    EXPECT_TRUE(watch.expired()) << "invalidate releases what the action holds";
    timer->setFireDate(SteadyClock::now());  // no effect any more
    RunLoopTimer::schedule(t.loop(), 10ms, false, [&](RunLoopTimer&) { marker.release(); });
    ASSERT_TRUE(marker.tryAcquireFor(kPatience));
    EXPECT_FALSE(fired);
}

TEST(RunLoopTimer, ActionCanInvalidateAnotherDueTimer) {
    std::atomic<bool> secondFired{false};
    BinarySemaphore marker(false);
    LoopThread t;
    // Scheduling inside one task keeps the loop from firing anything until all three timers exist.
    // The first may then find the second already due, so the loop must check validity right before
    // each action and not collect due timers once.
    t.sync([&] {
        auto now = SteadyClock::now();
        auto second = RunLoopTimer::scheduleAt(t.loop(), now + 1ms, 0s, false,
                                               [&](RunLoopTimer&) { secondFired = true; });
        RunLoopTimer::scheduleAt(t.loop(), now, 0s, false, [second](RunLoopTimer&) { second->invalidate(); });
        RunLoopTimer::scheduleAt(t.loop(), now + 2ms, 0s, false, [&](RunLoopTimer&) { marker.release(); });
    });
    ASSERT_TRUE(marker.tryAcquireFor(kPatience));
    EXPECT_FALSE(secondFired);
}

TEST(RunLoopTimer, FireRunsTheActionOnTheCallingThread) {
    std::thread::id ranOn;
    LoopThread t;
    auto timer = RunLoopTimer::schedule(t.loop(), 1h, true, [&](RunLoopTimer&) { ranOn = std::this_thread::get_id(); });
    auto dateBefore = timer->fireDate();
    // Called from the test thread, so the action runs here and now and not on the loop.
    timer->fire();
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_EQ(timer->fireDate(), dateBefore) << "fire leaves the schedule alone";
    EXPECT_TRUE(timer->isValid());
    timer->invalidate();

    auto once = RunLoopTimer::schedule(t.loop(), 1h, false, [](RunLoopTimer&) {});
    // Firing by hand uses up a one-shot timer, whereas the repeating one above stays valid.
    once->fire();
    EXPECT_FALSE(once->isValid());
}

TEST(Thread, HasTheRequestedStackSize) {
    size_t stack = 0;
    {
        Thread thread("vx-test-stack", Thread::kDefaultStackBytes, [&](RunLoop&) {
            pthread_attr_t attr;
            // If the query fails, stack stays 0 and the check below fails. That check accepts more
            // than was requested, since the system may round the size up.
            if (pthread_getattr_np(pthread_self(), &attr) == 0) {
                pthread_attr_getstacksize(&attr, &stack);
                pthread_attr_destroy(&attr);
            }
        });
        thread.join();
    }
    EXPECT_GE(stack, Thread::kDefaultStackBytes);
}

TEST(Thread, DeepRecursionFitsInALargeStack) {
    // About 40 MB of frames: far beyond a default 8 MB stack.
    struct Deep {
        static size_t down(size_t n) {
            // volatile keeps the compiler from dropping the 400-byte array, and reading it after
            // the inner call keeps the recursion from becoming a loop. 100000 levels of 400 bytes
            // make 40 MB. At n = 0 the first byte is 0, so the result equals the depth.
            volatile char frame[400];
            frame[0] = static_cast<char>(n);
            return n == 0 ? frame[0] : down(n - 1) + 1 + (frame[0] & 0);
        }
    };
    size_t depth = 0;
    Thread thread("vx-test-deep", Thread::kDefaultStackBytes, [&](RunLoop&) { depth = Deep::down(100000); });
    thread.join();
    EXPECT_EQ(depth, 100000u);
}

TEST(Thread, FailureInTheBodyIsLogged) {
    // Declared outside the inner scope so that it listens for the thread's whole life.
    vx::LogCapture capture;
    {
        Thread thread("vx-test-fail", 1 << 20, [](RunLoop&) { throw std::runtime_error("body failed"); });
        thread.join();
    }
    EXPECT_TRUE(capture.contains("body failed"));
}

TEST(Thread, DestructorStopsAndJoins) {
    std::atomic<bool> ended{false};
    {
        Thread thread("vx-test-dtor", 1 << 20, [&](RunLoop& loop) {
            loop.run();
            ended = true;
        });
    }
    // The body is blocked in run until the destructor stops the loop. Seeing true right after the
    // scope shows that the destructor also waited for the body to finish.
    EXPECT_TRUE(ended);
}
