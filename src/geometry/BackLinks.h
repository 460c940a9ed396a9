#pragma once
// The nodes that link to one node, in no particular order (a node may appear more than once). A
// triangle is linked from its few neighbours: the first few are kept in the owner itself, so that
// linking and unlinking touch no other memory; more go to a list of their own.
#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace vx {

template <class T> class BackLinks {
public:
    BackLinks() = default;
    BackLinks(const BackLinks&) = delete;
    BackLinks& operator=(const BackLinks&) = delete;

    bool empty() const noexcept { return size_ == 0; }
    size_t size() const noexcept { return size_; }
    void add(T* node) {
        if (size_ < kInline) {
            inline_[size_] = node;
        } else {
            if (!more_) more_ = std::make_unique<std::vector<T*>>();
            more_->push_back(node);
        }
        ++size_;
    }
    // One occurrence of `node`, if any, goes (the last entry takes its place).
    void remove(T* node) noexcept {
        T** at = nullptr;
        const size_t here = std::min<size_t>(size_, kInline);
        for (size_t i = 0; i < here && !at; ++i)
            if (inline_[i] == node) at = &inline_[i];
        if (!at && more_)
            if (auto it = std::find(more_->begin(), more_->end(), node); it != more_->end()) at = &*it;
        if (!at) return;
        T*& last = size_ > kInline ? more_->back() : inline_[size_ - 1];
        *at = last;
        if (size_ > kInline)
            more_->pop_back();
        else
            last = nullptr;
        --size_;
    }
    template <class F> void forEach(F&& f) const {
        const size_t here = std::min<size_t>(size_, kInline);
        for (size_t i = 0; i < here; ++i) f(inline_[i]);
        if (size_ > kInline)
            for (T* n : *more_) f(n);
    }
    // Emptied; the room of the list, if any, is kept.
    void clear() noexcept {
        inline_ = {};
        if (more_) more_->clear();
        size_ = 0;
    }

private:
    static constexpr size_t kInline = 3;
    std::array<T*, kInline> inline_{};
    uint32_t size_ = 0;
    std::unique_ptr<std::vector<T*>> more_;
};

}  // namespace vx
