#include "core/PendingQueue.h"

#include <algorithm>

namespace vx {

namespace {

inline size_t lowestBit(uint64_t w) noexcept { return static_cast<size_t>(__builtin_ctzll(w)); }

}  // namespace

void PendingQueue::grow(size_t bucket) {
    size_t size = std::max<size_t>(256, buckets_.size());
    while (size <= bucket) size *= 2;
    buckets_.resize(size);
    bucketCount_ = size;
    // Lay the levels out anew; the bucket bits keep their values, the levels above are rebuilt.
    std::vector<uint64_t> old0(level_[0], level_[0] + words_[0]);
    size_t n = size, total = 0, offsets[kLevels];
    for (int k = 0; k < kLevels; ++k) {
        words_[k] = (n + 63) / 64;
        offsets[k] = total;
        total += words_[k];
        n = words_[k];
    }
    bits_.assign(total, 0);
    for (int k = 0; k < kLevels; ++k) level_[k] = bits_.data() + offsets[k];
    std::copy(old0.begin(), old0.end(), level_[0]);
    for (int k = 0; k + 1 < kLevels; ++k)
        for (size_t w = 0; w < words_[k]; ++w)
            if (level_[k][w]) level_[k + 1][w >> 6] |= uint64_t(1) << (w & 63);
}

template <bool kClearStale>
size_t PendingQueue::scan(uint64_t* const (&level)[kLevels], const size_t (&words)[kLevels], size_t from) noexcept {
    // Up the levels until a word holds a bit at or after the position, then down to the bucket;
    // a bit that leads to an empty word is stale: the search goes on after it.
    size_t pos = from;
    int k = 0;
    for (;;) {
        if (k == kLevels) return kNone;
        const size_t w = pos >> 6;
        if (w >= words[k]) return kNone;
        const uint64_t masked = level[k][w] & (~uint64_t(0) << (pos & 63));
        if (!masked) {
            pos = w + 1;
            ++k;
            continue;
        }
        pos = (w << 6) + lowestBit(masked);
        while (k > 0) {
            const uint64_t below = level[k - 1][pos];
            if (below == 0) break;
            --k;
            pos = (pos << 6) + lowestBit(below);
        }
        if (k == 0) return pos;
        if constexpr (kClearStale) level[k][pos >> 6] &= ~(uint64_t(1) << (pos & 63));
        ++pos;
    }
}

size_t PendingQueue::search(size_t from) noexcept {
    // Stale bits met are cleared, so later searches skip them.
    return count_ == 0 ? kNone : scan<true>(level_, words_, from);
}

size_t PendingQueue::nextBucket(size_t from) const noexcept {
    // The const walk (forEach) leaves stale bits in place.
    return count_ == 0 ? kNone : scan<false>(level_, words_, from);
}

void PendingQueue::Bucket::grow() {
    // Taken ones are dropped as the room doubles.
    const uint32_t queued = tail - head;
    const uint32_t newRoom = std::max<uint32_t>(16, queued * 2);
    if (head > 0 && queued * 2 <= room) {
        std::copy(items.get() + head, items.get() + tail, items.get());
    } else {
        auto bigger = std::make_unique<Quelcom*[]>(newRoom);
        std::copy(items.get() + head, items.get() + tail, bigger.get());
        items = std::move(bigger);
        room = newRoom;
    }
    head = 0;
    tail = queued;
}

void PendingQueue::afterEmptied(size_t b) noexcept {
    Bucket& bucket = buckets_[b];
    bucket.head = bucket.tail = 0;  // the room stays
    clearBit(b);
    if (b == firstBucket_) firstBucket_ = search(b + 1);
}

Quelcom* PendingQueue::first() const noexcept {
    if (count_ == 0) return nullptr;
    const Bucket& bucket = buckets_[firstBucket_];
    return bucket.items[bucket.head];
}

bool PendingQueue::removeFrom(size_t b, const Quelcom* node) noexcept {
    Bucket& bucket = buckets_[b];
    Quelcom** begin = bucket.items.get() + bucket.head;
    Quelcom** end = bucket.items.get() + bucket.tail;
    Quelcom** at = std::find(begin, end, node);
    if (at == end) return false;
    std::copy(at + 1, end, at);
    --bucket.tail;
    --count_;
    if (bucket.head == bucket.tail) afterEmptied(b);
    return true;
}

bool PendingQueue::remove(const Quelcom* node, uint32_t precedence, bool searchOthers) {
    if (count_ == 0) return false;
    const size_t hint = std::min(precedence, kLastBucket);
    if (hint < bucketCount_ && removeFrom(hint, node)) return true;
    if (!searchOthers) return false;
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
    for (size_t b = firstBucket_; b != kNone; b = search(b + 1)) {
        buckets_[b].head = buckets_[b].tail = 0;  // the room stays
        clearBit(b);
    }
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
