#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <limits>
#include <thread>

#include "platform/Clock.h"

using namespace std::chrono;

TEST(Clock, ReferenceDateIsFirstOfJanuary2001) {
    auto reference = sys_days{year{2001} / January / 1};
    EXPECT_EQ(reference.time_since_epoch().count() * 86400LL, vx::kReferenceDateUnixSeconds);
}

TEST(Clock, SecondsSinceReferenceDateFollowsTheWallClockAtFullResolution) {
    double before = static_cast<double>(std::time(nullptr) - vx::kReferenceDateUnixSeconds);
    double now = vx::secondsSinceReferenceDate();
    double after = static_cast<double>(std::time(nullptr) - vx::kReferenceDateUnixSeconds);
    EXPECT_GE(now, before);
    // std::time drops the fraction, so a correct reading may lie almost a whole second past it.
    EXPECT_LT(now, after + 1);

    // Two readings a moment apart differ by far less than a second.
    double first = vx::secondsSinceReferenceDate(), second = first;
    // The bound on the loop makes a clock that stands still fail the test instead of hanging it.
    for (int i = 0; i < 10000000 && second == first; ++i) second = vx::secondsSinceReferenceDate();
    EXPECT_GT(second, first);
    EXPECT_LT(second - first, 0.001);
}

// The stamp is taken between two full readings, so its distance from the first cannot exceed
// theirs. With low bits 0xFFFFFFFE before and 1 in the stamp, the subtraction gives 3.
TEST(Clock, MicrosecondStampIsTheLow32BitsOfTheCounter) {
    uint64_t before = vx::microseconds();
    uint32_t stamp = vx::microsecondStamp();
    uint64_t after = vx::microseconds();
    ASSERT_GE(after, before);
    // Unsigned arithmetic keeps this right across a wrap of the low bits.
    EXPECT_LE(uint32_t(stamp - uint32_t(before)), uint32_t(after - before));
}

// Many calls in a row, across thousands of microsecond boundaries, on a fresh thread (whose rate
// is not measured yet at first) and then on this one: each answer is the microsecond of the call.
TEST(Clock, BirthStampIsTheMicrosecondOfTheCall) {
    auto check = [] {
        int wrong = 0;
        const uint64_t start = vx::microseconds();
        for (int i = 0; i < 400000 || vx::microseconds() < start + 3000; ++i) {
            const uint32_t before = vx::microsecondStamp();
            const uint32_t stamp = vx::birthStamp();
            const uint32_t after = vx::microsecondStamp();
            if (uint32_t(stamp - before) > uint32_t(after - before)) ++wrong;
        }
        return wrong;
    };
    int onThread = -1;
    std::thread t([&] { onThread = check(); });
    t.join();
    EXPECT_EQ(onThread, 0);
    EXPECT_EQ(check(), 0);
}

TEST(Clock, SecondsConvertToDurationsSafely) {
    struct Case {
        double seconds;
        vx::Duration expected;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {0.5, milliseconds(500)},
        {99999999, seconds(99999999)},
        {0, vx::Duration::zero()},
        {-3, vx::Duration::zero()},
        {std::nan(""), vx::Duration::zero()},
        {1e300, vx::Duration::max()},
        {inf, vx::Duration::max()},
    };
    for (const Case& c : cases) EXPECT_EQ(vx::durationFromSeconds(c.seconds), c.expected) << c.seconds;
    EXPECT_DOUBLE_EQ(vx::secondsOf(milliseconds(1500)), 1.5);
    // Adding the longest duration to the present would overflow, so the deadline stops at the last
    // time point.
    EXPECT_EQ(vx::deadlineAfter(vx::Duration::max()), vx::TimePoint::max());
    auto before = vx::SteadyClock::now();
    auto deadline = vx::deadlineAfter(-seconds(1));
    EXPECT_GE(deadline, before) << "a past deadline is now";
    EXPECT_LE(deadline, vx::SteadyClock::now());
}
