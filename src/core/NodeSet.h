#pragma once
// A set of nodes in insertion order with constant-time membership: bundles of a marking, loop
// sets, loop contents and external operands. Members are plain links; owners keep the nodes.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

namespace vx {

class Quelcom;

// Pointer -> position index by open addressing; built only for sets past a few members.
class PointerIndex {
public:
    static constexpr uint32_t kAbsent = 0xffffffffu;

    uint32_t find(const void* p) const noexcept;
    void insert(const void* p, uint32_t position);
    // Answers false (and changes nothing) when p is present.
    bool insertIfAbsent(const void* p, uint32_t position);
    void clear() noexcept;
    bool built() const noexcept { return !slots_.empty(); }
    // Rebuilds from the positions of `items` (null items are skipped).
    void rebuild(std::span<const void* const> items);

private:
    struct Slot {
        const void* key = nullptr;
        uint32_t position = 0;
    };
    void grow();
    static size_t hashOf(const void* p) noexcept;

    std::vector<Slot> slots_;
    size_t used_ = 0;
};

class NodeSet {
public:
    // A set whose membership is written in its members (one field per node), for the bundle of
    // a marking, which every node reached joins: no index to probe or grow. A node belongs to one
    // such set at a time; a copy is an ordinary set.
    struct Stamped {};

    NodeSet() = default;
    explicit NodeSet(Stamped);
    NodeSet(std::initializer_list<Quelcom*> nodes);
    NodeSet(const NodeSet& other);
    NodeSet& operator=(const NodeSet& other);
    NodeSet(NodeSet&& other) noexcept;
    NodeSet& operator=(NodeSet&& other) noexcept;

    // Answers true when the node was not yet a member. None is refused. Inline, with the node's
    // class (core/Quelcom.h): a marking's bundle takes every node the walk reaches.
    inline bool insert(Quelcom* node);
    template <class Range>
    void insertAll(const Range& nodes) {
        for (Quelcom* n : nodes) insert(n);
    }
    bool contains(const Quelcom* node) const noexcept;
    // Linear in the size; order of the others is kept.
    bool erase(const Quelcom* node);
    void eraseAll(const NodeSet& other);
    void clear() noexcept;

    size_t size() const noexcept { return items_.size(); }
    bool empty() const noexcept { return items_.empty(); }
    Quelcom* operator[](size_t i) const noexcept { return items_[i]; }
    Quelcom* front() const noexcept { return items_.empty() ? nullptr : items_.front(); }
    const std::vector<Quelcom*>& members() const noexcept { return items_; }
    auto begin() const noexcept { return items_.begin(); }
    auto end() const noexcept { return items_.end(); }

    bool intersects(const NodeSet& other) const noexcept;
    bool operator==(const NodeSet& other) const noexcept;  // same members, any order

private:
    static constexpr size_t kLinearLimit = 8;
    void rebuildIndex();
    bool insertUnstamped(Quelcom* node);
    std::vector<Quelcom*> items_;
    PointerIndex index_;
    uint32_t stamp_ = 0;  // a stamped set's mark, else 0
};

}  // namespace vx
