#pragma once
// The nodes waiting for evaluation in a pass, ordered by precedence with arrival order kept among
// equal precedences. One FIFO bucket per precedence and a bitmap of the non-empty buckets (one bit
// per bucket, one bit per word above it, up to a single word), so that insertion and taking the
// first node cost constant time and an empty queue costs nothing. Members are plain links.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vx {

class Quelcom;

class PendingQueue {
public:
    // Precedences above it share the last bucket (in arrival order).
    static constexpr uint32_t kLastBucket = (1u << 24) - 1;

    PendingQueue() = default;
    PendingQueue(const PendingQueue&) = delete;
    PendingQueue& operator=(const PendingQueue&) = delete;

    bool empty() const noexcept { return count_ == 0; }
    size_t size() const noexcept { return count_; }

    // Queues node after every node of lower or equal precedence.
    void push(Quelcom* node, uint32_t precedence);
    // Takes the first node out (lowest precedence, earliest arrival); none when empty.
    Quelcom* popFirst() noexcept;
    // The first node, left in place; none when empty.
    Quelcom* first() const noexcept;
    // Takes one entry of node out, by identity. The precedence it was queued with is looked at
    // first; the other buckets are searched when it is not there. Answers whether it was queued.
    bool remove(const Quelcom* node, uint32_t precedence);
    bool contains(const Quelcom* node) const;
    void clear() noexcept;

    // Calls fn(node) for every queued node in queue order. fn must not change the queue.
    template <class F>
    void forEach(F&& fn) const {
        for (size_t b = firstBucket_; b != kNone; b = nextBucket(b + 1)) {
            const Bucket& bucket = buckets_[b];
            for (size_t i = bucket.head; i < bucket.items.size(); ++i)
                if (Quelcom* n = bucket.items[i]) fn(n);
        }
    }
    // The queued nodes in order.
    std::vector<Quelcom*> members() const;

private:
    static constexpr size_t kNone = static_cast<size_t>(-1);

    struct Bucket {
        std::vector<Quelcom*> items;  // none marks an entry taken out by remove()
        uint32_t head = 0;
        uint32_t live = 0;
    };

    void grow(size_t bucket);
    void setBit(size_t bucket) noexcept;
    void clearBit(size_t bucket) noexcept;
    // The first non-empty bucket at or after `from`, kNone when there is none.
    size_t nextBucket(size_t from) const noexcept;
    size_t nextSet(size_t level, size_t pos) const noexcept;
    void emptyBucket(size_t b) noexcept;
    bool removeFrom(size_t b, const Quelcom* node) noexcept;

    std::vector<Bucket> buckets_;
    std::vector<std::vector<uint64_t>> levels_;  // levels_[0]: a bit per bucket
    size_t count_ = 0;
    size_t firstBucket_ = kNone;  // no non-empty bucket before it
};

}  // namespace vx
