// The document's node lists against a plain list doing the same appends, insertions and removals:
// the index that finds members moves entries back when one leaves, so removals in any order, with
// the list growing and compacting meanwhile, must leave every member found and every other not,
// each at its position.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/OrderedNodeList.h"
#include "core/Quelcom.h"

using namespace vx;

TEST(OrderedNodeList, FollowsAPlainListThroughAppendsInsertionsAndRemovals) {
    std::vector<Ref<Quelcom>> pool;
    for (int i = 0; i < 3000; ++i) pool.push_back(make<Quelcom>());
    OrderedNodeList list;
    std::vector<Quelcom*> model;
    uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (int step = 0; step < 20000; ++step) {
        Quelcom* n = pool[next() % pool.size()].get();
        const bool listed = std::find(model.begin(), model.end(), n) != model.end();
        switch (next() % 4) {
            case 0:
            case 1:
                EXPECT_EQ(list.append(n), !listed);
                if (!listed) model.push_back(n);
                break;
            case 2: {
                const size_t at = model.empty() ? 0 : next() % (model.size() + 1);
                EXPECT_EQ(list.insert(n, at), !listed);
                if (!listed) model.insert(model.begin() + static_cast<std::ptrdiff_t>(std::min(at, model.size())), n);
                break;
            }
            default:
                EXPECT_EQ(list.remove(n), listed);
                if (listed) model.erase(std::find(model.begin(), model.end(), n));
                break;
        }
        ASSERT_EQ(list.size(), model.size()) << "step " << step;
        // Positions asked now and then: the counts kept from the first call follow every edit.
        if (step % 5 == 0) {
            const Quelcom* q = pool[next() % pool.size()].get();
            const auto it = std::find(model.begin(), model.end(), q);
            ASSERT_EQ(list.indexOf(q), it == model.end() ? OrderedNodeList::npos : size_t(it - model.begin()))
                << "step " << step;
        }
    }
    EXPECT_EQ(list.members(), model);
    for (const Ref<Quelcom>& n : pool) {
        const auto it = std::find(model.begin(), model.end(), n.get());
        ASSERT_EQ(list.contains(n.get()), it != model.end());
        EXPECT_EQ(list.indexOf(n.get()), it == model.end() ? OrderedNodeList::npos : size_t(it - model.begin()));
    }
    list.clear();
    EXPECT_FALSE(list.contains(pool.front().get()));
    EXPECT_TRUE(list.append(pool.front().get()));
}
