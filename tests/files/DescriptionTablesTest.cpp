// The flat tables the builder and the describer keep identifiers and nodes in: every key found
// again after the table has grown many times, a key given twice keeps its first value, and keys
// that only look alike (a prefix, the same bytes elsewhere) are told apart.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "description/PointerTable.h"
#include "description/TextTable.h"

using namespace vx::description;

namespace {

TEST(DescriptionTablesTest, TextsAreFoundByTheirBytesThroughGrowth) {
    std::deque<std::string> texts;  // the table points into them
    TextTable<int> table;
    for (int i = 0; i < 5000; ++i) {
        const std::string& t = texts.emplace_back("Step " + std::to_string(i / 7) + "." + std::to_string(i % 7));
        const auto [value, fresh] = table.emplace(t, i);
        ASSERT_TRUE(fresh) << t;
        EXPECT_EQ(*value, i);
    }
    EXPECT_EQ(table.size(), 5000u);
    for (int i = 0; i < 5000; ++i) {
        // Looked up through another copy of the same bytes.
        const std::string copy = texts[i];
        const int* found = table.find(copy);
        ASSERT_TRUE(found) << copy;
        EXPECT_EQ(*found, i);
    }
    const std::string again = "Step 3.4";
    const auto [kept, fresh] = table.emplace(again, -1);
    EXPECT_FALSE(fresh);
    EXPECT_EQ(*kept, 3 * 7 + 4);
    for (const char* absent : {"Step 3", "Step 3.", "Step 3.45", "step 3.4", "", "Step 714.2"})
        EXPECT_EQ(table.find(absent), nullptr) << absent;
    EXPECT_EQ(TextTable<int>().find("x"), nullptr);
}

TEST(DescriptionTablesTest, NodesAreFoundByTheirAddressThroughGrowth) {
    std::vector<long> nodes(5000);
    PointerTable<long, size_t> table;
    table.reserve(10);
    for (size_t i = 0; i < nodes.size(); i += 2) EXPECT_TRUE(table.emplace(&nodes[i], i).second);
    EXPECT_EQ(table.size(), nodes.size() / 2);
    for (size_t i = 0; i < nodes.size(); ++i) {
        const size_t* found = table.find(&nodes[i]);
        if (i % 2) {
            EXPECT_EQ(found, nullptr) << i;
        } else {
            ASSERT_TRUE(found) << i;
            EXPECT_EQ(*found, i);
        }
    }
    EXPECT_FALSE(table.emplace(&nodes[4], 99).second);
    EXPECT_EQ(*table.find(&nodes[4]), 4u);
    size_t seen = 0, sum = 0;
    table.forEach([&](const long* key, size_t value) {
        EXPECT_EQ(key, &nodes[value]);
        ++seen;
        sum += value;
    });
    EXPECT_EQ(seen, table.size());
    EXPECT_EQ(sum, (nodes.size() / 2) * (nodes.size() - 2) / 2);
}

}  // namespace
