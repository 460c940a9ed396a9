#pragma once
// An insertion-ordered list of distinct nodes that keeps its members alive, with constant-time
// membership, appending and removal (removed entries leave a gap, compacted when gaps outnumber
// members): the document's registry and its user nodes.
#include <cstddef>
#include <vector>

#include "core/PresenceCounts.h"
#include "platform/Ref.h"

namespace vx {

class Quelcom;

class OrderedNodeList {
public:
    static constexpr size_t npos = static_cast<size_t>(-1);

    bool contains(const Quelcom* node) const { return index_.find(node) != Positions::kAbsent; }
    size_t size() const noexcept { return index_.size(); }
    bool empty() const noexcept { return index_.empty(); }

    // Answers false (and changes nothing) when the node is none or already listed.
    bool append(Quelcom* node);
    // At `index` among the members (clamped to the end).
    bool insert(Quelcom* node, size_t index);
    // Takes the node out and hands back the list's hold on it (none when it was not listed).
    Ref<Quelcom> take(const Quelcom* node);
    bool remove(const Quelcom* node) { return take(node) != nullptr; }
    void clear();
    // Room for `n` members in all, so that a load that lists a whole graph grows nothing.
    void reserve(size_t n) {
        slots_.reserve(n);
        index_.reserve(n);
    }

    // Position among the members, npos when absent. The first call counts the members by slot
    // (linear), and the list keeps the counts up from then on (a logarithm per edit and per call):
    // not const, as it may change the list's own state.
    size_t indexOf(const Quelcom* node);
    Quelcom* first() const;
    Quelcom* at(size_t index) const;  // linear; none past the end
    std::vector<Quelcom*> members() const;
    template <class F>
    void forEach(F&& fn) const {
        for (size_t i = head_; i < slots_.size(); ++i)
            if (Quelcom* n = slots_[i].get()) fn(n);
    }

private:
    // Node -> slot, by open addressing with linear probing (removal shifts the entries after it
    // back, so that no marker is left): a load lists a hundred thousand nodes at once, and a
    // flat table takes no block per entry.
    class Positions {
    public:
        static constexpr size_t kAbsent = static_cast<size_t>(-1);
        size_t size() const noexcept { return used_; }
        bool empty() const noexcept { return used_ == 0; }
        size_t find(const Quelcom* key) const noexcept;
        // Sets the slot of `key`, entering it when absent.
        void set(const Quelcom* key, size_t position);
        bool erase(const Quelcom* key) noexcept;
        void clear() noexcept;
        void reserve(size_t n);

    private:
        struct Entry {
            const Quelcom* key = nullptr;
            size_t position = 0;
        };
        size_t home(const Quelcom* key) const noexcept;
        void rehash(size_t capacity);

        std::vector<Entry> table_;  // a power of two long, at most half full
        size_t used_ = 0;
    };

    void compact();

    void stopCounting() noexcept {
        counting_ = false;
        counts_.clear();
    }

    std::vector<Ref<Quelcom>> slots_;  // none: a removed entry
    Positions index_;
    mutable size_t head_ = 0;  // no member before it
    PresenceCounts counts_;  // of slots_, while counting_
    bool counting_ = false;
};

}  // namespace vx
