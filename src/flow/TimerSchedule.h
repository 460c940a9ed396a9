#pragma once
// The time keeping of a Timer, apart from its thread: the period in force, the time spent in an
// interrupted period, the periods completed since the last reset and the next firing. Every call
// takes "now" from the caller, so that the arithmetic is exact under a test's own clock.
//
// Not locked: the Timer calls it under its own mutex.
#include <cstdint>

#include "platform/Clock.h"

namespace vx {

class TimerSchedule {
public:
    // Periods shorter than this are taken as this (a shorter one would fire without rest).
    static constexpr double kShortestInterval = 1e-4;

    // An interval that can run: a finite number above zero (raised to kShortestInterval).
    // Answers false for zero, negative and NaN intervals, which never start.
    static bool usableInterval(double seconds);

    bool running() const noexcept { return running_; }
    // The period that new periods take.
    double timeInterval() const noexcept { return interval_; }
    // Time spent in the current period when the timer was stopped.
    double elapsed() const noexcept { return elapsed_; }
    // Sum of the periods completed since the last reset.
    double accumulated() const noexcept { return accumulated_; }
    // The end of the current period while running; TimePoint::max() while stopped.
    TimePoint nextFire() const noexcept { return running_ ? nextFire_ : TimePoint::max(); }

    // Starts with the given period; nothing while running or for an unusable interval (answers
    // whether it started). The first period is what remains of the interrupted one, unless the
    // new period is not longer than the time already spent.
    bool start(TimePoint now, double interval);
    // Keeps the time spent in the current period; nothing while stopped.
    void stop(TimePoint now);
    // Forgets the completed periods and the time spent; a running timer starts a full period now.
    void reset(TimePoint now);
    // A new period for the periods that follow the current one (the current one keeps its end).
    // Answers false for an unusable interval, which changes nothing.
    bool setTimeInterval(double interval);
    // The current period ends when due (now at or after its end): it is counted and the next one
    // begins; periods missed meanwhile are skipped, never fired in a burst, unless `skipMissed`
    // is false: the next period then follows this one whatever the time, so that each period
    // is served in turn. Answers whether a period ended.
    bool fire(TimePoint now, bool skipMissed = true);

    // Seconds counted since the last reset: the completed periods plus the time spent in the
    // current one.
    double elapsedAt(TimePoint now) const;

private:
    static double clampInterval(double seconds);

    bool running_ = false;
    double interval_ = 0.0;
    double periodLength_ = 0.0;  // the full length of the current period
    double elapsed_ = 0.0;
    double accumulated_ = 0.0;
    TimePoint nextFire_{};
};

}  // namespace vx
