#pragma once
// Puts pointers in increasing order of address, to within a few lines (pointers into the same
// 256 bytes keep the order they had). Freeing a large structure in that order leaves the freed
// blocks in the pools' lists in that order, so the next structure made from them is written
// front to back rather than all over memory; which of two neighbouring blocks goes first does not
// matter for that. A radix sort on the address bits that differ, a pass per 12 bits of spread at
// most, against a comparison sort's log n branches per pointer that mispredict half the time.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vx {

// How far apart the lowest and highest of the pointers lie, in bytes.
template <class P>
std::uintptr_t addressSpread(const std::vector<P*>& items) noexcept {
    if (items.empty()) return 0;
    auto [low, high] = std::minmax_element(items.begin(), items.end());
    return reinterpret_cast<std::uintptr_t>(*high) - reinterpret_cast<std::uintptr_t>(*low);
}

template <class P>
void sortByAddress(std::vector<P*>& items) {
    const size_t n = items.size();
    if (n < 64) {
        std::sort(items.begin(), items.end());
        return;
    }
    auto address = [](P* p) { return reinterpret_cast<std::uintptr_t>(p); };
    std::uintptr_t low = address(items[0]), high = low;
    for (P* p : items) low = std::min(low, address(p)), high = std::max(high, address(p));
    constexpr unsigned kSkippedBits = 8, kMostDigitBits = 12;
    unsigned bits = 0;
    while (bits < 64 - kSkippedBits && ((high - low) >> (kSkippedBits + bits)) != 0) ++bits;
    if (bits == 0) return;
    const unsigned passes = (bits + kMostDigitBits - 1) / kMostDigitBits;
    const unsigned digitBits = (bits + passes - 1) / passes;
    const std::uintptr_t mask = (std::uintptr_t(1) << digitBits) - 1;
    std::vector<P*> other(n);
    std::vector<uint32_t> start(size_t(1) << digitBits);
    for (unsigned pass = 0, shift = kSkippedBits; pass < passes; ++pass, shift += digitBits) {
        std::fill(start.begin(), start.end(), 0);
        for (P* p : items) ++start[((address(p) - low) >> shift) & mask];
        uint32_t at = 0;
        for (uint32_t& s : start) {
            const uint32_t count = s;
            s = at;
            at += count;
        }
        for (P* p : items) other[start[((address(p) - low) >> shift) & mask]++] = p;
        items.swap(other);
    }
}

}  // namespace vx
