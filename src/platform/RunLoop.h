#pragma once
// A thread's run loop: a queue of tasks posted from any thread plus timers whose fire date can be
// moved, served in order on the thread that runs the loop and waited for on a condition variable.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/Clock.h"

namespace vx {

class RunLoopTimer;

class RunLoop : public std::enable_shared_from_this<RunLoop> {
public:
    using Task = std::function<void()>;
    using Predicate = std::function<bool()>;
    using WakeHook = std::function<void()>;

    static std::shared_ptr<RunLoop> create();
    // The loop running on the calling thread, else the thread's own loop (made on first use).
    static std::shared_ptr<RunLoop> current();
    // Makes loop the calling thread's own loop (thread start-up, the main thread).
    static void adoptForThisThread(std::shared_ptr<RunLoop> loop);

    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;
    ~RunLoop();

    // Queues a task; from any thread. Tasks run in the order they were posted.
    void post(Task task);

    // Serves tasks and timers until stop().
    void run();
    // Serves tasks and timers until done() answers true (true), or the deadline passes or the loop is
    // stopped (false). done is checked after every task and timer and whenever the loop is woken, and
    // never again once it has answered true (so it may take a lock);
    // a thread that changes what done reads without posting should call wake(), or the caller
    // passes recheck, the longest wait before done is asked again.
    bool runUntil(const Predicate& done, TimePoint deadline = TimePoint::max(),
                  Duration recheck = Duration::max());
    // Serves tasks and timers until the deadline (false when stopped first).
    bool runUntil(TimePoint deadline) { return !runUntil(Predicate(), deadline) && !isStopped(); }
    // Serves what is due now without waiting; answers the fire date of the next timer
    // (TimePoint::max() when none). For loops driven by another event loop.
    TimePoint runPending();

    // Ends run() and every runUntil() of this loop after the current task. Stays stopped.
    void stop();
    bool isStopped() const;
    // Makes a waiting run() or runUntil() look at its predicate again.
    void wake();

    // Called, from any thread and outside the loop's lock, when something becomes due or changes:
    // lets another event loop call runPending() on this loop's thread. Calls are coalesced until
    // the next runPending().
    void setWakeHook(WakeHook hook);

    // Drops the queued tasks and invalidates every scheduled timer.
    void discardPending();
    size_t pendingTaskCount() const;
    size_t scheduledTimerCount() const;

private:
    struct Tag {};

public:
    explicit RunLoop(Tag) {}

private:
    friend class RunLoopTimer;

    void addTimer(std::shared_ptr<RunLoopTimer> timer);
    void timerChanged();
    void notifyChanged(std::unique_lock<std::mutex>& lock);
    // Fires the due timers, then the tasks queued so far, ending early once done() holds (doneHolds);
    // answers whether anything ran.
    bool serviceDue(const Predicate& done, bool& doneHolds);
    std::shared_ptr<RunLoopTimer> takeDueTimerLocked(TimePoint now, std::shared_ptr<std::function<void(RunLoopTimer&)>>& action);
    TimePoint nextFireDateLocked();

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Task> tasks_;
    std::vector<std::shared_ptr<RunLoopTimer>> timers_;
    uint64_t generation_ = 0;  // grows at every change a waiting loop must look at
    bool stopped_ = false;
    std::shared_ptr<const WakeHook> hook_;
    bool hookPending_ = false;
};

}  // namespace vx
