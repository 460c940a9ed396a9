/*
 * Sets only a flag when the caller is the document's update thread and otherwise tries to acquire
 * the lock, so the destructor releases just what this object itself took.
 */
#include "files/DocumentLock.h"

#include "core/Quelcom.h"
#include "core/VXDocument.h"
#include "platform/MainThread.h"

namespace vx {

DocumentLock::DocumentLock(VXDocument& doc) : DocumentLock(doc, Duration::max()) {}

DocumentLock::DocumentLock(VXDocument& doc, Duration timeout) : doc_(doc) {
    if (doc.engine().isUpdateThread()) {
        inPass_ = true;
        return;
    }
    held_ = MainThread::acquireServicing(doc.updateLock(), timeout);
}

DocumentLock::~DocumentLock() {
    if (held_) doc_.updateLock().release();
}

}  // namespace vx
