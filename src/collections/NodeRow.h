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
//
// Inside a removal batch (deleting a selection) an indexed row that loses entries from far inside
// leaves a hole for each and closes them all when the batch ends, or before anything needs the
// entries side by side; meanwhile positions are counted past the holes, so that each removal and
// each lookup of a member costs a logarithm of the row's length, not a walk and a move.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "collections/NodeCounts.h"
#include "core/PresenceCounts.h"
#include "core/RemovalBatch.h"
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
    ~NodeRow();
    // A row with holes closes them before it is copied or moved.
    NodeRow(const NodeRow& other);
    NodeRow(NodeRow&& other) noexcept;
    NodeRow& operator=(const NodeRow& other);
    NodeRow& operator=(NodeRow&& other) noexcept;

    size_t size() const noexcept { return slots_.size() - head_ - (holes_ ? holes_->count : 0); }
    bool empty() const noexcept { return size() == 0; }
    const Ref<Quelcom>& operator[](size_t i) const noexcept { return slots_[slotOf(i)]; }
    const Ref<Quelcom>& front() const noexcept { return (*this)[0]; }
    const Ref<Quelcom>& back() const noexcept { return (*this)[size() - 1]; }
    // These need the entries side by side: holes are closed first.
    const_iterator begin() const noexcept { return whole().slots_.begin() + static_cast<std::ptrdiff_t>(head_); }
    const_iterator end() const noexcept { return whole().slots_.end(); }
    std::span<const Ref<Quelcom>> span() const noexcept { return {whole().slots_.data() + head_, size()}; }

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
    // Whether removals left holes not closed yet (tests).
    bool hasHoles() const noexcept { return holes_ != nullptr; }
    // Hands the entries over and leaves the row empty.
    Storage take();

    friend bool operator==(const NodeRow& a, const NodeRow& b) { return equal(a, b.begin(), b.end()); }
    friend bool operator==(const NodeRow& a, const Storage& b) { return equal(a, b.begin(), b.end()); }

private:
    // Membership is counted from this many entries on; below it a walk is as quick.
    static constexpr size_t kIndexFrom = 16;
    // A removal that would move fewer entries than this moves them, even in a batch.
    static constexpr size_t kHoleFrom = 64;
    static constexpr uint32_t kNoSlot = UINT32_MAX;

    struct Count {
        uint32_t count = 0;
        uint32_t slot = kNoSlot;  // while there are holes: the slot of a member standing once
    };
    // The holes of a row in a removal batch. The gap at the front is squeezed out first, so
    // slots are positions in slots_.
    struct Holes final : RemovalBatch::Member {
        explicit Holes(NodeRow& r) : row(r) {}
        ~Holes() { RemovalBatch::leave(*this); }
        void settle() override { row.closeHoles(); }
        NodeRow& row;
        size_t count = 0;
        std::vector<uint8_t> present;
        PresenceCounts counts;
    };

    static bool equal(const NodeRow& a, Storage::const_iterator first, Storage::const_iterator last);
    void counted(const Quelcom* node);
    void uncounted(const Quelcom* node);
    void buildIndexIfDue();
    // The position of the node when it stands once in the row (walked for from both ends), npos
    // when it is absent; `more` tells that it stands more than once.
    size_t soleIndexOf(const Quelcom* node, bool& more) const noexcept;
    void squeezeGap();

    size_t slotOf(size_t index) const noexcept { return holes_ ? holes_->counts.slotOf(index) : head_ + index; }
    void makeHoles();
    void eraseLeavingHole(size_t index);
    // The row with its entries side by side again: holes only move entries, so a reader may ask.
    const NodeRow& whole() const noexcept {
        if (holes_) const_cast<NodeRow*>(this)->closeHoles();
        return *this;
    }
    void closeHoles() noexcept;

    Storage slots_;  // [0, head_) is the gap at the front
    size_t head_ = 0;
    bool indexed_;
    bool built_ = false;
    NodeCounts<Count> counts_;
    std::unique_ptr<Holes> holes_;
};

}  // namespace vx
