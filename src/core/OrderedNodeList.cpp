#include "core/OrderedNodeList.h"

#include "core/Quelcom.h"

namespace vx {

bool OrderedNodeList::append(Quelcom* node) {
    if (!node || contains(node)) return false;
    index_.emplace(node, slots_.size());
    slots_.emplace_back(node);
    return true;
}

bool OrderedNodeList::insert(Quelcom* node, size_t index) {
    if (!node || contains(node)) return false;
    if (index >= size()) return append(node);
    compact();
    slots_.insert(slots_.begin() + static_cast<std::ptrdiff_t>(index), Ref<Quelcom>(node));
    for (size_t i = index; i < slots_.size(); ++i) index_[slots_[i].get()] = i;
    return true;
}

Ref<Quelcom> OrderedNodeList::take(const Quelcom* node) {
    auto it = index_.find(node);
    if (it == index_.end()) return nullptr;
    Ref<Quelcom> held = std::move(slots_[it->second]);
    index_.erase(it);
    const size_t gaps = slots_.size() - index_.size();
    if (gaps > 64 && gaps > index_.size()) compact();
    return held;
}

void OrderedNodeList::clear() {
    slots_.clear();
    index_.clear();
    head_ = 0;
}

void OrderedNodeList::compact() {
    if (slots_.size() == index_.size()) {
        head_ = 0;
        return;
    }
    std::vector<Ref<Quelcom>> kept;
    kept.reserve(index_.size());
    for (Ref<Quelcom>& r : slots_)
        if (r) {
            index_[r.get()] = kept.size();
            kept.push_back(std::move(r));
        }
    slots_ = std::move(kept);
    head_ = 0;
}

size_t OrderedNodeList::indexOf(const Quelcom* node) const {
    auto it = index_.find(node);
    if (it == index_.end()) return npos;
    size_t live = 0;
    for (size_t i = 0; i < it->second; ++i)
        if (slots_[i]) ++live;
    return live;
}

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

std::vector<Quelcom*> OrderedNodeList::members() const {
    std::vector<Quelcom*> out;
    out.reserve(size());
    forEach([&](Quelcom* n) { out.push_back(n); });
    return out;
}

}  // namespace vx
