#pragma once
// The children of a tree node, owned, in list order. They are kept as plain pointers (each holds a
// reference) so that moving a child to another place is one move of the entries in between: a
// surface node of 2,500 children moves two of them at every split of a refinement. Beside each
// child the list keeps a copy of the key it is ranked by (a float), so that a bisection reads one
// small array rather than a line of each child it visits. T says when it joins and leaves a list
// (listJoined, listLeft), what its key is (rankKey) and what it lets go of when it goes with the
// list (giveUpParts, at most kPartsPerChild references).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "platform/AddressOrder.h"
#include "platform/Object.h"
#include "platform/Ref.h"

namespace vx {

template <class T>
class ChildList {
public:
    ChildList() = default;
    ~ChildList() { clear(); }
    ChildList(const ChildList&) = delete;
    ChildList& operator=(const ChildList&) = delete;

    size_t size() const noexcept { return items_.size(); }
    bool empty() const noexcept { return items_.empty(); }
    T* operator[](size_t i) const noexcept { return items_[i]; }
    T* back() const noexcept { return items_.back(); }
    T* const* begin() const noexcept { return items_.data(); }
    T* const* end() const noexcept { return items_.data() + items_.size(); }
    void reserve(size_t n) {
        items_.reserve(n);
        keys_.reserve(n);
    }

    // Appends the child, taking the reference.
    void append(Ref<T> child) {
        keys_.push_back(child ? child->rankKey() : 0.0f);
        items_.push_back(child.get());
        if (child) child->listJoined();
        child.leak();
    }
    // The kept key of the child at `i`, and its update when the child's key changes.
    float key(size_t i) const noexcept { return keys_[i]; }
    void setKey(size_t i, float k) noexcept { keys_[i] = k; }
    // Takes every key from its child again (after keys changed that the list was not told of).
    void refreshKeys(uint64_t stamp) const noexcept {
        for (size_t i = 0; i < items_.size(); ++i) keys_[i] = items_[i] ? items_[i]->rankKey() : 0.0f;
        keysStamp_ = stamp;
    }
    uint64_t keysStamp() const noexcept { return keysStamp_; }
    // The child at `from` ends at `to` (both below size()); the ones between shift by one.
    void move(size_t from, size_t to) noexcept {
        if (from == to) return;
        shift(items_.data(), from, to);
        shift(keys_.data(), from, to);
    }
    // Lets go of every child. They go in address order, and so do the parts the children give
    // up as they go (giveUpParts: what a child that goes with its list lets go of, such as a
    // surface's corner points): a large tree's memory is then freed front to back rather than all
    // over it, and the next tree made from those blocks is written front to back as well.
    void clear() noexcept {
        std::vector<T*> going;
        going.swap(items_);
        keys_ = std::vector<float>();
        std::vector<Object*> parts;
        try {
            sortByAddress(going);
            parts.reserve(going.size() * T::kPartsPerChild);
        } catch (const std::bad_alloc&) {
            // Out of memory: in list order, each child with its own parts.
        }
        for (T* child : going)
            if (child) {
                child->listLeft();
                if (parts.capacity() - parts.size() >= T::kPartsPerChild) child->giveUpParts(parts);
                child->release();
            }
        try {
            sortByAddress(parts);
        } catch (const std::bad_alloc&) {
        }
        for (Object* part : parts) part->release();
    }

private:
    template <class E>
    static void shift(E* a, size_t from, size_t to) noexcept {
        E moving = a[from];
        if (from < to)
            std::memmove(a + from, a + from + 1, (to - from) * sizeof(E));
        else
            std::memmove(a + to + 1, a + to, (from - to) * sizeof(E));
        a[to] = moving;
    }

    std::vector<T*> items_;
    mutable std::vector<float> keys_;  // keys_[i] is items_[i]'s rank key as last told
    mutable uint64_t keysStamp_ = 0;
};

}  // namespace vx
