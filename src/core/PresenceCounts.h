#pragma once
// Prefix counts of the slots of a list that still hold an entry (a Fenwick tree), for lists that
// leave a hole where an entry goes: how many entries stand before a slot, and which slot holds the
// k-th entry, each in a logarithm of the number of slots.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vx {

class PresenceCounts {
public:
    void clear() noexcept { tree_.clear(); }

    // n slots, slot i holding an entry when present(i).
    template <class Present>
    void build(size_t n, Present&& present) {
        tree_.assign(n, 0);
        for (size_t i = 0; i < n; ++i) {
            tree_[i] += present(i) ? 1 : 0;
            if (const size_t up = i | (i + 1); up < n) tree_[up] += tree_[i];
        }
    }
    // One more slot at the end.
    void append(bool present) {
        const size_t n = tree_.size(), k = n + 1, low = k & (0 - k);
        tree_.push_back(static_cast<uint32_t>((present ? 1 : 0) + before(n) - before(k - low)));
    }
    // The entry of a slot that held one goes.
    void remove(size_t slot) noexcept {
        for (size_t i = slot + 1; i <= tree_.size(); i += i & (0 - i)) --tree_[i - 1];
    }
    // Entries in the slots before `slot`.
    size_t before(size_t slot) const noexcept {
        size_t sum = 0;
        for (size_t i = slot; i > 0; i -= i & (0 - i)) sum += tree_[i - 1];
        return sum;
    }
    // The slot of the entry at `index` (below the number of entries).
    size_t slotOf(size_t index) const noexcept {
        const size_t n = tree_.size();
        size_t slot = 0, rest = index + 1;
        for (size_t step = std::bit_floor(n); step > 0; step >>= 1) {
            if (slot + step <= n && tree_[slot + step - 1] < rest) {
                slot += step;
                rest -= tree_[slot - 1];
            }
        }
        return slot;
    }

private:
    std::vector<uint32_t> tree_;
};

}  // namespace vx
