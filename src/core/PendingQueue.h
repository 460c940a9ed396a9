#pragma once
// The nodes waiting for evaluation in a pass, ordered by precedence with arrival order kept among
// equal precedences. One FIFO array per precedence (taken from its front, emptied whole, its room
// kept for the next passes: queueing allocates nothing once they have grown, and the nodes to come
// lie one after another for looking ahead), and a four-level bitmap of the non-empty precedences
// (a bit per precedence, a bit per word above it), so that queueing and taking the first node cost
// constant time and an empty queue costs nothing. Members are plain links.
//
// The bits above the first level are cleared lazily: a set bit there may stand for a word that
// has become empty, which the search clears when it meets it. So a list that empties and a list
// that fills near it (a chain of nodes) touch one word each.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace vx {

class Quelcom;

class PendingQueue {
public:
    // Precedences above it share the last list (in arrival order).
    static constexpr uint32_t kLastBucket = (1u << 24) - 1;

    PendingQueue() = default;
    PendingQueue(const PendingQueue&) = delete;
    PendingQueue& operator=(const PendingQueue&) = delete;

    bool empty() const noexcept { return count_ == 0; }
    size_t size() const noexcept { return count_; }

    // Queues node after every node of lower or equal precedence.
    [[gnu::always_inline]] void push(Quelcom* node, uint32_t precedence) {
        const size_t b = precedence < kLastBucket ? precedence : kLastBucket;
        if (b >= bucketCount_) grow(b);
        Bucket& bucket = buckets_[b];
        if (bucket.head == bucket.tail) setBit(b);
        if (bucket.tail == bucket.room) bucket.grow();
        bucket.items[bucket.tail++] = node;
        ++count_;
        if (b < firstBucket_) firstBucket_ = b;  // kNone is the largest value
    }
    // Takes the first node out (lowest precedence, earliest arrival); none when empty.
    [[gnu::always_inline]] Quelcom* popFirst() noexcept {
        if (count_ == 0) return nullptr;
        const size_t b = firstBucket_;
        Bucket& bucket = buckets_[b];
        Quelcom* node = bucket.items[bucket.head++];
        --count_;
        if (bucket.head == bucket.tail) afterEmptied(b);
        return node;
    }
    // The first node, left in place; none when empty.
    Quelcom* first() const noexcept;
    // The first three nodes among those of the lowest precedence, in order; none past the end of
    // that list. For looking ahead, not for taking out.
    void firstThree(Quelcom* (&out)[3]) const noexcept {
        out[0] = out[1] = out[2] = nullptr;
        if (count_ == 0) return;
        const Bucket& bucket = buckets_[firstBucket_];
        Quelcom* const* coming = bucket.items.get() + bucket.head;
        const uint32_t n = bucket.tail - bucket.head;
        out[0] = coming[0];
        if (n > 1) out[1] = coming[1];
        if (n > 2) out[2] = coming[2];
    }
    // The nodes of the lowest precedence, in order, from the first: how many, and where (none
    // when empty). For looking further ahead; valid until the queue changes.
    size_t upcoming(Quelcom* const*& items) const noexcept {
        if (count_ == 0) return 0;
        const Bucket& bucket = buckets_[firstBucket_];
        items = bucket.items.get() + bucket.head;
        return bucket.tail - bucket.head;
    }
    // Takes one entry of node out, by identity. The precedence it was queued with is looked at
    // first; the other lists are searched when it is not there and searchOthers is set. Answers
    // whether it was queued.
    bool remove(const Quelcom* node, uint32_t precedence, bool searchOthers = true);
    bool contains(const Quelcom* node) const;
    void clear() noexcept;

    // Calls fn(node) for every queued node in queue order. fn must not change the queue.
    template <class F>
    void forEach(F&& fn) const {
        for (size_t b = firstBucket_; b != kNone; b = nextBucket(b + 1))
            for (uint32_t i = buckets_[b].head; i < buckets_[b].tail; ++i) fn(buckets_[b].items[i]);
    }
    // The queued nodes in order.
    std::vector<Quelcom*> members() const;

private:
    static constexpr size_t kNone = static_cast<size_t>(-1);
    static constexpr int kLevels = 4;

    struct Bucket {
        std::unique_ptr<Quelcom*[]> items;  // those from head to tail are queued
        uint32_t head = 0, tail = 0, room = 0;
        void grow();
    };

    [[gnu::noinline, gnu::cold]] void grow(size_t bucket);
    void setBit(size_t pos) noexcept {
        level_[0][pos >> 6] |= uint64_t(1) << (pos & 63);
        for (int k = 1; k < kLevels; ++k) {
            pos >>= 6;
            uint64_t& word = level_[k][pos >> 6];
            const uint64_t bit = uint64_t(1) << (pos & 63);
            if (word & bit) return;  // set already (perhaps stale, which is harmless)
            word |= bit;
        }
    }
    void clearBit(size_t pos) noexcept { level_[0][pos >> 6] &= ~(uint64_t(1) << (pos & 63)); }
    // The first non-empty list at or after `from`, kNone when there is none.
    size_t nextBucket(size_t from) const noexcept;
    size_t search(size_t from) noexcept;
    // The walk both use; with kClearStale it clears the stale bits it meets.
    template <bool kClearStale>
    static size_t scan(uint64_t* const (&level)[kLevels], const size_t (&words)[kLevels], size_t from) noexcept;
    bool removeFrom(size_t b, const Quelcom* node) noexcept;
    void afterEmptied(size_t b) noexcept;

    std::vector<Bucket> buckets_;
    size_t bucketCount_ = 0;  // buckets_.size(), without a division by the bucket's size on each push
    std::vector<uint64_t> bits_;          // the levels one after the other
    uint64_t* level_[kLevels] = {};       // where each level starts in bits_
    size_t words_[kLevels] = {};          // and its length
    size_t count_ = 0;
    size_t firstBucket_ = kNone;  // no non-empty list before it
};

}  // namespace vx
