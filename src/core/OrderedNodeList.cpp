/*
 * Keeps nodes in a vector of slots, with a hash table giving each node's slot. Removing a node
 * empties its slot and moves no other, so the stored positions stay right until a compaction or an
 * insertion renumbers them. Slot numbers therefore equal member indexes only while there are no
 * gaps. indexOf bridges the difference with counts by slot, which appending and taking keep up and
 * which renumbering discards.
 */
#include "core/OrderedNodeList.h"

#include <cstdint>

#include "core/Quelcom.h"

namespace vx {

size_t OrderedNodeList::Positions::home(const Quelcom* key) const noexcept {
    auto x = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(key));
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdull;
    x ^= x >> 33;
    // The mask needs a power of two and a table that is not empty, so find and erase test for an
    // empty one first.
    return static_cast<size_t>(x) & (table_.size() - 1);
}

size_t OrderedNodeList::Positions::find(const Quelcom* key) const noexcept {
    if (table_.empty()) return kAbsent;
    // The probe ends because at least half of the entries are empty.
    for (size_t i = home(key);; i = (i + 1) & (table_.size() - 1)) {
        if (table_[i].key == key) return table_[i].position;
        if (!table_[i].key) return kAbsent;
    }
}

void OrderedNodeList::Positions::set(const Quelcom* key, size_t position) {
    // With 16 entries the eighth key fits (2 * 8 = 16) and the ninth doubles the table. The test
    // runs before the key is looked up, so moving a listed key can grow it too.
    if (2 * (used_ + 1) > table_.size()) rehash(table_.empty() ? 16 : table_.size() * 2);
    for (size_t i = home(key);; i = (i + 1) & (table_.size() - 1)) {
        Entry& e = table_[i];
        if (e.key == key) {
            e.position = position;
            return;
        }
        if (!e.key) {
            e = {key, position};
            ++used_;
            return;
        }
    }
}

bool OrderedNodeList::Positions::erase(const Quelcom* key) noexcept {
    if (table_.empty()) return false;
    const size_t mask = table_.size() - 1;
    size_t i = home(key);
    for (; table_[i].key != key; i = (i + 1) & mask)
        if (!table_[i].key) return false;
    // Entries after the hole that would no longer be found past it move back into it.
    for (size_t j = (i + 1) & mask; table_[j].key; j = (j + 1) & mask) {
        const size_t h = home(table_[j].key);
        // An entry moves only if its home is not past the hole. With 16 entries, hole 14 and entry
        // 1, home 13 gives 4 >= 3 and moves; home 0 gives 1 and stays, since its probe never
        // crosses the hole.
        if (((j - h) & mask) >= ((j - i) & mask)) {
            table_[i] = table_[j];
            i = j;
        }
    }
    table_[i] = Entry();
    --used_;
    return true;
}

void OrderedNodeList::Positions::clear() noexcept {
    table_.clear();
    used_ = 0;
}

void OrderedNodeList::Positions::reserve(size_t n) {
    size_t want = 16;
    while (want < 2 * (n + 1)) want *= 2;
    if (want > table_.size()) rehash(want);
}

void OrderedNodeList::Positions::rehash(size_t capacity) {
    std::vector<Entry> old(capacity);
    // The swap comes first because home masks with the size of table_.
    old.swap(table_);
    for (const Entry& e : old) {
        if (!e.key) continue;
        size_t i = home(e.key);
        while (table_[i].key) i = (i + 1) & (capacity - 1);
        table_[i] = e;
    }
}

bool OrderedNodeList::append(Quelcom* node) {
    if (!node || contains(node)) return false;
    // The slot number counts gaps, so it is slots_.size() and not size().
    index_.set(node, slots_.size());
    slots_.emplace_back(node);
    if (counting_) counts_.append(true);
    return true;
}

bool OrderedNodeList::insert(Quelcom* node, size_t index) {
    if (!node || contains(node)) return false;
    if (index >= size()) return append(node);
    // Without gaps, `index` among the members is also the slot to insert at.
    compact();
    // Needed even after compact, which returns early and keeps the counts when there are no gaps.
    stopCounting();
    slots_.insert(slots_.begin() + static_cast<std::ptrdiff_t>(index), Ref<Quelcom>(node));
    for (size_t i = index; i < slots_.size(); ++i) index_.set(slots_[i].get(), i);
    return true;
}

Ref<Quelcom> OrderedNodeList::take(const Quelcom* node) {
    const size_t at = index_.find(node);
    if (at == Positions::kAbsent) return nullptr;
    // Moving the reference out leaves the gap and keeps the node alive for the caller.
    Ref<Quelcom> held = std::move(slots_[at]);
    index_.erase(node);
    if (counting_) counts_.remove(at);
    const size_t gaps = slots_.size() - index_.size();
    // Compaction is linear, so it waits for many removals: 70 gaps among 100 members stay, 70
    // among 50 are closed.
    if (gaps > 64 && gaps > index_.size()) compact();
    return held;
}

void OrderedNodeList::clear() {
    stopCounting();
    slots_.clear();
    index_.clear();
    head_ = 0;
}

void OrderedNodeList::compact() {
    if (slots_.size() == index_.size()) {
        head_ = 0;
        return;
    }
    stopCounting();
    std::vector<Ref<Quelcom>> kept;
    kept.reserve(index_.size());
    for (Ref<Quelcom>& r : slots_)
        if (r) {
            // Each key is already listed, so only its position changes.
            index_.set(r.get(), kept.size());
            kept.push_back(std::move(r));
        }
    slots_ = std::move(kept);
    head_ = 0;
}

size_t OrderedNodeList::indexOf(const Quelcom* node) {
    const size_t at = index_.find(node);
    if (at == Positions::kAbsent) return npos;
    if (!counting_) {
        counts_.build(slots_.size(), [this](size_t i) { return static_cast<bool>(slots_[i]); });
        counting_ = true;
    }
    // With slots A, gap, C, node C is in slot 2 but has one member before it, so the answer is 1.
    return counts_.before(at);
}

// Moving head_ past leading gaps is lasting, as nothing refills them: append adds at the end and
// insert compacts first.
Quelcom* OrderedNodeList::first() const {
    while (head_ < slots_.size() && !slots_[head_]) ++head_;
    return head_ < slots_.size() ? slots_[head_].get() : nullptr;
}

Quelcom* OrderedNodeList::at(size_t index) const {
    Quelcom* found = nullptr;
    size_t i = 0;
    forEach([&](Quelcom* n) {
        if (i++ == index) found = n;
    });
    return found;
}

// The copy can be walked while the list is edited, but its pointers hold no node alive.
std::vector<Quelcom*> OrderedNodeList::members() const {
    std::vector<Quelcom*> out;
    out.reserve(size());
    forEach([&](Quelcom* n) { out.push_back(n); });
    return out;
}

}  // namespace vx
