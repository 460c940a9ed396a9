#include "core/PendingQueue.h"

#include <algorithm>

namespace vx {

namespace {

inline size_t lowestBit(uint64_t w) noexcept { return static_cast<size_t>(__builtin_ctzll(w)); }

}  // namespace

void PendingQueue::grow(size_t bucket) {
    size_t size = std::max<size_t>(64, buckets_.size());
    while (size <= bucket) size *= 2;
    buckets_.resize(size);
    // Rebuild the summary levels above the bucket bits, which keep their values.
    if (levels_.empty()) levels_.emplace_back();
    levels_[0].resize((size + 63) / 64, 0);
    levels_.resize(1);
    while (levels_.back().size() > 1) {
        const std::vector<uint64_t>& below = levels_.back();
        std::vector<uint64_t> up((below.size() + 63) / 64, 0);
        for (size_t w = 0; w < below.size(); ++w)
            if (below[w]) up[w >> 6] |= uint64_t(1) << (w & 63);
        levels_.push_back(std::move(up));
    }
}

void PendingQueue::setBit(size_t bucket) noexcept {
    size_t pos = bucket;
    for (auto& level : levels_) {
        uint64_t& word = level[pos >> 6];
        const bool wasEmpty = word == 0;
        word |= uint64_t(1) << (pos & 63);
        if (!wasEmpty) break;
        pos >>= 6;
    }
}

void PendingQueue::clearBit(size_t bucket) noexcept {
    size_t pos = bucket;
    for (auto& level : levels_) {
        uint64_t& word = level[pos >> 6];
        word &= ~(uint64_t(1) << (pos & 63));
        if (word != 0) break;
        pos >>= 6;
    }
}

size_t PendingQueue::nextSet(size_t level, size_t pos) const noexcept {
    const std::vector<uint64_t>& words = levels_[level];
    const size_t w = pos >> 6;
    if (w >= words.size()) return kNone;
    const uint64_t masked = words[w] & (~uint64_t(0) << (pos & 63));
    if (masked) return (w << 6) + lowestBit(masked);
    if (level + 1 == levels_.size()) return kNone;  // the top level is a single word
    const size_t up = nextSet(level + 1, w + 1);
    if (up == kNone) return kNone;
    return (up << 6) + lowestBit(words[up]);
}

size_t PendingQueue::nextBucket(size_t from) const noexcept {
    if (levels_.empty() || count_ == 0) return kNone;
    return nextSet(0, from);
}

void PendingQueue::push(Quelcom* node, uint32_t precedence) {
    const size_t b = std::min(precedence, kLastBucket);
    if (b >= buckets_.size()) grow(b);
    Bucket& bucket = buckets_[b];
    bucket.items.push_back(node);
    if (bucket.live++ == 0) setBit(b);
    ++count_;
    if (firstBucket_ == kNone || b < firstBucket_) firstBucket_ = b;
}

void PendingQueue::emptyBucket(size_t b) noexcept {
    Bucket& bucket = buckets_[b];
    bucket.items.clear();
    bucket.head = 0;
    bucket.live = 0;
    clearBit(b);
}

Quelcom* PendingQueue::popFirst() noexcept {
    if (count_ == 0) return nullptr;
    Bucket& bucket = buckets_[firstBucket_];
    Quelcom* node = nullptr;
    while (!node) node = bucket.items[bucket.head++];
    --count_;
    if (--bucket.live == 0) {
        emptyBucket(firstBucket_);
        firstBucket_ = nextBucket(firstBucket_ + 1);
    } else if (bucket.head >= 4096 && size_t(bucket.head) * 2 >= bucket.items.size()) {
        // A bucket that never runs empty would otherwise only grow.
        bucket.items.erase(bucket.items.begin(), bucket.items.begin() + bucket.head);
        bucket.head = 0;
    }
    return node;
}

Quelcom* PendingQueue::first() const noexcept {
    if (count_ == 0) return nullptr;
    const Bucket& bucket = buckets_[firstBucket_];
    for (size_t i = bucket.head; i < bucket.items.size(); ++i)
        if (bucket.items[i]) return bucket.items[i];
    return nullptr;
}

bool PendingQueue::removeFrom(size_t b, const Quelcom* node) noexcept {
    Bucket& bucket = buckets_[b];
    if (bucket.live == 0) return false;
    for (size_t i = bucket.head; i < bucket.items.size(); ++i) {
        if (bucket.items[i] != node) continue;
        bucket.items[i] = nullptr;
        --count_;
        if (--bucket.live == 0) {
            emptyBucket(b);
            if (b == firstBucket_) firstBucket_ = nextBucket(b + 1);
        }
        return true;
    }
    return false;
}

bool PendingQueue::remove(const Quelcom* node, uint32_t precedence) {
    if (count_ == 0) return false;
    const size_t hint = std::min(precedence, kLastBucket);
    if (hint < buckets_.size() && removeFrom(hint, node)) return true;
    for (size_t b = firstBucket_; b != kNone; b = nextBucket(b + 1))
        if (b != hint && removeFrom(b, node)) return true;
    return false;
}

bool PendingQueue::contains(const Quelcom* node) const {
    bool found = false;
    forEach([&](Quelcom* n) { found = found || n == node; });
    return found;
}

void PendingQueue::clear() noexcept {
    for (size_t b = firstBucket_; b != kNone; b = nextBucket(b + 1)) emptyBucket(b);
    count_ = 0;
    firstBucket_ = kNone;
}

std::vector<Quelcom*> PendingQueue::members() const {
    std::vector<Quelcom*> out;
    out.reserve(count_);
    forEach([&](Quelcom* n) { out.push_back(n); });
    return out;
}

}  // namespace vx
