/*
 * Remembers which thread is the main one, owns its run loop, and lets other threads post work to
 * it or wait for a condition. markMainThread() has to run first: until then no thread counts as
 * main, and serviceWhile() takes the off-main path. There a wait sleeps on a condition variable
 * shared by all such waiters, while on the main thread it runs the loop. wake() signals both.
 */
#include "platform/MainThread.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/BinarySemaphore.h"
#include "platform/RunLoop.h"
#include "platform/RunLoopTimer.h"

namespace vx {
namespace {

constexpr Duration kRecheck = std::chrono::milliseconds(1);

std::atomic<std::thread::id>& mainThreadId() {
    static std::atomic<std::thread::id> id{};
    return id;
}

std::shared_ptr<RunLoop>& mainLoop() {
    // Never destroyed: other threads may still post to it while the process exits.
    static auto* loop = new std::shared_ptr<RunLoop>(RunLoop::create());
    return *loop;
}

// Off the main thread nothing is served: a plain wait, woken by MainThread::wake().
struct OffMainWaiters {
    std::mutex mutex;
    std::condition_variable changed;
    // Raised under the mutex by wake(). A waiter compares it with the value it saw, so one raise
    // releases every current waiter and a spurious wakeup releases none.
    uint64_t generation = 0;
};

OffMainWaiters& offMainWaiters() {
    static auto* waiters = new OffMainWaiters();
    return *waiters;
}

}  // namespace

void markMainThread() {
    mainThreadId().store(std::this_thread::get_id());
    RunLoop::adoptForThisThread(mainLoop());
}

bool isMainThread() { return mainThreadId().load() == std::this_thread::get_id(); }

RunLoop& MainThread::loop() { return *mainLoop(); }

void MainThread::post(Task task) { loop().post(std::move(task)); }

std::shared_ptr<RunLoopTimer> MainThread::postAfter(Duration delay, Task task) {
    return RunLoopTimer::schedule(loop(), delay, false, [task = std::move(task)](RunLoopTimer&) { task(); });
}

void MainThread::drain() {
    if (isMainThread()) loop().runPending();
}

bool MainThread::serviceWhile(const Predicate& waiting, Duration timeout) {
    const TimePoint deadline = deadlineAfter(timeout);
    if (isMainThread()) {
        if (loop().runUntil([&] { return !waiting(); }, deadline, kRecheck)) return true;
        // A false answer from a loop that still runs is taken as the timeout.
        if (!loop().isStopped()) return false;
        // A stopped main loop serves nothing more; the wait goes on as a plain one.
    }
    OffMainWaiters& w = offMainWaiters();
    for (;;) {
        if (!waiting()) return true;
        const TimePoint now = SteadyClock::now();
        if (now >= deadline) return false;
        std::unique_lock lock(w.mutex);
        const uint64_t seen = w.generation;
        // A wake() that lands between asking the predicate and reading the generation goes
        // unnoticed by this wait, so the sleep is capped: with 5 ms left it lasts 1 ms, with 0.4
        // ms left it ends at the deadline.
        TimePoint until = deadline - now > kRecheck ? now + kRecheck : deadline;
        w.changed.wait_until(lock, until, [&] { return w.generation != seen; });
    }
}

bool MainThread::acquireServicing(BinarySemaphore& semaphore, Duration timeout) {
    if (!isMainThread()) return semaphore.tryAcquireFor(timeout);
    // The predicate has a side effect: the call that answers false has already taken the
    // semaphore.
    return serviceWhile([&] { return !semaphore.tryAcquire(); }, timeout);
}

void MainThread::wake() {
    loop().wake();
    OffMainWaiters& w = offMainWaiters();
    std::lock_guard lock(w.mutex);
    ++w.generation;
    w.changed.notify_all();
}

}  // namespace vx
