#pragma once
// The children of a tree node, owned, in list order. They are kept as plain pointers (each holds a
// reference) so that moving a child to another place is one move of the entries in between, or
// of those outside them when they are fewer (the list keeps free slots before and after it for
// that): a surface node of 2,500 children moves two of them at every split of a refinement. Beside each
// child the list keeps a copy of the key it is ranked by (a float), so that a bisection reads one
// small array rather than a line of each child it visits. T says when it joins and leaves a list
// (listJoined, listLeft), what its key is (rankKey) and what it lets go of when it goes with the
// list (giveUpParts, at most kPartsPerChild references).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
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

    size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    T* operator[](size_t i) const noexcept { return items_[head_ + i]; }
    T* back() const noexcept { return items_[head_ + size_ - 1]; }
    T* const* begin() const noexcept { return items_.get() + head_; }
    T* const* end() const noexcept { return items_.get() + head_ + size_; }
    void reserve(size_t n) {
        if (n > capacity_ - head_) relay(n, 0);
    }

    // Appends the child, taking the reference.
    void append(Ref<T> child) {
        if (head_ + size_ == capacity_) relay(std::max<size_t>(2 * size_, 8), 0);
        keys_[head_ + size_] = child ? child->rankKey() : 0.0f;
        items_[head_ + size_] = child.get();
        ++size_;
        if (child) child->listJoined();
        child.leak();
    }
    // The kept key of the child at `i`, and its update when the child's key changes.
    float key(size_t i) const noexcept { return keys_[head_ + i]; }
    void setKey(size_t i, float k) noexcept { keys_[head_ + i] = k; }
    // Takes every key from its child again (after keys changed that the list was not told of).
    void refreshKeys(uint64_t stamp) const noexcept {
        for (size_t i = head_; i < head_ + size_; ++i) keys_[i] = items_[i] ? items_[i]->rankKey() : 0.0f;
        keysStamp_ = stamp;
    }
    uint64_t keysStamp() const noexcept { return keysStamp_; }
    // The child at `from` ends at `to` (both below size()); the ones between shift by one. When
    // fewer lie outside them, those shift instead, and the list's place in its storage with them:
    // a refinement takes its coarsest child from the front and ranks the halves near the back,
    // and would otherwise shift almost the whole list at every split.
    void move(size_t from, size_t to) noexcept {
        if (from == to) return;
        const size_t between = from < to ? to - from : from - to;
        if (size_ - 1 - between < between) {
            const bool back = from < to;
            const bool room = back ? head_ + size_ < capacity_ : head_ > 0;
            // Room is made for as many moves as the list is long (skipped when out of memory).
            if (room || tryRelay(2 * size_ + 16, (size_ + 16) / 2)) {
                around(items_.get() + head_, size_, from, to);
                around(keys_.get() + head_, size_, from, to);
                head_ = back ? head_ + 1 : head_ - 1;
                return;
            }
        }
        shift(items_.get() + head_, from, to);
        shift(keys_.get() + head_, from, to);
    }
    // Lets go of every child. They go in address order, and so do the parts the children give
    // up as they go (giveUpParts: what a child that goes with its list lets go of, such as a
    // surface's corner points) when those lie far apart: a large tree's memory is then freed
    // front to back rather than all over it, and the next tree made from those blocks is
    // written front to back as well.
    void clear() noexcept {
        const std::unique_ptr<T*[]> items = std::move(items_);
        T* const* listed = items.get() + head_;
        const size_t n = size_;
        keys_.reset();
        head_ = size_ = capacity_ = 0;
        if (n == 0) return;
        std::vector<T*> going;
        std::vector<Object*> parts;
        try {
            going.assign(listed, listed + n);
            sortByAddress(going);
            parts.reserve(n * T::kPartsPerChild);
        } catch (const std::bad_alloc&) {
            // Out of memory: in list order if need be, each child with its own parts.
        }
        for (size_t i = 0; i < n; ++i) {
            T* child = going.size() == n ? going[i] : listed[i];
            if (!child) continue;
            if (parts.capacity() - parts.size() >= T::kPartsPerChild) child->giveUpParts(parts);
            child->listLeft();
            child->release();
        }
        try {
            if (addressSpread(parts) > kSpreadSorted) sortByAddress(parts);
        } catch (const std::bad_alloc&) {
        }
        for (Object* part : parts) part->release();
    }

    // Hands every child to `out` (appended, in list order) with the list's reference: none is
    // released, and the list ends empty, its room given back as clear does.
    void takeAll(std::vector<Ref<T>>& out) {
        out.reserve(out.size() + size_);
        for (T* child : *this) {
            if (child) child->listLeft();
            out.push_back(Ref<T>::adopt(child));
        }
        items_.reset();
        keys_.reset();
        head_ = size_ = capacity_ = 0;
    }

private:
    // Parts that lie closer together than this (a span a last-level cache holds) mostly stay in the
    // caches until their blocks are used again: the order they are freed in matters little then,
    // and sorting them costs more than it saves (a tessellation remade at every change).
    static constexpr std::uintptr_t kSpreadSorted = std::uintptr_t(8) << 20;

    template <class E>
    static void shift(E* a, size_t from, size_t to) noexcept {
        E moving = a[from];
        if (from < to)
            std::memmove(a + from, a + from + 1, (to - from) * sizeof(E));
        else
            std::memmove(a + to + 1, a + to, (from - to) * sizeof(E));
        a[to] = moving;
    }
    // The same move with the n - 1 - |to - from| entries outside from..to shifted instead: by one
    // toward the back when from < to (a[n] must be free; the list then starts at a + 1), else by
    // one toward the front (a[-1] must be free; the list then starts at a - 1).
    template <class E>
    static void around(E* a, size_t n, size_t from, size_t to) noexcept {
        E moving = a[from];
        if (from < to) {
            std::memmove(a + to + 2, a + to + 1, (n - 1 - to) * sizeof(E));
            a[to + 1] = moving;
            std::memmove(a + 1, a, from * sizeof(E));
        } else {
            std::memmove(a - 1, a, to * sizeof(E));
            a[to - 1] = moving;
            std::memmove(a + from, a + from + 1, (n - 1 - from) * sizeof(E));
        }
    }

    // The list in storage of `capacity` entries, its first at `head`.
    void relay(size_t capacity, size_t head) {
        std::unique_ptr<T*[]> items(new T*[capacity]);
        std::unique_ptr<float[]> keys(new float[capacity]);
        std::copy(begin(), end(), items.get() + head);
        std::copy(keys_.get() + head_, keys_.get() + head_ + size_, keys.get() + head);
        items_ = std::move(items);
        keys_ = std::move(keys);
        head_ = uint32_t(head);
        capacity_ = uint32_t(capacity);
    }
    bool tryRelay(size_t capacity, size_t head) noexcept {
        try {
            relay(capacity, head);
            return true;
        } catch (const std::bad_alloc&) {
            return false;
        }
    }

    // The storage, of capacity_ entries: the list is items_[head_] to items_[head_ + size_ - 1].
    std::unique_ptr<T*[]> items_;
    std::unique_ptr<float[]> keys_;  // keys_[i] is items_[i]'s rank key as last told
    uint32_t head_ = 0;
    uint32_t size_ = 0;
    uint32_t capacity_ = 0;
    mutable uint64_t keysStamp_ = 0;
};

}  // namespace vx
