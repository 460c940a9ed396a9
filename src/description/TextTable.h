#pragma once
// A table from texts to small values, for the identifiers of a large description or document: one
// flat array probed in place. A node-based map makes an allocation per text and follows a pointer
// (and hashes the text again) at each step of a look-up, which a million identifiers spread far
// beyond the caches. The texts are not copied: each must stay, unchanged, while the table is used.
#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

namespace vx::description {

template <class Value>
class TextTable {
public:
    size_t size() const noexcept { return used_; }

    void reserve(size_t count) {
        size_t want = 16;
        while (want / 2 < count) want *= 2;
        if (want > slots_.size()) rehash(want);
    }

    // The value kept for `key`, and true when it was new (then `value` is kept).
    std::pair<Value*, bool> emplace(std::string_view key, const Value& value) {
        if ((used_ + 1) * 2 > slots_.size()) rehash(slots_.empty() ? 16 : slots_.size() * 2);
        const uint64_t h = hashOf(key);
        Slot* s = probe(key, h);
        if (s->tag) return {&s->value, false};
        *s = Slot{key.data(), static_cast<uint32_t>(key.size()), tagOf(h), value};
        ++used_;
        return {&s->value, true};
    }

    const Value* find(std::string_view key) const {
        if (slots_.empty()) return nullptr;
        const Slot* s = const_cast<TextTable*>(this)->probe(key, hashOf(key));
        return s->tag ? &s->value : nullptr;
    }

private:
    struct Slot {
        const char* text = nullptr;
        uint32_t length = 0;
        uint32_t tag = 0;  // high bits of the hash, never 0 in a used slot
        Value value{};
    };

    static uint64_t hashOf(std::string_view key) noexcept { return std::hash<std::string_view>{}(key); }
    static uint32_t tagOf(uint64_t h) noexcept { return static_cast<uint32_t>(h >> 32) | 1u; }

    // The slot that holds `key`, or the free slot where it goes (the table is never full).
    Slot* probe(std::string_view key, uint64_t h) {
        const size_t mask = slots_.size() - 1;
        const uint32_t tag = tagOf(h);
        for (size_t i = h & mask;; i = (i + 1) & mask) {
            Slot& s = slots_[i];
            if (!s.tag) return &s;
            if (s.tag == tag && s.length == key.size() && std::string_view(s.text, s.length) == key) return &s;
        }
    }

    void rehash(size_t count) {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(count, Slot{});
        for (const Slot& s : old)
            if (s.tag) *probe(std::string_view(s.text, s.length), hashOf(std::string_view(s.text, s.length))) = s;
    }

    std::vector<Slot> slots_;
    size_t used_ = 0;
};

}  // namespace vx::description
