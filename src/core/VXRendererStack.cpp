/*
 * Records lie end to end in one byte vector, so push and pop only grow or shrink its tail, where
 * the flag and parameter calls work. The frame lock is a flag and an owner id guarded by
 * frameMutex_; records_ has no guard of its own, so threads sharing a stack must touch it only
 * between reset and finish.
 */
#include "core/VXRendererStack.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace vx {

namespace {
std::atomic<VXRendererStack::BeepHook> beepHook{nullptr};
}  // namespace

void VXRendererStack::setBeepHook(BeepHook hook) noexcept { beepHook.store(hook); }

VXRendererStack::VXRendererStack(size_t length) : length_(length < 1 ? 1 : length) {
    records_.reserve(length_ * 16);
    records_.assign(length_, 0);
}

void VXRendererStack::push() {
    const size_t at = records_.size();
    records_.resize(at + length_);  // may move the storage: copy from the new place
    // With length 34 and two records, at is 68: bytes 34 to 67 are copied to 68 onwards.
    std::memcpy(records_.data() + at, records_.data() + at - length_, length_);
}

bool VXRendererStack::pop() {
    // top() subtracts length_ from the size, so one record must remain.
    if (records_.size() <= length_) {
        std::fputs("Error in VXRendererStack : pop in void stack\n", stdout);
        std::fflush(stdout);
        if (BeepHook hook = beepHook.load()) hook();
        return false;
    }
    records_.resize(records_.size() - length_);
    return true;
}

uint8_t VXRendererStack::getFlag(size_t offset) const noexcept { return offset < length_ ? top()[offset] : 0; }

void VXRendererStack::setFlag(size_t offset, int value) noexcept {
    if (offset < length_) top()[offset] = static_cast<uint8_t>(value & 0xFF);
}

float VXRendererStack::getParameter(size_t offset) const noexcept {
    float v = 0.0f;
    // All four bytes must fit: at length 34, offset 30 is read and 31 gives 0.
    if (offset + sizeof v <= length_) std::memcpy(&v, top() + offset, sizeof v);
    return v;
}

void VXRendererStack::setParameter(size_t offset, float value) noexcept {
    if (offset + sizeof value <= length_) std::memcpy(top() + offset, &value, sizeof value);
}

void VXRendererStack::reset() {
    {
        std::unique_lock lock(frameMutex_);
        const auto self = std::this_thread::get_id();
        // The owner must not wait for itself. Resets are not counted, so one finish releases them
        // all.
        if (!(framed_ && frameOwner_ == self)) {
            frameFree_.wait(lock, [&] { return !framed_; });
            framed_ = true;
            frameOwner_ = self;
        }
    }
    records_.assign(length_, 0);
}

void VXRendererStack::resetState() {
    reset();
    setFlag(kAnchorFlag, 5);
    setParameter(kFrameScaleParameter, 1.0f);
    setParameter(kFlipXParameter, 1.0f);
    setParameter(kFlipYParameter, 1.0f);
}

void VXRendererStack::finish() {
    {
        std::lock_guard lock(frameMutex_);
        if (!framed_ || frameOwner_ != std::this_thread::get_id()) return;
        framed_ = false;
        frameOwner_ = {};
    }
    // One waiter is enough, since only one can take the frame.
    frameFree_.notify_one();
}

bool VXRendererStack::inFrame() const {
    std::lock_guard lock(frameMutex_);
    return framed_;
}

}  // namespace vx
