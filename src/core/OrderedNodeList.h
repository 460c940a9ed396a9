#pragma once
// An insertion-ordered list of distinct nodes that keeps its members alive, with constant-time
// membership, appending and removal (removed entries leave a gap, compacted when gaps outnumber
// members): the document's registry and its user nodes.
#include <cstddef>
#include <unordered_map>
#include <vector>

#include "platform/Ref.h"

namespace vx {

class Quelcom;

class OrderedNodeList {
public:
    static constexpr size_t npos = static_cast<size_t>(-1);

    bool contains(const Quelcom* node) const { return index_.count(node) != 0; }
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

    // Position among the members, npos when absent (linear).
    size_t indexOf(const Quelcom* node) const;
    Quelcom* first() const;
    Quelcom* at(size_t index) const;  // linear; none past the end
    std::vector<Quelcom*> members() const;
    template <class F>
    void forEach(F&& fn) const {
        for (size_t i = head_; i < slots_.size(); ++i)
            if (Quelcom* n = slots_[i].get()) fn(n);
    }

private:
    void compact();

    std::vector<Ref<Quelcom>> slots_;  // none: a removed entry
    std::unordered_map<const Quelcom*, size_t> index_;
    mutable size_t head_ = 0;  // no member before it
};

}  // namespace vx
