/*
 * Holds the process-wide hooks that other layers register: an atomic pointer for making
 * transforms, and a table of image functions guarded by a mutex.
 */
#include "collections/ContainerTransforms.h"

#include <atomic>
#include <mutex>

#include "platform/Log.h"
#include "platform/Object.h"

namespace vx {

namespace {
std::atomic<ContainerTransforms::TransformMaker> gMaker{nullptr};
std::atomic<bool> gMissingSaid{false};
std::mutex gImageMutex;
ImageAccess gImages;
}  // namespace

void ContainerTransforms::setTransformMaker(TransformMaker maker) noexcept { gMaker.store(maker); }

Ref<Object> ContainerTransforms::makeTransform(const TransformSettings& settings) {
    if (TransformMaker maker = gMaker.load()) return maker(settings);
    // The exchange returns the previous value, so when several threads find no maker at once, just
    // one logs.
    if (!gMissingSaid.exchange(true)) log("No renderer registered: containers get no transform");
    return nullptr;
}

void ContainerTransforms::setImageAccess(const ImageAccess& access) noexcept {
    std::lock_guard lock(gImageMutex);
    gImages = access;
}

ImageAccess ContainerTransforms::imageAccess() noexcept {
    std::lock_guard lock(gImageMutex);
    // The copy is made under the lock, so its four pointers come from one registration.
    return gImages;
}

}  // namespace vx
