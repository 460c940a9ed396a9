#include "platform/RunLoop.h"

#include <algorithm>
#include <utility>

#include "platform/Log.h"
#include "platform/RunLoopTimer.h"

namespace vx {
namespace {

thread_local std::shared_ptr<RunLoop> threadLoop;  // the thread's own loop
thread_local RunLoop* runningLoop = nullptr;        // the innermost loop being run on this thread

// Marks a loop as the one running on this thread while run() or runUntil() is active.
class RunningScope {
public:
    explicit RunningScope(RunLoop* loop) : previous_(std::exchange(runningLoop, loop)) {}
    ~RunningScope() { runningLoop = previous_; }
    RunningScope(const RunningScope&) = delete;
    RunningScope& operator=(const RunningScope&) = delete;

private:
    RunLoop* previous_;
};

TimePoint earliest(TimePoint a, TimePoint b) { return a < b ? a : b; }

TimePoint addSaturating(TimePoint t, Duration d) {
    if (d > Duration::zero() && t > TimePoint::max() - d) return TimePoint::max();
    return t + d;
}

}  // namespace

std::shared_ptr<RunLoop> RunLoop::create() { return std::make_shared<RunLoop>(Tag{}); }

std::shared_ptr<RunLoop> RunLoop::current() {
    if (runningLoop) return runningLoop->shared_from_this();
    if (!threadLoop) threadLoop = create();
    return threadLoop;
}

void RunLoop::adoptForThisThread(std::shared_ptr<RunLoop> loop) { threadLoop = std::move(loop); }

RunLoop::~RunLoop() = default;

void RunLoop::post(Task task) {
    std::unique_lock lock(mutex_);
    tasks_.push_back(std::move(task));
    notifyChanged(lock);
}

void RunLoop::wake() {
    std::unique_lock lock(mutex_);
    notifyChanged(lock);
}

void RunLoop::stop() {
    std::unique_lock lock(mutex_);
    stopped_ = true;
    notifyChanged(lock);
}

bool RunLoop::isStopped() const {
    std::lock_guard lock(mutex_);
    return stopped_;
}

void RunLoop::setWakeHook(WakeHook hook) {
    std::lock_guard lock(mutex_);
    hook_ = hook ? std::make_shared<const WakeHook>(std::move(hook)) : nullptr;
    hookPending_ = false;
}

// Called with the lock held; releases it before calling the hook, so that the hook may post or
// take locks of another event loop.
void RunLoop::notifyChanged(std::unique_lock<std::mutex>& lock) {
    ++generation_;
    changed_.notify_all();
    std::shared_ptr<const WakeHook> hook;
    if (hook_ && !hookPending_) {
        hookPending_ = true;
        hook = hook_;
    }
    lock.unlock();
    if (hook) (*hook)();
}

void RunLoop::addTimer(std::shared_ptr<RunLoopTimer> timer) {
    std::unique_lock lock(mutex_);
    timers_.push_back(std::move(timer));
    notifyChanged(lock);
}

void RunLoop::timerChanged() {
    std::unique_lock lock(mutex_);
    notifyChanged(lock);
}

void RunLoop::discardPending() {
    std::deque<Task> tasks;
    std::vector<std::shared_ptr<RunLoopTimer>> timers;
    {
        std::lock_guard lock(mutex_);
        tasks.swap(tasks_);
        timers.swap(timers_);
    }
    // Released outside the lock: destroying a task or an action may post to this loop.
    for (auto& timer : timers) timer->invalidate();
}

size_t RunLoop::pendingTaskCount() const {
    std::lock_guard lock(mutex_);
    return tasks_.size();
}

size_t RunLoop::scheduledTimerCount() const {
    std::lock_guard lock(mutex_);
    size_t n = 0;
    for (const auto& timer : timers_) n += timer->isValid() ? 1 : 0;
    return n;
}

std::shared_ptr<RunLoopTimer> RunLoop::takeDueTimerLocked(
    TimePoint now, std::shared_ptr<RunLoopTimer::Action>& action) {
    std::shared_ptr<RunLoopTimer> best;
    TimePoint bestDate = TimePoint::max();
    for (const auto& timer : timers_) {
        std::lock_guard timerLock(timer->mutex_);
        if (timer->valid_ && timer->fireDate_ <= now && (!best || timer->fireDate_ < bestDate)) {
            best = timer;
            bestDate = timer->fireDate_;
        }
    }
    if (!best) return nullptr;
    std::lock_guard timerLock(best->mutex_);
    action = best->action_;
    if (best->repeats_) {
        // The next date is set before the action runs, so an action that moves it has the last word.
        // Missed periods are skipped rather than fired in a burst.
        TimePoint next = addSaturating(best->fireDate_, best->interval_);
        best->fireDate_ = next > now ? next : addSaturating(now, best->interval_);
    } else {
        best->valid_ = false;
        best->action_.reset();
    }
    return best;
}

TimePoint RunLoop::nextFireDateLocked() {
    TimePoint next = TimePoint::max();
    std::erase_if(timers_, [&](const std::shared_ptr<RunLoopTimer>& timer) {
        std::lock_guard timerLock(timer->mutex_);
        if (!timer->valid_) return true;
        next = earliest(next, timer->fireDate_);
        return false;
    });
    return next;
}

bool RunLoop::serviceDue(const Predicate& done, bool& doneHolds) {
    bool ran = false;
    doneHolds = false;
    {
        std::lock_guard lock(mutex_);
        hookPending_ = false;
    }
    // Timers one at a time, looking again after each: an action may invalidate or move another timer.
    const TimePoint now = SteadyClock::now();
    for (;;) {
        std::shared_ptr<RunLoopTimer::Action> action;
        std::shared_ptr<RunLoopTimer> timer;
        {
            std::lock_guard lock(mutex_);
            if (stopped_) return ran;
            timer = takeDueTimerLocked(now, action);
        }
        if (!timer) break;
        ran = true;
        if (action) guard("run loop timer", [&] { (*action)(*timer); });
        if (done && (doneHolds = done())) return ran;
    }
    // Tasks one at a time from the shared queue, so that a nested runUntil() in a task keeps the
    // order; only those queued before this batch, so that a task that posts again cannot starve timers.
    size_t batch;
    {
        std::lock_guard lock(mutex_);
        batch = tasks_.size();
    }
    while (batch-- > 0) {
        Task task;
        {
            std::lock_guard lock(mutex_);
            if (stopped_ || tasks_.empty()) break;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        ran = true;
        if (task) guard("run loop task", task);
        if (done && (doneHolds = done())) return ran;
    }
    return ran;
}

void RunLoop::run() { runUntil(Predicate()); }

bool RunLoop::runUntil(const Predicate& done, TimePoint deadline, Duration recheck) {
    auto self = shared_from_this();  // a task may drop the last other owner
    RunningScope scope(this);
    for (;;) {
        // done is not asked again once it has answered true: it may have taken something (a lock).
        if (done && done()) return true;
        // Checked here too, so that a loop flooded with tasks still ends on time.
        if (deadline != TimePoint::max() && SteadyClock::now() >= deadline) return false;
        bool doneHolds = false;
        bool ran = serviceDue(done, doneHolds);
        if (doneHolds) return true;
        if (ran) continue;
        std::unique_lock lock(mutex_);
        if (stopped_) return false;
        if (!tasks_.empty()) continue;
        const TimePoint now = SteadyClock::now();
        const TimePoint nextTimer = nextFireDateLocked();
        if (nextTimer <= now) continue;
        if (now >= deadline) return false;
        TimePoint until = earliest(earliest(deadline, nextTimer), addSaturating(now, recheck));
        const uint64_t seen = generation_;
        auto woken = [&] { return generation_ != seen; };
        if (until == TimePoint::max())
            changed_.wait(lock, woken);
        else
            changed_.wait_until(lock, until, woken);
    }
}

TimePoint RunLoop::runPending() {
    auto self = shared_from_this();
    RunningScope scope(this);
    bool unused = false;
    serviceDue(Predicate(), unused);
    std::lock_guard lock(mutex_);
    return tasks_.empty() ? nextFireDateLocked() : SteadyClock::now();
}

}  // namespace vx
