#pragma once
// The hand-off to the main thread. The main thread's run loop is served by whatever event loop the
// process has: the player binds it to its windowing event loop through the wake hook of
// MainThread::loop(); tests pump it themselves (ManualMainLoop).
#include <functional>
#include <memory>

#include "platform/Clock.h"

namespace vx {

class BinarySemaphore;
class RunLoop;
class RunLoopTimer;

// Marks the calling thread as the main thread; its own run loop becomes MainThread::loop().
void markMainThread();
bool isMainThread();

class MainThread {
public:
    using Task = std::function<void()>;
    using Predicate = std::function<bool()>;

    // The main thread's run loop (timers on the main thread are scheduled on it).
    static RunLoop& loop();

    // Runs task on the main thread, in posting order; from any thread, never waits.
    static void post(Task task);
    // Runs task on the main thread once delay has passed; invalidate the answer to cancel.
    static std::shared_ptr<RunLoopTimer> postAfter(Duration delay, Task task);

    // Serves what is due on the main thread's loop now (the external event loop calls this from
    // the wake hook). Does nothing off the main thread.
    static void drain();

    // Waits while waiting() answers true, at most timeout; answers whether the wait ended by the
    // predicate. On the main thread the wait serves the tasks posted to the main thread meanwhile,
    // so that a thread that hands work to the main thread and a main thread that waits for that
    // thread cannot block each other. Off the main thread it only waits. The predicate is asked
    // again at least every millisecond (and at once on wake()).
    static bool serviceWhile(const Predicate& waiting, Duration timeout);
    // Takes the semaphore within timeout; on the main thread while serving posted tasks.
    static bool acquireServicing(BinarySemaphore& semaphore, Duration timeout);
    // Makes a servicing wait look at its predicate at once.
    static void wake();
};

}  // namespace vx
