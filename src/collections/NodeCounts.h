#pragma once
// The counts of a large row's members, by node: a flat table by open addressing (linear probing,
// at most three quarters full), one 16-byte entry per member. A row of a document's root holds
// every node, and a node-based hash map spent about 48 bytes on each.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vx {

class Quelcom;

template <class Value>
class NodeCounts {
public:
    // The entry of `node`, or none.
    const Value* find(const Quelcom* node) const noexcept {
        if (!node) return hasNone_ ? &none_ : nullptr;
        if (slots_.empty()) return nullptr;
        for (size_t i = home(node);; i = (i + 1) & mask()) {
            const Slot& s = slots_[i];
            if (s.key == node) return &s.value;
            if (!s.key) return nullptr;
        }
    }
    Value* find(const Quelcom* node) noexcept {
        return const_cast<Value*>(static_cast<const NodeCounts*>(this)->find(node));
    }
    // The entry of `node`, made (default) when absent.
    Value& operator[](const Quelcom* node) {
        if (!node) {
            if (!hasNone_) none_ = Value{};
            hasNone_ = true;
            return none_;
        }
        if ((used_ + 1) * 4 > slots_.size() * 3) grow();
        size_t i = home(node);
        for (; slots_[i].key; i = (i + 1) & mask())
            if (slots_[i].key == node) return slots_[i].value;
        slots_[i].key = node;
        slots_[i].value = Value{};
        ++used_;
        return slots_[i].value;
    }
    void erase(const Quelcom* node) noexcept {
        if (!node) {
            hasNone_ = false;
            return;
        }
        if (slots_.empty()) return;
        size_t i = home(node);
        for (;; i = (i + 1) & mask()) {
            if (!slots_[i].key) return;
            if (slots_[i].key == node) break;
        }
        // Backward shift: entries after the hole that may sit in it move up, so that no probe
        // meets an empty slot before its key.
        for (size_t j = (i + 1) & mask();; j = (j + 1) & mask()) {
            if (!slots_[j].key) break;
            const size_t h = home(slots_[j].key);
            // j's entry may fill the hole at i when its home is not within (i, j] cyclically.
            if (((j - h) & mask()) >= ((j - i) & mask())) {
                slots_[i] = slots_[j];
                i = j;
            }
        }
        slots_[i] = Slot{};
        --used_;
    }
    // Room for `n` members without growing.
    void reserve(size_t n) {
        size_t cap = 16;
        while (cap * 3 < n * 4) cap <<= 1;
        if (cap > slots_.size()) rehash(cap);
    }
    void clear() noexcept {
        slots_.clear();
        slots_.shrink_to_fit();
        used_ = 0;
        hasNone_ = false;
    }
    size_t size() const noexcept { return used_ + (hasNone_ ? 1 : 0); }

private:
    struct Slot {
        const Quelcom* key = nullptr;
        Value value{};
    };
    size_t mask() const noexcept { return slots_.size() - 1; }
    size_t home(const Quelcom* node) const noexcept {
        // Fibonacci hashing of the address (blocks are 16-byte aligned: the low bits say nothing).
        const uint64_t h = (reinterpret_cast<uintptr_t>(node) >> 4) * 0x9E3779B97F4A7C15ull;
        return static_cast<size_t>(h >> 32) & mask();
    }
    void grow() { rehash(slots_.empty() ? 16 : slots_.size() * 2); }
    void rehash(size_t cap) {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(cap, Slot{});
        for (const Slot& s : old)
            if (s.key) {
                size_t i = home(s.key);
                while (slots_[i].key) i = (i + 1) & mask();
                slots_[i] = s;
            }
    }

    std::vector<Slot> slots_;  // a power of two long
    size_t used_ = 0;
    Value none_{};
    bool hasNone_ = false;
};

}  // namespace vx
