#include "core/UserSet.h"

#include "core/Quelcom.h"

namespace vx {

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
    : entries_(std::move(other.entries_)), live_(other.live_), index_(std::move(other.index_)) {
    other.entries_.clear();
    other.live_ = 0;
    other.index_.clear();
}

UserSet& UserSet::operator=(UserSet&& other) noexcept {
    if (this != &other) {
        clear();
        entries_ = std::move(other.entries_);
        live_ = other.live_;
        index_ = std::move(other.index_);
        other.entries_.clear();
        other.live_ = 0;
        other.index_.clear();
    }
    return *this;
}

UserSet::~UserSet() { clear(); }

size_t UserSet::positionOf(const Quelcom* user) const noexcept {
    if (!user) return SIZE_MAX;
    if (index_.built()) {
        const uint32_t p = index_.find(user);
        if (p != PointerIndex::kAbsent && p < entries_.size() && entries_[p].node == user) return p;
        return SIZE_MAX;
    }
    for (size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].node == user) return i;
    return SIZE_MAX;
}

void UserSet::add(Quelcom* user, uint32_t n) {
    if (!user || n == 0) return;
    const size_t p = positionOf(user);
    if (p != SIZE_MAX) {
        entries_[p].count += n;
        return;
    }
    user->retain();
    entries_.push_back(Entry{user, n});
    ++live_;
    if (index_.built()) {
        index_.insert(user, static_cast<uint32_t>(entries_.size() - 1));
    } else if (entries_.size() > kLinearLimit) {
        compact();
    }
}

bool UserSet::remove(const Quelcom* user) {
    const size_t p = positionOf(user);
    if (p == SIZE_MAX) return false;
    if (--entries_[p].count == 0) {
        Quelcom* node = entries_[p].node;
        entries_[p].node = nullptr;
        --live_;
        if (entries_.size() - live_ > live_ + kLinearLimit) compact();
        node->release();
    }
    return true;
}

bool UserSet::removeAll(const Quelcom* user) {
    const size_t p = positionOf(user);
    if (p == SIZE_MAX) return false;
    entries_[p].count = 1;
    return remove(user);
}

void UserSet::compact() {
    std::erase_if(entries_, [](const Entry& e) { return e.node == nullptr; });
    if (entries_.size() > kLinearLimit) {
        std::vector<const void*> keys;
        keys.reserve(entries_.size());
        for (const Entry& e : entries_) keys.push_back(e.node);
        index_.rebuild(keys);
    } else {
        index_.clear();
    }
}

void UserSet::clear() {
    std::vector<Entry> old = std::move(entries_);
    entries_.clear();
    live_ = 0;
    index_.clear();
    for (const Entry& e : old)
        if (e.node) e.node->release();
}

uint32_t UserSet::countFor(const Quelcom* user) const noexcept {
    const size_t p = positionOf(user);
    return p == SIZE_MAX ? 0 : entries_[p].count;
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
