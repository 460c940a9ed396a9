// The users of a node: counts per user in order of first insertion, kept inline for one or two
// users and in pooled blocks or on the heap past them, checked against a plain list under random
// changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

#include "CoreStandIns.h"
#include "core/UserSet.h"

using namespace coretest;

namespace {

using Model = std::vector<std::pair<Quelcom*, uint32_t>>;

void expectSame(const UserSet& set, const Model& model, int step) {
    std::vector<Quelcom*> order;
    size_t total = 0;
    for (const auto& [node, count] : model) {
        order.push_back(node);
        total += count;
        EXPECT_EQ(set.countFor(node), count) << "step " << step;
    }
    EXPECT_EQ(set.distinct(), order) << "step " << step;
    EXPECT_EQ(set.size(), model.size()) << "step " << step;
    EXPECT_EQ(set.totalCount(), total) << "step " << step;
}

}  // namespace

TEST(UserSet, AgreesWithAPlainListThroughGrowthRemovalCopiesAndMoves) {
    std::vector<Ref<Quelcom>> nodes;
    for (int i = 0; i < 100; ++i) nodes.push_back(makeConstant("user " + std::to_string(i)));
    std::mt19937 random(7);
    UserSet set;
    Model model;
    for (int step = 0; step < 9000; ++step) {
        // Few distinct users at first, then many, then more than the largest pooled block holds:
        // the set crosses its inline size and its change of allocator both ways.
        const uint32_t spread = step % 3000 < 1000 ? 3 : step % 3000 < 2000 ? 40 : 100;
        Quelcom* node = nodes[random() % spread].get();
        auto at = std::find_if(model.begin(), model.end(), [&](const auto& e) { return e.first == node; });
        switch (random() % 8) {
            case 0: case 1: case 2: {
                const uint32_t n = 1 + random() % 2;
                set.add(node, n);
                if (at == model.end()) model.emplace_back(node, n);
                else at->second += n;
                break;
            }
            case 3: case 4:
                EXPECT_EQ(set.remove(node), at != model.end());
                if (at != model.end() && --at->second == 0) model.erase(at);
                break;
            case 5:
                EXPECT_EQ(set.removeAll(node), at != model.end());
                if (at != model.end()) model.erase(at);
                break;
            case 6: {
                UserSet copy(set);
                EXPECT_TRUE(copy == set);
                UserSet moved(std::move(copy));
                set = std::move(moved);
                break;
            }
            case 7:
                if (random() % 50 == 0) {
                    set.clear();
                    model.clear();
                }
                break;
        }
        expectSame(set, model, step);
        if (HasFailure()) return;
    }
    // The set keeps its users alive: one reference each beside the test's own.
    for (const auto& [node, count] : model) EXPECT_EQ(node->retainCount(), 2);
    set.clear();
    for (const Ref<Quelcom>& n : nodes) EXPECT_EQ(n->retainCount(), 1);
}
