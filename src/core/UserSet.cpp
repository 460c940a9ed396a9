/*
 * Keeps a counted, insertion-ordered set of users in a flat array whose storage follows its size:
 * two entries inside the object, then a pooled block, then a hash index over that block. count_,
 * which includes removed entries, decides which union member is in force, so it changes together
 * with the storage. Removal only blanks an entry, and compact squeezes the blanks out later. One
 * reference is held per distinct user and given back once the set no longer lists it.
 */
#include "core/UserSet.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>

#include "core/Quelcom.h"
#include "platform/Blocks.h"

namespace vx {

std::atomic<uint64_t> UserSet::changes{0};

namespace {
// Serves twice: past 8 entries lookups go through the index, and removal tolerates 8 more blanks
// than live users before compacting.
constexpr size_t kLinearLimit = 8;

// Spilled entries come from the block pools, on the pages of a large graph's other arrays: a pass
// reads the users of every node it computes.
UserSet::Entry* newEntries(uint32_t capacity) {
    const size_t bytes = capacity * sizeof(UserSet::Entry);
    auto* entries = static_cast<UserSet::Entry*>(allocateBlock(bytes, BlockKind::arrays));
    std::uninitialized_value_construct_n(entries, capacity);
    return entries;
}

void releaseEntries(UserSet::Entry* entries, uint32_t capacity) noexcept {
    releaseBlock(entries, capacity * sizeof(UserSet::Entry), BlockKind::arrays);
}
}  // namespace

UserSet::UserSet(const UserSet& other) : small_{} {
    other.forEach([&](Quelcom* u, uint32_t c) { add(u, c); });
}

UserSet& UserSet::operator=(const UserSet& other) {
    if (this != &other) {
        UserSet copy(other);
        *this = std::move(copy);
    }
    return *this;
}

// The union is copied as raw bytes, and count_ tells which member they are. The references move
// along, so nothing is retained, and the zeroed counts keep the source's destructor from releasing
// them.
UserSet::UserSet(UserSet&& other) noexcept : small_{}, count_(other.count_), live_(other.live_) {
    std::memcpy(static_cast<void*>(small_), static_cast<const void*>(other.small_), sizeof small_);
    other.count_ = other.live_ = 0;
}

UserSet& UserSet::operator=(UserSet&& other) noexcept {
    if (this != &other) {
        clear();
        count_ = other.count_;
        live_ = other.live_;
        std::memcpy(static_cast<void*>(small_), static_cast<const void*>(other.small_), sizeof small_);
        other.count_ = other.live_ = 0;
    }
    return *this;
}

UserSet::~UserSet() { clear(); }

// Leaves live_ and the references alone: compact still needs both, while clear settles them
// itself.
void UserSet::freeHeap() noexcept {
    if (spilled()) {
        releaseEntries(heap_.entries, heap_.capacity);
        delete heap_.index;
    }
    count_ = 0;
    small_[0] = small_[1] = Entry{};
}

size_t UserSet::positionOf(const Quelcom* user) const noexcept {
    if (!user) return SIZE_MAX;
    const Entry* d = data();
    if (const PointerIndex* ix = index()) {
        const uint32_t p = ix->find(user);
        // Removal does not tell the index, so a hit counts only if the entry still names the user.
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
    // The inline entries share their bytes with heap_, so they are copied out before heap_ is
    // written. Later growth doubles the block (8, 16, 32); the index stays valid because it holds
    // positions, not addresses.
    if (count_ == kInline) {
        constexpr uint32_t kFirstCapacity = 8;
        Entry* entries = newEntries(kFirstCapacity);
        entries[0] = small_[0];
        entries[1] = small_[1];
        heap_ = Heap{entries, nullptr, kFirstCapacity};
    } else if (count_ == heap_.capacity) {
        Entry* entries = newEntries(heap_.capacity * 2);
        std::copy(heap_.entries, heap_.entries + count_, entries);
        releaseEntries(heap_.entries, heap_.capacity);
        heap_.entries = entries;
        heap_.capacity *= 2;
    }
    heap_.entries[count_++] = e;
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
        // With 20 users and no blanks, the fifteenth removal compacts: 15 blanks against 5 live
        // plus 8. The release comes last, since it may destroy the node.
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

// Order is kept and no reference changes hands. Five survivors get a fresh block of 8 without an
// index; two or fewer go back inline.
void UserSet::compact() {
    std::vector<Entry> kept;
    kept.reserve(live_);
    const Entry* d = data();
    for (uint32_t i = 0; i < count_; ++i)
        if (d[i].node) kept.push_back(d[i]);
    freeHeap();
    for (const Entry& e : kept) append(e);
    if (count_ > kLinearLimit) rebuildIndex();
}

void UserSet::rebuildIndex() {
    std::vector<const void*> keys(count_);
    const Entry* d = data();
    for (uint32_t i = 0; i < count_; ++i) keys[i] = d[i].node;
    if (!heap_.index) heap_.index = new PointerIndex;  // past the inline entries: spilled
    heap_.index->rebuild(keys);
}

void UserSet::clear() {
    // An empty set (most nodes made and dropped by a computation have no user) changes nothing:
    // no count, which costs an atomic step on every node's destruction.
    if (count_ == 0) return;
    changes.fetch_add(1, std::memory_order_relaxed);
    // The users are set aside and released only once the set is empty, so code run by a release
    // finds no half-cleared set.
    std::vector<Quelcom*> old;
    old.reserve(live_);
    forEach([&](Quelcom* u, uint32_t) { old.push_back(u); });
    freeHeap();
    live_ = 0;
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

// Order is ignored. With equal sizes one direction is enough: {a:2, b:1} against {a:2, c:1} fails
// at b, whose count there is 0.
bool UserSet::operator==(const UserSet& other) const {
    if (live_ != other.live_) return false;
    bool same = true;
    forEach([&](Quelcom* u, uint32_t c) { same = same && other.countFor(u) == c; });
    return same;
}

}  // namespace vx
