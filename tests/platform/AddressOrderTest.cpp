// Sorting pointers by address to within 256 bytes: every pointer kept once, none ahead of one
// more than 256 bytes below it, and those within the same 256 bytes in the order given; and how
// far apart they lie.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "platform/AddressOrder.h"

namespace vx {
namespace {

struct Block {};  // never read: the sort looks at addresses only

Block* at(std::uintptr_t address) { return reinterpret_cast<Block*>(address); }
std::uintptr_t address(const Block* p) { return reinterpret_cast<std::uintptr_t>(p); }

TEST(AddressOrder, SortsToWithinTheSkippedBytesKeepingTheOrderInside) {
    struct Case {
        const char* name;
        size_t count;
        std::uintptr_t base, spread, step;  // addresses base + step * k, k random below spread / step
    };
    const Case cases[] = {
        {"fewer than the radix needs", 40, 0x7f0000000000, 1 << 20, 16},
        {"one pass of a few lines", 3000, 0x7f0000000000, 1 << 12, 16},
        {"one pass, blocks of 144 bytes", 5000, 0x7f0000001230, 144 << 12, 144},
        {"several passes over 120 MB", 20000, 0x7f0000000000, 120 << 20, 16},
        {"the whole address space", 5000, 0x1000, std::uintptr_t(1) << 47, 4096},
        {"every pointer the same", 1000, 0x7f0000000040, 16, 16},
    };
    std::mt19937_64 random(7);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Block*> items;
        for (size_t i = 0; i < c.count; ++i) items.push_back(at(c.base + c.step * (random() % (c.spread / c.step))));
        if (c.count > 100) items[c.count / 2] = nullptr;  // a list may hold none
        std::vector<Block*> sorted = items;
        sortByAddress(sorted);

        std::vector<Block*> a = items, b = sorted;
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        ASSERT_EQ(a, b) << "not the same pointers";
        EXPECT_EQ(addressSpread(items), address(a.back()) - address(a.front()));
        // What sortByAddress promises, worked out on its own: stable by the 256 bytes counted from
        // the lowest address (exact below 64 pointers).
        const std::uintptr_t low = address(a.front());
        std::vector<Block*> expected = items;
        if (c.count < 64)
            std::sort(expected.begin(), expected.end());
        else
            std::stable_sort(expected.begin(), expected.end(),
                             [&](Block* x, Block* y) { return (address(x) - low) >> 8 < (address(y) - low) >> 8; });
        EXPECT_EQ(sorted, expected);
    }
}

}  // namespace
}  // namespace vx
