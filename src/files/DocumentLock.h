#pragma once
// Holds a document's updateLock for work outside passes (loading, saving): taken on creation
// (on the main thread while serving its posted tasks, so that a pass handing work to the main
// thread can end), released on destruction. Nothing is taken on the document's own update thread,
// whose pass already holds the lock.
#include "platform/Clock.h"

namespace vx {

class VXDocument;

class DocumentLock {
public:
    // Waits as long as it takes.
    explicit DocumentLock(VXDocument& doc);
    // Waits at most timeout; held() tells whether the lock was taken.
    DocumentLock(VXDocument& doc, Duration timeout);
    ~DocumentLock();
    DocumentLock(const DocumentLock&) = delete;
    DocumentLock& operator=(const DocumentLock&) = delete;

    // True when the lock is held (by this object, or by the pass of the calling update thread).
    bool held() const noexcept { return held_ || inPass_; }

private:
    VXDocument& doc_;
    bool held_ = false;
    bool inPass_ = false;
};

}  // namespace vx
