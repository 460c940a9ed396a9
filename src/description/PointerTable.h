#pragma once
// A table from nodes (any pointers) to small values, for walks over every node of a large
// document: one flat array probed in place, with no allocation per node (see TextTable.h).
#include <cstdint>
#include <utility>
#include <vector>

namespace vx::description {

template <class Key, class Value>
class PointerTable {
public:
    size_t size() const noexcept { return used_; }

    void reserve(size_t count) {
        size_t want = 16;
        while (want / 2 < count) want *= 2;
        if (want > slots_.size()) rehash(want);
    }

    // The value kept for `key`, and true when it was new (then `value` is kept).
    std::pair<Value*, bool> emplace(const Key* key, Value value) {
        if ((used_ + 1) * 2 > slots_.size()) rehash(slots_.empty() ? 16 : slots_.size() * 2);
        Slot& s = probe(key);
        if (s.key) return {&s.value, false};
        s = Slot{key, std::move(value)};
        ++used_;
        return {&s.value, true};
    }

    Value* find(const Key* key) {
        if (slots_.empty()) return nullptr;
        Slot& s = probe(key);
        return s.key ? &s.value : nullptr;
    }
    const Value* find(const Key* key) const { return const_cast<PointerTable*>(this)->find(key); }
    bool contains(const Key* key) const { return find(key) != nullptr; }

    // Calls fn(key, value) for every entry, in no particular order.
    template <class Fn>
    void forEach(Fn&& fn) const {
        for (const Slot& s : slots_)
            if (s.key) fn(s.key, s.value);
    }

private:
    struct Slot {
        const Key* key = nullptr;
        Value value{};
    };

    Slot& probe(const Key* key) {
        const size_t mask = slots_.size() - 1;
        // Objects lie apart by at least 16 bytes; the multiplication spreads the rest.
        const uint64_t h = (reinterpret_cast<uintptr_t>(key) >> 4) * 0x9E3779B97F4A7C15ull;
        for (size_t i = (h >> 20) & mask;; i = (i + 1) & mask)
            if (!slots_[i].key || slots_[i].key == key) return slots_[i];
    }

    void rehash(size_t count) {
        std::vector<Slot> old = std::move(slots_);
        slots_.clear();
        slots_.resize(count);
        for (Slot& s : old)
            if (s.key) probe(s.key) = std::move(s);
    }

    std::vector<Slot> slots_;
    size_t used_ = 0;
};

}  // namespace vx::description
