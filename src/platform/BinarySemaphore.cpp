#include "platform/BinarySemaphore.h"

namespace vx {

void BinarySemaphore::acquire() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return available_; });
    available_ = false;
}

bool BinarySemaphore::tryAcquire() {
    std::lock_guard lock(mutex_);
    if (!available_) return false;
    available_ = false;
    return true;
}

bool BinarySemaphore::tryAcquireUntil(TimePoint deadline) {
    std::unique_lock lock(mutex_);
    if (deadline == TimePoint::max())
        changed_.wait(lock, [this] { return available_; });
    else if (!changed_.wait_until(lock, deadline, [this] { return available_; }))
        return false;
    available_ = false;
    return true;
}

void BinarySemaphore::release() {
    // Notified under the lock: the waiter it wakes may destroy the semaphore as soon as it returns.
    std::lock_guard lock(mutex_);
    available_ = true;
    changed_.notify_one();
}

bool BinarySemaphore::isAvailable() const {
    std::lock_guard lock(mutex_);
    return available_;
}

}  // namespace vx
