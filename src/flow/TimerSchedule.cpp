/*
 * Works out when a repeating timer fires next and how much time it has counted. start sets the end
 * of a period, fire counts that period and opens the next, and stop turns the distance to the end
 * into time spent, which a later start deducts. The period under way keeps its own length, so a
 * new interval waits for the next one.
 */
#include "flow/TimerSchedule.h"

#include <cmath>

namespace vx {
namespace {

TimePoint later(TimePoint t, double seconds) {
    const Duration d = durationFromSeconds(seconds);
    // Compared with the room left before adding, so that a sum past the range is not formed.
    if (t == TimePoint::max() || d >= TimePoint::max() - t) return TimePoint::max();
    return t + d;
}

double secondsBetween(TimePoint from, TimePoint to) { return secondsOf(to - from); }

}  // namespace

bool TimerSchedule::usableInterval(double seconds) { return std::isfinite(seconds) && seconds > 0.0; }

double TimerSchedule::clampInterval(double seconds) {
    return seconds < kShortestInterval ? kShortestInterval : seconds;
}

bool TimerSchedule::start(TimePoint now, double interval) {
    if (running_ || !usableInterval(interval)) return false;
    interval_ = clampInterval(interval);
    // With 3 s spent, a new interval of 5 first fires after 2 s; one of 2 starts afresh with its
    // full 2 s.
    if (interval_ <= elapsed_) elapsed_ = 0.0;
    periodLength_ = interval_;
    nextFire_ = later(now, interval_ - elapsed_);
    running_ = true;
    return true;
}

void TimerSchedule::stop(TimePoint now) {
    if (!running_) return;
    // A period that has ended but was not served yet counts as spent, not more.
    elapsed_ = periodLength_ - secondsBetween(now, nextFire_);
    if (elapsed_ < 0.0) elapsed_ = 0.0;
    if (elapsed_ > periodLength_) elapsed_ = periodLength_;
    running_ = false;
}

void TimerSchedule::reset(TimePoint now) {
    accumulated_ = 0.0;
    elapsed_ = 0.0;
    if (!running_) return;
    periodLength_ = interval_;
    nextFire_ = later(now, interval_);
}

bool TimerSchedule::setTimeInterval(double interval) {
    if (!usableInterval(interval)) return false;
    interval_ = clampInterval(interval);
    return true;
}

bool TimerSchedule::fire(TimePoint now, bool skipMissed) {
    if (!running_ || now < nextFire_) return false;
    accumulated_ += periodLength_;
    elapsed_ = 0.0;
    periodLength_ = interval_;
    TimePoint next = later(nextFire_, interval_);
    // Counting from the old end keeps lateness from adding up: period 1, due at 10, served at 10.2
    // gives 11. Served at 12.5, 11 is past, so 13.5.
    if (skipMissed && next <= now) next = later(now, interval_);
    nextFire_ = next;
    return true;
}

double TimerSchedule::elapsedAt(TimePoint now) const {
    if (!running_) return elapsed_ + accumulated_;
    return periodLength_ - secondsBetween(now, nextFire_) + accumulated_;
}

}  // namespace vx
