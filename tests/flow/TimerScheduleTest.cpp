// The period arithmetic of timers under a clock of the test's own: resumes, elapsed time, resets,
// missed periods and intervals that must never run.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "flow/TimerSchedule.h"

namespace vx {
namespace {

constexpr double kTick = 1e-9;  // one clock tick

TimePoint at(double seconds) { return TimePoint{} + std::chrono::hours(1) + durationFromSeconds(seconds); }
double secondsAt(TimePoint t) { return secondsOf(t - at(0)); }

TEST(TimerScheduleTest, AResumeFinishesTheInterruptedPeriodThenRunsFullPeriods) {
    TimerSchedule s;
    ASSERT_TRUE(s.start(at(0), 0.5));
    s.stop(at(0.3));
    EXPECT_FALSE(s.running());
    EXPECT_NEAR(s.elapsed(), 0.3, kTick);
    EXPECT_EQ(s.nextFire(), TimePoint::max());

    ASSERT_TRUE(s.start(at(1.0), 0.5));
    EXPECT_NEAR(secondsAt(s.nextFire()), 1.2, kTick);
    EXPECT_FALSE(s.fire(at(1.19)));
    ASSERT_TRUE(s.fire(at(1.2)));
    EXPECT_NEAR(s.accumulated(), 0.5, kTick);  // the whole interrupted period
    EXPECT_NEAR(secondsAt(s.nextFire()), 1.7, kTick);
    ASSERT_TRUE(s.fire(at(1.7)));
    EXPECT_NEAR(secondsAt(s.nextFire()), 2.2, kTick);
    EXPECT_NEAR(s.accumulated(), 1.0, kTick);
}

TEST(TimerScheduleTest, ElapsedCountsCompletedPeriodsAndThePartOfTheCurrentOne) {
    TimerSchedule s;
    ASSERT_TRUE(s.start(at(0), 0.5));
    for (double t : {0.5, 1.0, 1.5}) ASSERT_TRUE(s.fire(at(t)));
    EXPECT_NEAR(s.elapsedAt(at(1.7)), 1.7, kTick);
    s.stop(at(1.7));
    // Stopped, it no longer grows.
    EXPECT_NEAR(s.elapsedAt(at(5.0)), 1.7, kTick);
}

TEST(TimerScheduleTest, AResetRestartsTheCurrentPeriodAndKeepsRunning) {
    TimerSchedule s;
    ASSERT_TRUE(s.start(at(0), 0.5));
    ASSERT_TRUE(s.fire(at(0.5)));
    s.reset(at(0.7));
    EXPECT_TRUE(s.running());
    EXPECT_EQ(s.accumulated(), 0.0);
    EXPECT_NEAR(secondsAt(s.nextFire()), 1.2, kTick);
    EXPECT_NEAR(s.elapsedAt(at(0.9)), 0.2, kTick);

    // Stopped, a reset forgets the time spent in the interrupted period too.
    s.stop(at(1.0));
    s.reset(at(1.1));
    EXPECT_EQ(s.elapsedAt(at(2.0)), 0.0);
    ASSERT_TRUE(s.start(at(2.0), 0.5));
    EXPECT_NEAR(secondsAt(s.nextFire()), 2.5, kTick);
}

TEST(TimerScheduleTest, IntervalsThatAreNotPositiveNumbersNeverStart) {
    for (double interval : {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(interval);
        TimerSchedule s;
        EXPECT_FALSE(TimerSchedule::usableInterval(interval));
        EXPECT_FALSE(s.start(at(0), interval));
        EXPECT_FALSE(s.running());
        EXPECT_EQ(s.nextFire(), TimePoint::max());
        EXPECT_FALSE(s.fire(at(100)));
    }
    // A positive period too short to rest is raised.
    TimerSchedule tiny;
    ASSERT_TRUE(tiny.start(at(0), 1e-9));
    EXPECT_EQ(tiny.timeInterval(), TimerSchedule::kShortestInterval);
    EXPECT_NEAR(secondsAt(tiny.nextFire()), TimerSchedule::kShortestInterval, kTick);
}

TEST(TimerScheduleTest, MissedPeriodsAreSkippedNotFiredInABurst) {
    TimerSchedule s;
    ASSERT_TRUE(s.start(at(0), 0.1));
    // Served late (its thread was waiting for a long pass): one period ends, the next is whole.
    ASSERT_TRUE(s.fire(at(0.55)));
    EXPECT_FALSE(s.fire(at(0.56)));
    EXPECT_NEAR(secondsAt(s.nextFire()), 0.65, kTick);
    EXPECT_NEAR(s.accumulated(), 0.1, kTick);
    // On time, periods keep their schedule without drift.
    ASSERT_TRUE(s.fire(at(0.651)));
    EXPECT_NEAR(secondsAt(s.nextFire()), 0.75, kTick);
}

TEST(TimerScheduleTest, AskedToServeEveryPeriodTheMissedOnesFollowOnTheirOwnSchedule) {
    TimerSchedule s;
    ASSERT_TRUE(s.start(at(0), 0.1));
    ASSERT_TRUE(s.fire(at(0.651)));  // a late serve skips: the next period ends at 0.751
    ASSERT_TRUE(s.fire(at(0.98), false));
    EXPECT_NEAR(secondsAt(s.nextFire()), 0.851, kTick);
    ASSERT_TRUE(s.fire(at(0.98), false));
    ASSERT_TRUE(s.fire(at(0.98), false));
    EXPECT_FALSE(s.fire(at(0.98), false));
    EXPECT_NEAR(secondsAt(s.nextFire()), 1.051, kTick);
    EXPECT_NEAR(s.accumulated(), 0.4, kTick);
}

TEST(TimerScheduleTest, ANewIntervalWhileRunningTakesEffectAtTheNextPeriod) {
    TimerSchedule s;
    ASSERT_TRUE(s.start(at(0), 0.5));
    ASSERT_TRUE(s.setTimeInterval(1.0));
    EXPECT_NEAR(secondsAt(s.nextFire()), 0.5, kTick);
    ASSERT_TRUE(s.fire(at(0.5)));
    EXPECT_NEAR(s.accumulated(), 0.5, kTick);  // the period that ended had the old length
    EXPECT_NEAR(secondsAt(s.nextFire()), 1.5, kTick);
    EXPECT_NEAR(s.elapsedAt(at(1.0)), 1.0, kTick);
    // An unusable one is refused and changes nothing.
    EXPECT_FALSE(s.setTimeInterval(0.0));
    EXPECT_EQ(s.timeInterval(), 1.0);
}

TEST(TimerScheduleTest, StartAndStopAreIdempotentAndAShorterIntervalRestartsTheInterruptedPeriod) {
    TimerSchedule s;
    s.stop(at(0));  // nothing to stop
    EXPECT_EQ(s.elapsed(), 0.0);
    ASSERT_TRUE(s.start(at(0), 0.5));
    EXPECT_FALSE(s.start(at(0.2), 2.0));  // running: the first start holds
    EXPECT_NEAR(secondsAt(s.nextFire()), 0.5, kTick);
    s.stop(at(0.4));
    s.stop(at(0.45));
    EXPECT_NEAR(s.elapsed(), 0.4, kTick);
    // 0.3 s were not left to run: a full new period.
    ASSERT_TRUE(s.start(at(1.0), 0.3));
    EXPECT_EQ(s.elapsed(), 0.0);
    EXPECT_NEAR(secondsAt(s.nextFire()), 1.3, kTick);

    // Stopped after its period ended but before it was served, no more than a period is spent.
    s.stop(at(1.5));
    EXPECT_NEAR(s.elapsed(), 0.3, kTick);
    EXPECT_NEAR(s.elapsedAt(at(2.0)), 0.3, kTick);
}

}  // namespace
}  // namespace vx
