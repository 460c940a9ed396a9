#pragma once
// A timer served by a run loop: one-shot or repeating, with a fire date that any thread can move.
#include <functional>
#include <memory>
#include <mutex>

#include "platform/Clock.h"

namespace vx {

class RunLoop;

class RunLoopTimer : public std::enable_shared_from_this<RunLoopTimer> {
public:
    using Action = std::function<void(RunLoopTimer&)>;

    // Schedules a timer whose first fire date is now + interval. The loop keeps the timer until it
    // is invalidated (a one-shot timer is invalidated when it fires).
    static std::shared_ptr<RunLoopTimer> schedule(RunLoop& loop, Duration interval, bool repeats, Action action);
    static std::shared_ptr<RunLoopTimer> scheduleAt(RunLoop& loop, TimePoint fireDate, Duration interval,
                                                    bool repeats, Action action);

    // Moves the next firing; from any thread. No effect once invalidated.
    void setFireDate(TimePoint date);
    TimePoint fireDate() const;
    // Time left until the next firing; negative when overdue.
    Duration timeUntilFire() const;
    double secondsUntilFire() const { return secondsOf(timeUntilFire()); }
    Duration interval() const { return interval_; }
    bool repeats() const { return repeats_; }

    bool isValid() const;
    // Stops the timer for good and releases its action (a firing already under way completes).
    void invalidate();
    // Runs the action at once on the calling thread, leaving the schedule as it is; a one-shot timer
    // is invalidated. Exceptions of the action reach the caller.
    void fire();

    struct Tag {};
    RunLoopTimer(Tag, std::weak_ptr<RunLoop> loop, TimePoint fireDate, Duration interval, bool repeats, Action action);

private:
    friend class RunLoop;

    std::weak_ptr<RunLoop> loop_;
    const Duration interval_;
    const bool repeats_;
    mutable std::mutex mutex_;
    TimePoint fireDate_;
    bool valid_ = true;
    std::shared_ptr<Action> action_;
};

}  // namespace vx
