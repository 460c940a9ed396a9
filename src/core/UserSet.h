#pragma once
// The users of a node: a counted set, one count per operand slot, in order of first insertion so
// that every walk over users is deterministic. A small flat map; a hash index is built for nodes
// with many users. Like the counted set it stands for, it keeps its members alive.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/NodeSet.h"
#include "platform/Prefetch.h"
#include "platform/Ref.h"

namespace vx {

class Quelcom;

class UserSet {
public:
    struct Entry {
        Quelcom* node = nullptr;  // none for a removed entry awaiting compaction
        uint32_t count = 0;
    };

    UserSet() noexcept : small_{} {}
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

    // forEach over the first `limit` entries at most (removed ones count): look-ahead that
    // stays cheap whatever the set's size.
    template <class F>
    void forEachOfFirst(uint32_t limit, F&& fn) const {
        const Entry* d = data();
        const uint32_t n = count_ < limit ? count_ : limit;
        for (uint32_t i = 0; i < n; ++i)
            if (d[i].node) fn(d[i].node, d[i].count);
    }

    bool operator==(const UserSet& other) const;  // same users with the same counts

    // Asks the processor for the users' state (the inline ones), or for the spilled entries.
    void prefetchMembers() const noexcept {
        if (spilled()) {
            prefetchLine(heap_.entries);
            return;
        }
        // Both slots, without a loop. An empty one holds none, which is not asked for: the
        // processor would look for its page each time.
        static_assert(kInline == 2);
        if (small_[0].node) prefetchLine(small_[0].node);
        if (small_[1].node) prefetchLine(small_[1].node);
    }
    // Whether every entry lives inside the set (else they lie in a block of their own).
    bool heldInline() const noexcept { return !spilled(); }
    // Both lines of the users held inline (their state, and their own users), or the spilled
    // entries: what a walk entering the users reads first.
    void prefetchMemberNodes() const noexcept {
        if (spilled()) {
            prefetchLine(heap_.entries);
            return;
        }
        for (const Entry& e : small_)
            if (e.node) prefetchNodeLines(e.node);
    }
    // The next stage for a spilled set, once its entries have come: the first users' state.
    void prefetchSpilledMembers() const noexcept {
        if (!spilled()) return;
        const uint32_t n = count_ < 8 ? count_ : 8;
        for (uint32_t i = 0; i < n; ++i) prefetchLine(heap_.entries[i].node);
    }

    // Counts the changes made to any set (adding, removing, clearing): a walk that sees the same
    // count at its end as at its start knows that no user came or went meanwhile.
    static uint64_t changeCount() noexcept { return changes.load(std::memory_order_relaxed); }

private:
    // Most nodes have one or two users: those live inside the set itself.
    static constexpr uint32_t kInline = 2;

    // The entries of a set that outgrew its inline ones take their place: a pointer to them, read
    // with the set, then the entries themselves.
    struct Heap {
        Entry* entries;
        PointerIndex* index;  // owned; none until the set has more than a few users
        uint32_t capacity;
    };
    bool spilled() const noexcept { return count_ > kInline; }

    Entry* data() noexcept { return spilled() ? heap_.entries : small_; }
    const Entry* data() const noexcept { return spilled() ? heap_.entries : small_; }
    PointerIndex* index() const noexcept { return spilled() ? heap_.index : nullptr; }
    size_t positionOf(const Quelcom* user) const noexcept;
    void append(Entry e);
    void compact();
    void rebuildIndex();
    // Gives up the heap entries and index, if any; the set is then empty and inline.
    void freeHeap() noexcept;

    static std::atomic<uint64_t> changes;

    union {
        Entry small_[kInline];
        Heap heap_;
    };
    uint32_t count_ = 0;  // entries, removed ones included
    uint32_t live_ = 0;
};

}  // namespace vx
