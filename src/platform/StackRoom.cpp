/*
 * Measures the stack left to the calling thread and, when that is too little, runs work on a new
 * thread with a larger stack. The caller waits for that thread and receives its exception, but the
 * work then sees another thread's thread_local variables.
 */
#include "platform/StackRoom.h"

#include <pthread.h>

#include <cstdint>
#include <exception>
#include <system_error>

namespace vx {
namespace {

// The lowest address of this thread's stack (stacks grow down on every platform we build for).
uintptr_t stackLow() noexcept {
    thread_local uintptr_t low = [] {
        pthread_attr_t attr;
        void* addr = nullptr;
        size_t size = 0;
        if (pthread_getattr_np(pthread_self(), &attr) == 0) {
            pthread_attr_getstack(&attr, &addr, &size);
            pthread_attr_destroy(&attr);
        }
        return reinterpret_cast<uintptr_t>(addr);
    }();
    return low;
}

struct Job {
    const std::function<void()>* work;
    std::exception_ptr failure;
};

void* runJob(void* raw) {
    auto* job = static_cast<Job*>(raw);
    try {
        (*job->work)();
    } catch (...) {
        // An exception leaving a thread's start function would end the program, so it is carried
        // back in the job.
        job->failure = std::current_exception();
    }
    return nullptr;
}

}  // namespace

size_t stackRoomLeft() noexcept {
    char here = 0;
    const uintptr_t low = stackLow();
    const auto at = reinterpret_cast<uintptr_t>(&here);
    // If the stack bounds could not be read, low is 0 and no room is reported.
    if (low == 0 || at <= low) return 0;
    return at - low;
}

void runWithLargeStack(const std::function<void()>& work, size_t bytes) {
    // For a request of 8 MiB, 4 MiB left is enough to run in place.
    if (stackRoomLeft() >= bytes / 2) {  // already on a large stack
        work();
        return;
    }
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    int rc = pthread_attr_setstacksize(&attr, bytes);
    Job job{&work, nullptr};
    pthread_t thread{};
    if (rc == 0) rc = pthread_create(&thread, &attr, &runJob, &job);
    pthread_attr_destroy(&attr);
    if (rc != 0) throw std::system_error(rc, std::generic_category(), "cannot start a thread with a large stack");
    // The thread uses job and work through pointers, so it must finish before this frame goes
    // away.
    pthread_join(thread, nullptr);
    if (job.failure) std::rethrow_exception(job.failure);
}

}  // namespace vx
