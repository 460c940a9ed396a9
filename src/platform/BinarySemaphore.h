#pragma once
// A saturating binary semaphore: taken on one thread and released on any other (unlike a mutex),
// and releasing it while it is available leaves it available (unlike std::binary_semaphore).
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/Clock.h"

namespace vx {

class BinarySemaphore {
public:
    explicit BinarySemaphore(bool available = true) noexcept : available_(available) {}
    BinarySemaphore(const BinarySemaphore&) = delete;
    BinarySemaphore& operator=(const BinarySemaphore&) = delete;

    // Waits until available, then takes it.
    void acquire();
    // Takes it when available at once.
    bool tryAcquire();
    // Takes it when it becomes available before the deadline.
    bool tryAcquireUntil(TimePoint deadline);
    template <class Rep, class Period>
    bool tryAcquireFor(std::chrono::duration<Rep, Period> timeout) {
        if (timeout <= timeout.zero()) return tryAcquire();
        return tryAcquireUntil(deadlineAfter(clampToDuration(timeout)));
    }
    // Makes it available; from any thread, any number of times.
    void release();
    // A snapshot, for diagnostics and tests: another thread may change it at once.
    bool isAvailable() const;

private:
    template <class Rep, class Period>
    static Duration clampToDuration(std::chrono::duration<Rep, Period> d) {
        using Wide = std::chrono::duration<double, Duration::period>;
        if (Wide(d).count() >= static_cast<double>(Duration::max().count()) / 2) return Duration::max();
        return std::chrono::ceil<Duration>(d);
    }

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool available_;
};

}  // namespace vx
