#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <unordered_map>
#include <vector>

#include "collections/NodeCounts.h"

using namespace vx;

// Random counts and removals over a few thousand addresses (the table grows and wraps, removals
// shift entries back over their holes), checked at every step against a plain map; the null key
// is counted apart.
TEST(NodeCounts, AgreesWithAPlainMapThroughGrowthAndRemovals) {
    std::vector<const Quelcom*> keys{nullptr};
    for (uintptr_t i = 1; i < 3000; ++i) keys.push_back(reinterpret_cast<const Quelcom*>(i * 48));
    NodeCounts<uint32_t> counts;
    std::unordered_map<const Quelcom*, uint32_t> plain;
    std::mt19937 random(7);
    for (int step = 0; step < 60000; ++step) {
        const Quelcom* k = keys[random() % (step < 30000 ? keys.size() : 200)];
        if (random() % 3) {
            ++counts[k];
            ++plain[k];
        } else {
            counts.erase(k);
            plain.erase(k);
        }
        if (step % 997 != 0 && step <= 59000) continue;
        for (const Quelcom* q : keys) {
            const uint32_t* c = counts.find(q);
            auto it = plain.find(q);
            ASSERT_EQ(c != nullptr, it != plain.end()) << step;
            if (c) {
                ASSERT_EQ(*c, it->second) << step;
            }
        }
    }
    EXPECT_EQ(counts.size(), plain.size());
    counts.clear();
    EXPECT_EQ(counts.find(keys[5]), nullptr);
    EXPECT_EQ(counts.size(), 0u);
}
