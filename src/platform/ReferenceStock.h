#pragma once
// References to one object, taken and given back without touching its count each time: a
// computation that hands out thousands of references to one shared object (and takes as many back
// from what it made before) would otherwise pay an atomic step for each, all on the same line.
// The references in stock count in the object's count like any other; one thread uses a stock.
#include <cstdint>

#include "platform/Ref.h"

namespace vx {

template <class T> class ReferenceStock {
public:
    ReferenceStock() = default;
    ReferenceStock(const ReferenceStock&) = delete;
    ReferenceStock& operator=(const ReferenceStock&) = delete;
    ~ReferenceStock() { empty(); }

    // The object stocked from now on (the stock of the previous one is let go of first).
    void stock(T* object) noexcept {
        if (object == object_.get()) return;
        empty();
        object_ = Ref<T>(object);
    }
    T* object() const noexcept { return object_.get(); }
    int32_t count() const noexcept { return count_; }

    // A reference to the object (none when there is none), taken from the stock, which is refilled
    // a batch at a time.
    Ref<T> take() noexcept {
        if (!object_) return nullptr;
        if (count_ == 0) {
            object_->retain(kRefill);
            count_ = kRefill;
        }
        --count_;
        return Ref<T>::adopt(object_.get());
    }
    // A reference to the stocked object goes into the stock (`r` ends empty); false, and `r`
    // unchanged, for one to anything else.
    bool giveBack(Ref<T>& r) noexcept {
        if (!object_ || r.get() != object_.get() || count_ == INT32_MAX) return false;
        r.leak();
        ++count_;
        return true;
    }
    // Lets go of the references in stock, in one step, and of the object.
    void empty() noexcept {
        if (count_ > 0) object_->release(count_);
        count_ = 0;
        object_ = nullptr;
    }

private:
    static constexpr int32_t kRefill = 1024;
    Ref<T> object_;  // its own reference, besides those in stock
    int32_t count_ = 0;
};

}  // namespace vx
