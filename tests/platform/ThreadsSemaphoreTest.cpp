/*
 * Exercises a binary semaphore that starts available unless built with false, holds at most one
 * permit and may be released by a thread that never acquired it. Helper threads share the
 * semaphores by reference and are joined before the last checks of a test. Waits that should
 * succeed get limits of 10 or 30 seconds, so a wake-up that never comes ends in a failed check.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/BinarySemaphore.h"

using namespace std::chrono_literals;
using vx::BinarySemaphore;

TEST(BinarySemaphore, TakenOnOneThreadReleasedOnAnother) {
    BinarySemaphore lock;
    BinarySemaphore taken(false);
    std::thread holder([&] {
        lock.acquire();
        taken.release();
    });
    ASSERT_TRUE(taken.tryAcquireFor(10s));
    holder.join();
    EXPECT_FALSE(lock.tryAcquire()) << "still held by the thread that took it";
    lock.release();  // not the thread that took it
    EXPECT_TRUE(lock.tryAcquire());
}

TEST(BinarySemaphore, ReleaseWakesAWaiterOnAnotherThread) {
    BinarySemaphore lock;
    lock.acquire();
    std::atomic<bool> got{false};
    // The waiter may start before or after the release below. Both orders must give true, because
    // a release with nobody waiting leaves its permit behind.
    std::thread waiter([&] { got = lock.tryAcquireFor(30s); });
    lock.release();
    waiter.join();
    EXPECT_TRUE(got);
    EXPECT_FALSE(lock.isAvailable());
}

TEST(BinarySemaphore, TimedTryTimesOutWhileHeld) {
    BinarySemaphore lock(false);
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(lock.tryAcquireFor(20ms));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 20ms);
    EXPECT_FALSE(lock.tryAcquireFor(0ms));
    EXPECT_FALSE(lock.tryAcquireFor(-5ms));
    EXPECT_FALSE(lock.tryAcquireFor(std::chrono::duration<double>(0.001)));
}

TEST(BinarySemaphore, TimedTrySucceedsWhenAvailableOrReleasedInTime) {
    BinarySemaphore lock;
    EXPECT_TRUE(lock.tryAcquireFor(0ms)) << "available at start";
    std::thread releaser([&] { lock.release(); });
    EXPECT_TRUE(lock.tryAcquireFor(30s));
    releaser.join();
    lock.release();
    // 8,760,000 hours are about 3.2e19 nanoseconds, more than a signed 64-bit count holds (about
    // 9.2e18).
    EXPECT_TRUE(lock.tryAcquireFor(std::chrono::hours(24 * 365 * 1000))) << "a huge timeout must not overflow";
}

TEST(BinarySemaphore, ReleaseSaturatesAtOne) {
    BinarySemaphore lock;
    lock.release();
    lock.release();
    EXPECT_TRUE(lock.tryAcquire());
    EXPECT_FALSE(lock.tryAcquire()) << "two extra releases must not make two permits";

    BinarySemaphore closed(false);
    EXPECT_FALSE(closed.isAvailable());
    closed.release();
    closed.release();
    EXPECT_TRUE(closed.tryAcquire());
    EXPECT_FALSE(closed.tryAcquire());
}

// A request/serve hand-off as the update engine does it, many times: a lost wake-up hangs here.
TEST(BinarySemaphore, PingPongBetweenThreadsLosesNoWakeUp) {
    BinarySemaphore request(false), done(false);
    constexpr int kRounds = 20000;
    std::atomic<int> served{0};
    std::thread server([&] {
        for (int i = 0; i < kRounds; ++i) {
            if (!request.tryAcquireFor(30s)) return;
            served.fetch_add(1);
            done.release();
        }
    });
    int completed = 0;
    // Waiting for done before the next request keeps at most one request pending, so saturation at
    // one permit can't swallow a round.
    for (int i = 0; i < kRounds; ++i) {
        request.release();
        if (!done.tryAcquireFor(30s)) break;
        ++completed;
    }
    server.join();
    EXPECT_EQ(completed, kRounds);
    EXPECT_EQ(served.load(), kRounds);
}
