#pragma once
// The storage of dictionaries, sets and counted sets: entries in insertion order (so iteration and
// archives are reproducible), found by the keys' hash and isEqual. Small maps are searched
// linearly over cached hashes; a hash index is built once a map grows past a few entries.
#include <cstddef>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/Object.h"

namespace vx {

template <class V>
class OrderedObjectMap {
public:
    struct Entry {
        Ref<Object> key;
        V value;
        size_t hash = 0;  // the key's, taken at insertion: one block per map, and compared first
    };
    static constexpr size_t npos = static_cast<size_t>(-1);

    OrderedObjectMap() = default;
    OrderedObjectMap(const OrderedObjectMap& other) : entries_(other.entries_) {
        if (other.index_) index_ = std::make_unique<Index>(*other.index_);
    }
    OrderedObjectMap& operator=(const OrderedObjectMap& other) {
        if (this != &other) {
            entries_ = other.entries_;
            index_ = other.index_ ? std::make_unique<Index>(*other.index_) : nullptr;
        }
        return *this;
    }
    OrderedObjectMap(OrderedObjectMap&&) noexcept = default;
    OrderedObjectMap& operator=(OrderedObjectMap&&) noexcept = default;

    size_t size() const noexcept { return entries_.size(); }
    bool empty() const noexcept { return entries_.empty(); }
    const std::vector<Entry>& entries() const noexcept { return entries_; }
    const Entry& operator[](size_t i) const { return entries_[i]; }
    V& valueAt(size_t i) { return entries_[i].value; }

    // Position of the entry whose key has hash `h` and satisfies `same(key)`, or npos.
    template <class Same>
    size_t find(size_t h, Same&& same) const {
        if (!index_) {
            for (size_t i = 0; i < entries_.size(); ++i)
                if (entries_[i].hash == h && same(*entries_[i].key)) return i;
            return npos;
        }
        auto [lo, hi] = index_->equal_range(h);
        size_t best = npos;
        for (auto it = lo; it != hi; ++it)
            if (it->second < best && same(*entries_[it->second].key)) best = it->second;
        return best;
    }
    size_t find(const Object& key) const { return find(key, key.hash()); }
    // The same with the key's hash already taken (a find followed by an append hashes once).
    size_t find(const Object& key, size_t h) const {
        return find(h, [&](const Object& k) { return &k == &key || k.isEqual(key); });
    }

    // Room for `n` entries; the caller bounds `n` by what it can actually hold (never a bare count
    // read from a file).
    void reserve(size_t n) { entries_.reserve(n); }

    // Appends an entry; the caller has made sure that no equal key is present.
    void append(Ref<Object> key, V value) {
        const size_t h = key->hash();
        append(std::move(key), std::move(value), h);
    }
    // The same with the key's hash already taken.
    void append(Ref<Object> key, V value, size_t h) {
        entries_.push_back(Entry{std::move(key), std::move(value), h});
        if (index_) index_->emplace(h, entries_.size() - 1);
        else if (entries_.size() > kLinearLimit) rebuildIndex();
    }

    void erase(size_t pos) {
        entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(pos));
        index_.reset();
        if (entries_.size() > kLinearLimit) rebuildIndex();
    }

    void clear() noexcept {
        entries_.clear();
        index_.reset();
    }

private:
    static constexpr size_t kLinearLimit = 8;

    using Index = std::unordered_multimap<size_t, size_t>;  // hash -> position

    void rebuildIndex() {
        index_ = std::make_unique<Index>();
        index_->reserve(entries_.size());
        for (size_t i = 0; i < entries_.size(); ++i) index_->emplace(entries_[i].hash, i);
    }

    std::vector<Entry> entries_;
    // Only for larger maps: most maps (a node's properties, a couple's table) have a few entries,
    // and an empty index would take more room than they do.
    std::unique_ptr<Index> index_;
};

}  // namespace vx
