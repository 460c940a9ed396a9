#pragma once
// The users of a node: a counted set, one count per operand slot, in order of first insertion so
// that every walk over users is deterministic. A small flat map; a hash index is built for nodes
// with many users. Like the counted set it stands for, it keeps its members alive.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/NodeSet.h"
#include "platform/Ref.h"

namespace vx {

class Quelcom;

class UserSet {
public:
    struct Entry {
        Quelcom* node = nullptr;  // none for a removed entry awaiting compaction
        uint32_t count = 0;
    };

    UserSet() = default;
    UserSet(const UserSet& other);
    UserSet& operator=(const UserSet& other);
    UserSet(UserSet&& other) noexcept;
    UserSet& operator=(UserSet&& other) noexcept;
    ~UserSet();

    // Adds `n` counts of the user (appended when new). None or n = 0 adds nothing.
    void add(Quelcom* user, uint32_t n = 1);
    // Removes one count; the user leaves the set at zero. Answers false when absent.
    bool remove(const Quelcom* user);
    // Removes every count of the user.
    bool removeAll(const Quelcom* user);
    void clear();

    uint32_t countFor(const Quelcom* user) const noexcept;
    bool contains(const Quelcom* user) const noexcept { return countFor(user) != 0; }
    // Number of distinct users.
    size_t size() const noexcept { return live_; }
    bool empty() const noexcept { return live_ == 0; }
    // Sum of the counts.
    size_t totalCount() const noexcept;

    // The distinct users in order.
    std::vector<Quelcom*> distinct() const;
    // Calls fn(user, count) for each distinct user in order. fn must not change the set.
    template <class F>
    void forEach(F&& fn) const {
        const Entry* d = data();
        for (uint32_t i = 0; i < count_; ++i)
            if (d[i].node) fn(d[i].node, d[i].count);
    }

    bool operator==(const UserSet& other) const;  // same users with the same counts

    // Counts the changes made to any set (adding, removing, clearing): a walk that sees the same
    // count at its end as at its start knows that no user came or went meanwhile.
    static uint64_t changeCount() noexcept { return changes.load(std::memory_order_relaxed); }

private:
    // Most nodes have one or two users: those live inside the set itself.
    static constexpr uint32_t kInline = 2;

    // The entries of a set that outgrew its inline ones, with their index: apart, so that the set
    // stays small inside its node.
    struct Spill {
        std::vector<Entry> entries;
        std::unique_ptr<PointerIndex> index;
    };

    Entry* data() noexcept { return count_ <= kInline ? small_ : spill_->entries.data(); }
    const Entry* data() const noexcept { return count_ <= kInline ? small_ : spill_->entries.data(); }
    std::vector<Entry>& big() {
        if (!spill_) spill_ = std::make_unique<Spill>();
        return spill_->entries;
    }
    PointerIndex* index() const noexcept { return spill_ ? spill_->index.get() : nullptr; }
    size_t positionOf(const Quelcom* user) const noexcept;
    void append(Entry e);
    void compact();
    void rebuildIndex();

    static std::atomic<uint64_t> changes;

    Entry small_[kInline];
    uint32_t count_ = 0;  // entries, removed ones included
    uint32_t live_ = 0;
    std::unique_ptr<Spill> spill_;
};

}  // namespace vx
