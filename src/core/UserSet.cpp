#include "core/UserSet.h"

#include <atomic>

#include "core/Quelcom.h"

namespace vx {

std::atomic<uint64_t> UserSet::changes{0};

namespace {
constexpr size_t kLinearLimit = 8;
}

UserSet::UserSet(const UserSet& other) {
    other.forEach([&](Quelcom* u, uint32_t c) { add(u, c); });
}

UserSet& UserSet::operator=(const UserSet& other) {
    if (this != &other) {
        UserSet copy(other);
        *this = std::move(copy);
    }
    return *this;
}

UserSet::UserSet(UserSet&& other) noexcept
    : count_(other.count_), live_(other.live_), spill_(std::move(other.spill_)) {
    for (uint32_t i = 0; i < kInline; ++i) small_[i] = other.small_[i];
    other.count_ = other.live_ = 0;
}

UserSet& UserSet::operator=(UserSet&& other) noexcept {
    if (this != &other) {
        clear();
        count_ = other.count_;
        live_ = other.live_;
        for (uint32_t i = 0; i < kInline; ++i) small_[i] = other.small_[i];
        spill_ = std::move(other.spill_);
        other.count_ = other.live_ = 0;
    }
    return *this;
}

UserSet::~UserSet() { clear(); }

size_t UserSet::positionOf(const Quelcom* user) const noexcept {
    if (!user) return SIZE_MAX;
    const Entry* d = data();
    if (const PointerIndex* ix = index()) {
        const uint32_t p = ix->find(user);
        return p != PointerIndex::kAbsent && p < count_ && d[p].node == user ? p : SIZE_MAX;
    }
    for (uint32_t i = 0; i < count_; ++i)
        if (d[i].node == user) return i;
    return SIZE_MAX;
}

void UserSet::append(Entry e) {
    if (count_ < kInline) {
        small_[count_++] = e;
        return;
    }
    std::vector<Entry>& entries = big();
    if (count_ == kInline) entries.assign(small_, small_ + kInline);
    entries.push_back(e);
    ++count_;
}

void UserSet::add(Quelcom* user, uint32_t n) {
    changes.fetch_add(1, std::memory_order_relaxed);
    if (!user || n == 0) return;
    const size_t p = positionOf(user);
    if (p != SIZE_MAX) {
        data()[p].count += n;
        return;
    }
    user->retain();
    append(Entry{user, n});
    ++live_;
    if (PointerIndex* ix = index())
        ix->insert(user, count_ - 1);
    else if (count_ > kLinearLimit)
        rebuildIndex();
}

bool UserSet::remove(const Quelcom* user) {
    changes.fetch_add(1, std::memory_order_relaxed);
    const size_t p = positionOf(user);
    if (p == SIZE_MAX) return false;
    Entry& e = data()[p];
    if (--e.count == 0) {
        Quelcom* node = e.node;
        e.node = nullptr;
        --live_;
        if (count_ - live_ > live_ + kLinearLimit || live_ == 0) compact();
        node->release();
    }
    return true;
}

bool UserSet::removeAll(const Quelcom* user) {
    changes.fetch_add(1, std::memory_order_relaxed);
    const size_t p = positionOf(user);
    if (p == SIZE_MAX) return false;
    data()[p].count = 1;
    return remove(user);
}

void UserSet::compact() {
    std::vector<Entry> kept;
    kept.reserve(live_);
    const Entry* d = data();
    for (uint32_t i = 0; i < count_; ++i)
        if (d[i].node) kept.push_back(d[i]);
    count_ = 0;
    spill_.reset();
    for (const Entry& e : kept) append(e);
    if (count_ > kLinearLimit) rebuildIndex();
}

void UserSet::rebuildIndex() {
    std::vector<const void*> keys(count_);
    const Entry* d = data();
    for (uint32_t i = 0; i < count_; ++i) keys[i] = d[i].node;
    std::unique_ptr<PointerIndex>& ix = spill_->index;  // past the inline entries: spilled
    if (!ix) ix = std::make_unique<PointerIndex>();
    ix->rebuild(keys);
}

void UserSet::clear() {
    changes.fetch_add(1, std::memory_order_relaxed);
    std::vector<Quelcom*> old;
    old.reserve(live_);
    forEach([&](Quelcom* u, uint32_t) { old.push_back(u); });
    count_ = live_ = 0;
    spill_.reset();
    for (Quelcom* u : old) u->release();
}

uint32_t UserSet::countFor(const Quelcom* user) const noexcept {
    const size_t p = positionOf(user);
    return p == SIZE_MAX ? 0 : data()[p].count;
}

size_t UserSet::totalCount() const noexcept {
    size_t n = 0;
    forEach([&](Quelcom*, uint32_t c) { n += c; });
    return n;
}

std::vector<Quelcom*> UserSet::distinct() const {
    std::vector<Quelcom*> out;
    out.reserve(live_);
    forEach([&](Quelcom* u, uint32_t) { out.push_back(u); });
    return out;
}

bool UserSet::operator==(const UserSet& other) const {
    if (live_ != other.live_) return false;
    bool same = true;
    forEach([&](Quelcom* u, uint32_t c) { same = same && other.countFor(u) == c; });
    return same;
}

}  // namespace vx
