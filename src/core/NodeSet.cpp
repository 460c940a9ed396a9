/*
 * Keeps members in a vector in insertion order and tests membership in one of three ways: a mark
 * written in the nodes, a scan of up to eight members, or a hash index past that. The vector is
 * the authority; the index is derived from it and has to be rebuilt when positions shift. A
 * stamped set has no index, and its mark follows a move but not a copy.
 */
#include "core/NodeSet.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "core/Quelcom.h"

namespace vx {

namespace {
// Relaxed order is enough, since callers need distinct numbers and no ordering with other memory.
uint32_t newStamp() {
    static std::atomic<uint32_t> last{0};
    uint32_t s = last.fetch_add(1, std::memory_order_relaxed) + 1;
    if (s == 0) s = last.fetch_add(1, std::memory_order_relaxed) + 1;  // 0 means none
    return s;
}
}  // namespace

size_t PointerIndex::hashOf(const void* p) noexcept {
    // Fibonacci hashing of the address; the low bits of pointers are alignment zeros.
    auto v = reinterpret_cast<uintptr_t>(p);
    // Callers mask off all but the low bits of the product, and these depend only on the low bits
    // of v, so higher address bits are folded down first: 0x1000 and 0x1010 become 0x1100 and
    // 0x1111.
    v ^= v >> 4;
    return static_cast<size_t>(v * 0x9E3779B97F4A7C15ull);
}

// Probes linearly from the hashed slot. The loop ends because at least half of the slots stay
// empty, and the mask works because capacities are powers of two.
uint32_t PointerIndex::find(const void* p) const noexcept {
    if (slots_.empty()) return kAbsent;
    const size_t mask = slots_.size() - 1;
    for (size_t i = hashOf(p) & mask;; i = (i + 1) & mask) {
        const Slot& s = slots_[i];
        if (s.key == p) return s.position;
        if (s.key == nullptr) return kAbsent;
    }
}

void PointerIndex::insert(const void* p, uint32_t position) {
    // Checked before probing, even if p is already present: 32 slots take 16 entries, and the next
    // call doubles the table.
    if ((used_ + 1) * 2 > slots_.size()) grow();
    const size_t mask = slots_.size() - 1;
    for (size_t i = hashOf(p) & mask;; i = (i + 1) & mask) {
        Slot& s = slots_[i];
        if (s.key == p) {
            s.position = position;
            return;
        }
        if (s.key == nullptr) {
            s.key = p;
            s.position = position;
            ++used_;
            return;
        }
    }
}

bool PointerIndex::insertIfAbsent(const void* p, uint32_t position) {
    if ((used_ + 1) * 2 > slots_.size()) grow();
    const size_t mask = slots_.size() - 1;
    for (size_t i = hashOf(p) & mask;; i = (i + 1) & mask) {
        Slot& s = slots_[i];
        if (s.key == p) return false;
        if (s.key == nullptr) {
            s.key = p;
            s.position = position;
            ++used_;
            return true;
        }
    }
}

void PointerIndex::grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 32 : old.size() * 2, Slot{});
    // insert counts the entries again. It cannot grow the table here, as they fill at most a
    // quarter of it.
    used_ = 0;
    for (const Slot& s : old)
        if (s.key) insert(s.key, s.position);
}

void PointerIndex::clear() noexcept {
    slots_.clear();
    used_ = 0;
}

void PointerIndex::rebuild(std::span<const void* const> items) {
    clear();
    // Leaves room so that no insert below grows the table: 15 items fit in 32 slots, 16 need 34
    // and get 64.
    size_t cap = 32;
    while (cap < items.size() * 2 + 2) cap *= 2;
    slots_.assign(cap, Slot{});
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i]) insert(items[i], static_cast<uint32_t>(i));
}

NodeSet::NodeSet(Stamped) : stamp_(newStamp()) {}

NodeSet::NodeSet(std::initializer_list<Quelcom*> nodes) {
    for (Quelcom* n : nodes) insert(n);
}

// The stamp is not copied, because a node has room for one mark only.
NodeSet::NodeSet(const NodeSet& other) : items_(other.items_) { rebuildIndex(); }

NodeSet& NodeSet::operator=(const NodeSet& other) {
    if (this == &other) return *this;
    clear();
    stamp_ = 0;
    items_ = other.items_;
    rebuildIndex();
    return *this;
}

// The marks in the nodes stay valid because the stamp moves too; the source becomes an ordinary
// empty set.
NodeSet::NodeSet(NodeSet&& other) noexcept
    : items_(std::move(other.items_)), index_(std::move(other.index_)), stamp_(std::exchange(other.stamp_, 0)) {
    other.items_.clear();
    other.index_.clear();
}

NodeSet& NodeSet::operator=(NodeSet&& other) noexcept {
    if (this == &other) return *this;
    clear();
    items_ = std::move(other.items_);
    index_ = std::move(other.index_);
    stamp_ = std::exchange(other.stamp_, 0);
    other.items_.clear();
    other.index_.clear();
    return *this;
}

void NodeSet::rebuildIndex() {
    if (!stamp_ && items_.size() > kLinearLimit)
        index_.rebuild({reinterpret_cast<const void* const*>(items_.data()), items_.size()});
    else
        index_.clear();
}

bool NodeSet::contains(const Quelcom* node) const noexcept {
    if (!node) return false;
    if (stamp_) return node->bundleStamp_ == stamp_;
    if (index_.built()) return index_.find(node) != PointerIndex::kAbsent;
    return std::find(items_.begin(), items_.end(), node) != items_.end();
}

bool NodeSet::insertUnstamped(Quelcom* node) {
    if (!node) return false;
    if (index_.built()) {
        // One probe: finds the node or takes the free slot.
        if (!index_.insertIfAbsent(node, static_cast<uint32_t>(items_.size()))) return false;
        items_.push_back(node);
        return true;
    }
    if (std::find(items_.begin(), items_.end(), node) != items_.end()) return false;
    items_.push_back(node);
    if (items_.size() > kLinearLimit) {
        index_.rebuild({reinterpret_cast<const void* const*>(items_.data()), items_.size()});
    }
    return true;
}

bool NodeSet::erase(const Quelcom* node) {
    auto it = std::find(items_.begin(), items_.end(), node);
    if (it == items_.end() || !node) return false;
    // contains reads nothing but the mark, so a removed node has to lose it.
    if (stamp_) (*it)->bundleStamp_ = 0;
    items_.erase(it);
    rebuildIndex();
    return true;
}

void NodeSet::eraseAll(const NodeSet& other) {
    if (other.empty() || empty()) return;
    std::erase_if(items_, [&](Quelcom* n) {
        if (!other.contains(n)) return false;
        if (stamp_) n->bundleStamp_ = 0;
        return true;
    });
    rebuildIndex();
}

void NodeSet::clear() noexcept {
    items_.clear();
    index_.clear();
    if (stamp_) stamp_ = newStamp();  // the old marks no longer count
}

bool NodeSet::intersects(const NodeSet& other) const noexcept {
    const NodeSet& small = size() <= other.size() ? *this : other;
    const NodeSet& large = size() <= other.size() ? other : *this;
    for (Quelcom* n : small)
        if (large.contains(n)) return true;
    return false;
}

// Members are distinct, so equal sizes and inclusion one way prove equality.
bool NodeSet::operator==(const NodeSet& other) const noexcept {
    if (size() != other.size()) return false;
    for (Quelcom* n : items_)
        if (!other.contains(n)) return false;
    return true;
}

}  // namespace vx
