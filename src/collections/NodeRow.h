#pragma once
// An ordered list of node references, kept contiguous, whose two ends move in constant time: a
// scope's elements and vignettes. A scope is built by appending and emptied from the front when
// it is deleted, so taking an entry out moves the shorter side of the list (the front only moves
// forward, leaving a gap that later insertions at the front reuse and that is squeezed out once
// it outgrows the list).
//
// An indexed row (the element list) also counts its members past a few entries, so that
// membership is constant time and looking a member up only walks from the nearer end.
// Duplicates (possible in a damaged file) are kept and found first to last, as in a plain list.
#include <cstddef>
#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include "platform/Ref.h"

namespace vx {

class Quelcom;

class NodeRow {
public:
    using Storage = std::vector<Ref<Quelcom>>;
    using value_type = Ref<Quelcom>;
    using size_type = size_t;
    using const_iterator = Storage::const_iterator;
    using iterator = const_iterator;
    static constexpr size_t npos = static_cast<size_t>(-1);

    explicit NodeRow(bool indexed = false) : indexed_(indexed) {}

    size_t size() const noexcept { return slots_.size() - head_; }
    bool empty() const noexcept { return size() == 0; }
    const Ref<Quelcom>& operator[](size_t i) const noexcept { return slots_[head_ + i]; }
    const Ref<Quelcom>& front() const noexcept { return slots_[head_]; }
    const Ref<Quelcom>& back() const noexcept { return slots_.back(); }
    const_iterator begin() const noexcept { return slots_.begin() + static_cast<std::ptrdiff_t>(head_); }
    const_iterator end() const noexcept { return slots_.end(); }
    std::span<const Ref<Quelcom>> span() const noexcept { return {slots_.data() + head_, size()}; }

    bool contains(const Quelcom* node) const noexcept;
    // The position of the first entry that is the node, npos when there is none.
    size_t indexOf(const Quelcom* node) const noexcept;
    // The position of the last entry before `before` that is the node, npos when there is none.
    size_t lastIndexOf(const Quelcom* node, size_t before = npos) const noexcept;

    void push_back(Ref<Quelcom> node);
    // At index (at most size()).
    void insert(size_t index, Ref<Quelcom> node);
    // Index below size().
    void erase(size_t index);
    void pop_back();
    // Index below size().
    void replace(size_t index, Ref<Quelcom> node);
    void clear() noexcept;
    // Takes over a list as it is.
    void assign(Storage list);
    Storage toVector() const { return Storage(begin(), end()); }
    // Hands the entries over and leaves the row empty.
    Storage take();

    friend bool operator==(const NodeRow& a, const NodeRow& b) { return equal(a, b.begin(), b.end()); }
    friend bool operator==(const NodeRow& a, const Storage& b) { return equal(a, b.begin(), b.end()); }

private:
    // Membership is counted from this many entries on; below it a walk is as quick.
    static constexpr size_t kIndexFrom = 16;

    static bool equal(const NodeRow& a, Storage::const_iterator first, Storage::const_iterator last);
    void counted(const Quelcom* node);
    void uncounted(const Quelcom* node);
    void buildIndexIfDue();
    // The position of the node when it stands once in the row (walked for from both ends), npos
    // when it is absent; `more` tells that it stands more than once.
    size_t soleIndexOf(const Quelcom* node, bool& more) const noexcept;
    void squeezeGap();

    Storage slots_;  // [0, head_) is the gap at the front
    size_t head_ = 0;
    bool indexed_;
    bool built_ = false;
    std::unordered_map<const Quelcom*, uint32_t> counts_;
};

}  // namespace vx
