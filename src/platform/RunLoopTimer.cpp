/*
 * Holds the state of one timer, while the run loop that owns it decides when it is due. Scheduling
 * links the timer weakly to its loop and hands it to addTimer(); moving or invalidating it changes
 * the state under the timer's own mutex and then tells the loop, which works out its wait again.
 */
#include "platform/RunLoopTimer.h"

#include "platform/RunLoop.h"

namespace vx {
namespace {

// A repeating timer with no period would fire without end within one pass of its loop.
constexpr Duration kShortestPeriod = std::chrono::microseconds(100);

}  // namespace

// A repeating timer given an interval of 0 gets 100 microseconds, while a one-shot timer keeps its
// 0.
RunLoopTimer::RunLoopTimer(Tag, std::weak_ptr<RunLoop> loop, TimePoint fireDate, Duration interval, bool repeats,
                           Action action)
    : loop_(std::move(loop)),
      interval_(repeats && interval < kShortestPeriod ? kShortestPeriod : interval),
      repeats_(repeats),
      fireDate_(fireDate),
      action_(std::make_shared<Action>(std::move(action))) {}

std::shared_ptr<RunLoopTimer> RunLoopTimer::schedule(RunLoop& loop, Duration interval, bool repeats, Action action) {
    return scheduleAt(loop, deadlineAfter(interval), interval, repeats, std::move(action));
}

std::shared_ptr<RunLoopTimer> RunLoopTimer::scheduleAt(RunLoop& loop, TimePoint fireDate, Duration interval,
                                                       bool repeats, Action action) {
    // The link is weak because the loop owns its timers; a strong one would keep both alive in a
    // cycle.
    auto timer = std::make_shared<RunLoopTimer>(Tag{}, loop.weak_from_this(), fireDate, interval, repeats,
                                                std::move(action));
    loop.addTimer(timer);
    return timer;
}

void RunLoopTimer::setFireDate(TimePoint date) {
    {
        std::lock_guard lock(mutex_);
        if (!valid_) return;
        fireDate_ = date;
    }
    // Called after the timer's mutex is released: the loop locks its own mutex first and then a
    // timer's, so the opposite order here could deadlock.
    if (auto loop = loop_.lock()) loop->timerChanged();
}

TimePoint RunLoopTimer::fireDate() const {
    std::lock_guard lock(mutex_);
    return fireDate_;
}

Duration RunLoopTimer::timeUntilFire() const {
    TimePoint date = fireDate();
    TimePoint now = SteadyClock::now();
    // TimePoint::max() stands for no firing at all, so it maps to Duration::max() rather than to a
    // finite difference.
    if (date == TimePoint::max()) return Duration::max();
    return date - now;
}

bool RunLoopTimer::isValid() const {
    std::lock_guard lock(mutex_);
    return valid_;
}

void RunLoopTimer::invalidate() {
    std::shared_ptr<Action> action;
    {
        std::lock_guard lock(mutex_);
        if (!valid_) return;
        valid_ = false;
        action = std::move(action_);
    }
    action.reset();  // outside the lock: the captures' destructors may use this timer
    if (auto loop = loop_.lock()) loop->timerChanged();
}

void RunLoopTimer::fire() {
    std::shared_ptr<Action> action;
    {
        std::lock_guard lock(mutex_);
        if (!valid_) return;
        action = action_;
    }
    auto self = shared_from_this();
    // Invalidated before the action runs, so a one-shot action that calls fire() again does not
    // recurse; the local copy keeps the action callable.
    if (!repeats_) invalidate();
    if (action && *action) (*action)(*this);
}

}  // namespace vx
