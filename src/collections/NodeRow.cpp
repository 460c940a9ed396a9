/*
 * Keeps an ordered row of node references that may repeat, with cheap removal at the front and in
 * batches. Entries live in one vector, behind either a gap of emptied slots at the front or,
 * during a removal batch, holes spread among them; the two never coexist. Once the row is large
 * enough, a table counts each node's occurrences and answers most searches. Every edit must keep
 * that table in step, and edits other than erase close the holes first. Nodes taken out are
 * released only after the row is consistent, since their release may look at it.
 */
#include "collections/NodeRow.h"

#include <algorithm>
#include <utility>

#include "core/Quelcom.h"

namespace vx {

namespace {

// The gap at the front is left alone below this size.
constexpr size_t kSmallGap = 32;

}  // namespace

NodeRow::~NodeRow() = default;

NodeRow::NodeRow(const NodeRow& other)
    : slots_(other.whole().slots_), head_(other.head_), indexed_(other.indexed_), built_(other.built_),
      counts_(other.counts_) {}

NodeRow::NodeRow(NodeRow&& other) noexcept : indexed_(other.indexed_) { *this = std::move(other); }

NodeRow& NodeRow::operator=(const NodeRow& other) {
    // The copy is completed before anything here changes, so a failed allocation leaves this row
    // as it was.
    if (this != &other) *this = NodeRow(other);
    return *this;
}

NodeRow& NodeRow::operator=(NodeRow&& other) noexcept {
    if (this == &other) return *this;
    holes_.reset();
    other.closeHoles();
    // The former entries stay here until the return, when the row already has its new state.
    Storage old = std::exchange(slots_, std::move(other.slots_));
    head_ = std::exchange(other.head_, 0);
    indexed_ = other.indexed_;
    built_ = std::exchange(other.built_, false);
    counts_ = std::move(other.counts_);
    other.slots_.clear();
    other.counts_.clear();
    return *this;
}

bool NodeRow::equal(const NodeRow& a, Storage::const_iterator first, Storage::const_iterator last) {
    return std::equal(a.begin(), a.end(), first, last,
                      [](const Ref<Quelcom>& x, const Ref<Quelcom>& y) { return x.get() == y.get(); });
}

bool NodeRow::contains(const Quelcom* node) const noexcept {
    if (built_) return counts_.find(node) != nullptr;
    return indexOf(node) != npos;
}

// Answers with as little walking as it can. When `more` comes back false the returned index, or
// npos, is final; when it is true the table could not decide and the caller has to scan.
size_t NodeRow::soleIndexOf(const Quelcom* node, bool& more) const noexcept {
    more = true;
    if (!built_) return npos;
    const Count* it = counts_.find(node);
    if (!it) {
        more = false;
        return npos;
    }
    if (it->count != 1) return npos;
    more = false;
    if (holes_) {
        // The index is the number of entries still present before the slot: slot 5 with holes at 1
        // and 3 is index 3.
        if (it->slot != kNoSlot) return holes_->counts.before(it->slot);
        whole();  // it stands once since a duplicate went: walked for below
    }
    const size_t n = size();
    // Walks from both ends at once, so a node near either end is found quickly. For five entries
    // it tries 0 and 4, 1 and 3, then 2. A count of one means the row is not empty, so n - 1
    // cannot wrap.
    for (size_t k = 0; k <= (n - 1) / 2; ++k) {
        if ((*this)[k].get() == node) return k;
        if ((*this)[n - 1 - k].get() == node) return n - 1 - k;
    }
    return npos;
}

size_t NodeRow::indexOf(const Quelcom* node) const noexcept {
    bool more = false;
    const size_t sole = soleIndexOf(node, more);
    if (!more) return sole;
    whole();
    for (size_t i = 0; i < size(); ++i)
        if ((*this)[i].get() == node) return i;
    return npos;
}

size_t NodeRow::lastIndexOf(const Quelcom* node, size_t before) const noexcept {
    // `before` is exclusive and cut to the size, so a larger value searches the whole row.
    before = std::min(before, size());
    bool more = false;
    const size_t sole = soleIndexOf(node, more);
    if (!more) return sole < before ? sole : npos;
    whole();
    for (size_t i = before; i-- > 0;)
        if ((*this)[i].get() == node) return i;
    return npos;
}

void NodeRow::counted(const Quelcom* node) {
    if (built_) ++counts_[node].count;
}

void NodeRow::uncounted(const Quelcom* node) {
    if (!built_) return;
    Count* it = counts_.find(node);
    // The entry has to go at zero, because contains() takes its mere presence as membership.
    if (it && --it->count == 0) counts_.erase(node);
}

void NodeRow::buildIndexIfDue() {
    // Built once the row reaches kIndexFrom and kept when it shrinks again; clear and assign drop
    // it.
    if (!indexed_ || built_ || size() < kIndexFrom) return;
    counts_.reserve(size());
    for (const Ref<Quelcom>& n : *this) ++counts_[n.get()].count;
    built_ = true;
}

void NodeRow::squeezeGap() {
    slots_.erase(slots_.begin(), slots_.begin() + static_cast<std::ptrdiff_t>(head_));
    head_ = 0;
}

void NodeRow::makeHoles() {
    // Holes are numbered by slot, so the front gap goes first to make slot and index agree at the
    // start.
    if (head_ > 0) squeezeGap();
    auto holes = std::make_unique<Holes>(*this);
    const size_t n = slots_.size();
    holes->present.assign(n, 1);
    holes->counts.build(n, [](size_t) { return true; });
    for (size_t slot = 0; slot < n; ++slot) {
        Count& c = *counts_.find(slots_[slot].get());
        // Needs the count table, which erase checks. Only a node standing once gets a slot; for
        // repeated ones no single slot would be right.
        c.slot = c.count == 1 ? static_cast<uint32_t>(slot) : kNoSlot;
    }
    RemovalBatch::join(*holes);
    holes_ = std::move(holes);
}

void NodeRow::eraseLeavingHole(size_t index) {
    Holes& h = *holes_;
    const size_t slot = h.counts.slotOf(index);
    // Keeps the node alive while the marks and the count table, which still uses its address, are
    // updated.
    Ref<Quelcom> gone = std::move(slots_[slot]);
    h.present[slot] = 0;
    h.counts.remove(slot);
    ++h.count;
    uncounted(gone.get());
    if (empty()) {
        holes_.reset();
        slots_.clear();
    }
}

void NodeRow::closeHoles() noexcept {
    if (!holes_) return;
    // Packs the remaining entries in order: marks 1, 0, 1, 1 move slot 2 to 1 and slot 3 to 2, and
    // three stay. Slots noted in the count table go stale, but they are read only while there are
    // holes and makeHoles writes them anew.
    const std::vector<uint8_t>& present = holes_->present;
    size_t kept = 0;
    for (size_t slot = 0; slot < slots_.size(); ++slot) {
        if (!present[slot]) continue;
        if (kept != slot) slots_[kept] = std::move(slots_[slot]);
        ++kept;
    }
    slots_.resize(kept);  // what lies past is holes and moved entries: all empty
    holes_.reset();  // leaves the batch (this may be the batch settling it)
}

void NodeRow::push_back(Ref<Quelcom> node) {
    closeHoles();
    const Quelcom* n = node.get();
    slots_.push_back(std::move(node));
    counted(n);
    buildIndexIfDue();
}

void NodeRow::insert(size_t index, Ref<Quelcom> node) {
    closeHoles();
    if (index >= size()) {
        push_back(std::move(node));
        return;
    }
    const Quelcom* n = node.get();
    auto first = slots_.begin() + static_cast<std::ptrdiff_t>(head_);
    // Shifts the shorter side when there is a gap to use. With head_ 2 and index 1, the entry in
    // slot 2 moves to slot 1, head_ becomes 1 and the node goes into slot 2.
    if (head_ > 0 && index < size() / 2) {
        // The entries before the index move one step into the gap.
        std::move(first, first + static_cast<std::ptrdiff_t>(index), first - 1);
        --head_;
        slots_[head_ + index] = std::move(node);
    } else {
        slots_.insert(first + static_cast<std::ptrdiff_t>(index), std::move(node));
    }
    counted(n);
    buildIndexIfDue();
}

void NodeRow::erase(size_t index) {
    // The index must be below size(), or the subtraction wraps. Holes pay off only far from both
    // ends; nearer, few entries have to move.
    if (!holes_ && built_ && std::min(index, size() - 1 - index) >= kHoleFrom && RemovalBatch::active()) makeHoles();
    if (holes_) {
        eraseLeavingHole(index);
        return;
    }
    // Let go of only once the row is in order again.
    Ref<Quelcom> gone = std::move(slots_[head_ + index]);
    auto first = slots_.begin() + static_cast<std::ptrdiff_t>(head_);
    // For index 2 of ten entries, two move back one slot and the seven behind stay put. The
    // overlapping ranges require moving backward.
    if (index < size() / 2) {
        // The entries before the index move one step towards the back; the front moves on.
        std::move_backward(first, first + static_cast<std::ptrdiff_t>(index), first + static_cast<std::ptrdiff_t>(index) + 1);
        ++head_;
    } else {
        slots_.erase(first + static_cast<std::ptrdiff_t>(index));
    }
    uncounted(gone.get());
    if (empty()) {
        slots_.clear();
        head_ = 0;
    } else if (head_ > kSmallGap && head_ > size()) {
        // Each front removal widens the gap by one, so by now more removals have gone by than
        // entries have to move, which keeps the average cost small.
        squeezeGap();
    }
}

void NodeRow::pop_back() {
    closeHoles();
    Ref<Quelcom> gone = std::move(slots_.back());
    slots_.pop_back();
    uncounted(gone.get());
    if (empty()) {
        slots_.clear();
        head_ = 0;
    }
}

void NodeRow::replace(size_t index, Ref<Quelcom> node) {
    closeHoles();
    const Quelcom* n = node.get();
    Ref<Quelcom> gone = std::exchange(slots_[head_ + index], std::move(node));
    // Uncounting first also works when the node replaces itself: its count drops to zero and is
    // made again.
    uncounted(gone.get());
    counted(n);
}

void NodeRow::clear() noexcept {
    // The entries go after the row is empty: a node let go of may look at the row.
    holes_.reset();
    Storage old = std::move(slots_);
    slots_.clear();
    head_ = 0;
    counts_.clear();
    built_ = false;
}

void NodeRow::assign(Storage list) {
    holes_.reset();
    Storage old = std::move(slots_);
    slots_ = std::move(list);
    head_ = 0;
    counts_.clear();
    built_ = false;
    buildIndexIfDue();
}

NodeRow::Storage NodeRow::take() {
    closeHoles();
    // The caller gets a plain vector, so its first element must be the row's first entry and not
    // an emptied slot.
    if (head_ > 0) squeezeGap();
    Storage out = std::move(slots_);
    clear();
    return out;
}

}  // namespace vx
