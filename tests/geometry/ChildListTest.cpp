// A child list against a plain vector: appends, reserves and moves of every kind (the coarsest
// child taken from the front and ranked near the back, as a refinement does, and the reverse),
// each child with its kept key, and every child let go of once when the list goes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "geometry/ChildList.h"

namespace vx {
namespace {

struct Item {
    static constexpr size_t kPartsPerChild = 0;
    void retain() { ++refs; }
    void release() { --refs; }
    float rankKey() const { return key; }
    void listJoined() { ++lists; }
    void listLeft() { --lists; }
    void giveUpParts(std::vector<Object*>&) {}
    int refs = 0, lists = 0;
    float key = 0;
};

TEST(ChildList, MovesKeepTheOrderAndTheKeysOfAPlainList) {
    std::mt19937 random(11);
    auto anyOf = [&](size_t n) { return size_t(random() % n); };
    std::vector<Item> items(400);
    for (size_t i = 0; i < items.size(); ++i) items[i].key = float(i);
    std::vector<Item*> model;
    {
        ChildList<Item> list;
        for (int step = 0; step < 20000; ++step) {
            const size_t n = model.size();
            const size_t what = anyOf(10);
            if (n < 2 || (what == 0 && n < items.size())) {
                Item* item = &items[n];
                list.append(Ref<Item>(item));
                model.push_back(item);
            } else if (what == 1) {
                list.reserve(n + anyOf(3 * n));
            } else {
                // Mostly a refinement's moves: front to near the back, back to near the back.
                size_t from = anyOf(n), to = anyOf(n);
                if (what < 5) from = 0, to = n - 1 - anyOf(std::min<size_t>(n, 8));
                else if (what < 7) from = n - 1, to = n - 1 - anyOf(std::min<size_t>(n, 8));
                else if (what < 8) from = n - 1 - anyOf(std::min<size_t>(n, 8)), to = anyOf(std::min<size_t>(n, 8));
                Item* moving = model[from];
                model.erase(model.begin() + ptrdiff_t(from));
                model.insert(model.begin() + ptrdiff_t(to), moving);
                list.move(from, to);
            }
            if (step % 7 == 0) {
                const size_t i = anyOf(model.size());
                model[i]->key = float(anyOf(1000));
                list.setKey(i, model[i]->key);
            }
            ASSERT_EQ(list.size(), model.size());
            ASSERT_TRUE(std::equal(list.begin(), list.end(), model.begin(), model.end())) << "step " << step;
            for (size_t i = 0; i < model.size(); ++i) {
                ASSERT_EQ(list[i], model[i]) << "step " << step;
                ASSERT_EQ(list.key(i), model[i]->key) << "step " << step << " at " << i;
            }
            ASSERT_EQ(list.back(), model.back());
        }
        ASSERT_EQ(model.size(), items.size());
        for (const Item& item : items) ASSERT_EQ(item.refs, 1);
    }
    for (const Item& item : items) {
        EXPECT_EQ(item.refs, 0);
        EXPECT_EQ(item.lists, 0);
    }
}

}  // namespace
}  // namespace vx
