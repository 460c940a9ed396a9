#include "collections/NodeRow.h"

#include <algorithm>
#include <utility>

#include "core/Quelcom.h"

namespace vx {

namespace {

// The gap at the front is left alone below this size.
constexpr size_t kSmallGap = 32;

}  // namespace

bool NodeRow::equal(const NodeRow& a, Storage::const_iterator first, Storage::const_iterator last) {
    return std::equal(a.begin(), a.end(), first, last,
                      [](const Ref<Quelcom>& x, const Ref<Quelcom>& y) { return x.get() == y.get(); });
}

bool NodeRow::contains(const Quelcom* node) const noexcept {
    if (built_) return counts_.count(node) != 0;
    return indexOf(node) != npos;
}

size_t NodeRow::soleIndexOf(const Quelcom* node, bool& more) const noexcept {
    more = true;
    if (!built_) return npos;
    auto it = counts_.find(node);
    if (it == counts_.end()) {
        more = false;
        return npos;
    }
    if (it->second != 1) return npos;
    more = false;
    const size_t n = size();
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
    for (size_t i = 0; i < size(); ++i)
        if ((*this)[i].get() == node) return i;
    return npos;
}

size_t NodeRow::lastIndexOf(const Quelcom* node, size_t before) const noexcept {
    before = std::min(before, size());
    bool more = false;
    const size_t sole = soleIndexOf(node, more);
    if (!more) return sole < before ? sole : npos;
    for (size_t i = before; i-- > 0;)
        if ((*this)[i].get() == node) return i;
    return npos;
}

void NodeRow::counted(const Quelcom* node) {
    if (built_) ++counts_[node];
}

void NodeRow::uncounted(const Quelcom* node) {
    if (!built_) return;
    auto it = counts_.find(node);
    if (it != counts_.end() && --it->second == 0) counts_.erase(it);
}

void NodeRow::buildIndexIfDue() {
    if (!indexed_ || built_ || size() < kIndexFrom) return;
    counts_.reserve(size() * 2);
    for (const Ref<Quelcom>& n : *this) ++counts_[n.get()];
    built_ = true;
}

void NodeRow::squeezeGap() {
    slots_.erase(slots_.begin(), slots_.begin() + static_cast<std::ptrdiff_t>(head_));
    head_ = 0;
}

void NodeRow::push_back(Ref<Quelcom> node) {
    const Quelcom* n = node.get();
    slots_.push_back(std::move(node));
    counted(n);
    buildIndexIfDue();
}

void NodeRow::insert(size_t index, Ref<Quelcom> node) {
    if (index >= size()) {
        push_back(std::move(node));
        return;
    }
    const Quelcom* n = node.get();
    auto first = slots_.begin() + static_cast<std::ptrdiff_t>(head_);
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
    // Let go of only once the row is in order again.
    Ref<Quelcom> gone = std::move(slots_[head_ + index]);
    auto first = slots_.begin() + static_cast<std::ptrdiff_t>(head_);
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
        squeezeGap();
    }
}

void NodeRow::pop_back() {
    Ref<Quelcom> gone = std::move(slots_.back());
    slots_.pop_back();
    uncounted(gone.get());
    if (empty()) {
        slots_.clear();
        head_ = 0;
    }
}

void NodeRow::replace(size_t index, Ref<Quelcom> node) {
    const Quelcom* n = node.get();
    Ref<Quelcom> gone = std::exchange(slots_[head_ + index], std::move(node));
    uncounted(gone.get());
    counted(n);
}

void NodeRow::clear() noexcept {
    // The entries go after the row is empty: a node let go of may look at the row.
    Storage old = std::move(slots_);
    slots_.clear();
    head_ = 0;
    counts_.clear();
    built_ = false;
}

void NodeRow::assign(Storage list) {
    Storage old = std::move(slots_);
    slots_ = std::move(list);
    head_ = 0;
    counts_.clear();
    built_ = false;
    buildIndexIfDue();
}

NodeRow::Storage NodeRow::take() {
    if (head_ > 0) squeezeGap();
    Storage out = std::move(slots_);
    clear();
    return out;
}

}  // namespace vx
