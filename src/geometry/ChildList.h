#pragma once
// The children of a tree node, owned, in list order. They are kept as plain pointers (each holds a
// reference) so that moving a child to another place is one move of the entries in between: a
// surface node of 2,500 children moves two of them at every split of a refinement.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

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
    void reserve(size_t n) { items_.reserve(n); }

    // Appends the child, taking the reference.
    void append(Ref<T> child) {
        items_.push_back(child.get());
        child.leak();
    }
    // The child at `from` ends at `to` (both below size()); the ones between shift by one.
    void move(size_t from, size_t to) noexcept {
        if (from == to) return;
        T* child = items_[from];
        if (from < to)
            std::memmove(items_.data() + from, items_.data() + from + 1, (to - from) * sizeof(T*));
        else
            std::memmove(items_.data() + to + 1, items_.data() + to, (from - to) * sizeof(T*));
        items_[to] = child;
    }
    // Lets go of every child. They go in address order: the last references to a large tree's
    // children then free its memory front to back rather than all over it.
    void clear() noexcept {
        std::vector<T*> going;
        going.swap(items_);
        std::sort(going.begin(), going.end());
        for (T* child : going)
            if (child) child->release();
    }

private:
    std::vector<T*> items_;
};

}  // namespace vx
