// The row of a scope's elements and vignettes against a plain list doing the same edits: order,
// positions of first occurrences, membership past the counting threshold, and the gap at the
// front being reused and squeezed out.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "collections/NodeRow.h"
#include "core/Quelcom.h"

using namespace vx;

namespace {

using List = std::vector<Ref<Quelcom>>;

size_t modelIndexOf(const List& list, const Quelcom* n) {
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == n) return i;
    return NodeRow::npos;
}

void expectSame(const NodeRow& row, const List& model, const std::vector<Ref<Quelcom>>& pool) {
    ASSERT_EQ(row.size(), model.size());
    EXPECT_TRUE(row == model);
    for (size_t i = 0; i < model.size(); ++i) ASSERT_EQ(row[i].get(), model[i].get()) << "at " << i;
    for (const Ref<Quelcom>& n : pool) {
        EXPECT_EQ(row.indexOf(n.get()), modelIndexOf(model, n.get()));
        EXPECT_EQ(row.contains(n.get()), modelIndexOf(model, n.get()) != NodeRow::npos);
    }
}

class NodeRowTest : public ::testing::TestWithParam<bool> {};

TEST_P(NodeRowTest, EditsMatchAPlainList) {
    std::vector<Ref<Quelcom>> pool;
    for (int i = 0; i < 60; ++i) pool.push_back(make<Quelcom>());
    NodeRow row(GetParam());
    List model;
    std::mt19937 random(7);
    auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };
    for (int step = 0; step < 3000; ++step) {
        const size_t what = pick(10);
        if (model.empty() || what < 4) {
            // Duplicates come in as well: a damaged file may list a node twice.
            const Ref<Quelcom>& n = pool[pick(pool.size())];
            row.push_back(n);
            model.push_back(n);
        } else if (what < 6) {
            const size_t at = pick(model.size() + 1);
            const Ref<Quelcom>& n = pool[pick(pool.size())];
            row.insert(at, n);
            model.insert(model.begin() + static_cast<std::ptrdiff_t>(at), n);
        } else if (what < 8) {
            // Mostly from the front, as a deleted scope empties itself.
            const size_t at = pick(3) == 0 ? pick(model.size()) : 0;
            row.erase(at);
            model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
        } else if (what < 9) {
            row.pop_back();
            model.pop_back();
        } else {
            const Quelcom* n = pool[pick(pool.size())].get();
            const size_t at = row.indexOf(n);
            if (at != NodeRow::npos) {
                row.erase(at);
                model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
            }
        }
        if (step % 50 == 0) expectSame(row, model, pool);
    }
    expectSame(row, model, pool);
}

TEST_P(NodeRowTest, EmptyingFromTheFrontKeepsTheRestInOrder) {
    List nodes;
    for (int i = 0; i < 500; ++i) nodes.push_back(make<Quelcom>());
    NodeRow row(GetParam());
    row.assign(nodes);
    List model = nodes;
    for (size_t removals = 1; !row.empty(); ++removals) {
        row.erase(0);
        model.erase(model.begin());
        // Entries put back at the front fill the gap the removals left.
        if (removals % 97 == 0 && !model.empty()) {
            Ref<Quelcom> again = nodes[model.size()];
            row.insert(0, again);
            model.insert(model.begin(), again);
        }
        ASSERT_TRUE(row == model);
        if (!model.empty()) {
            ASSERT_EQ(row.front().get(), model.front().get());
        }
    }
    EXPECT_TRUE(row.toVector().empty());
    for (const Ref<Quelcom>& n : nodes) EXPECT_FALSE(row.contains(n.get()));

    // Taking the entries hands them over in order and empties the row.
    row.assign(nodes);
    for (int i = 0; i < 200; ++i) row.erase(0);
    const List taken = row.take();
    EXPECT_EQ(taken, List(nodes.begin() + 200, nodes.end()));
    EXPECT_TRUE(row.empty());
    EXPECT_FALSE(row.contains(nodes.back().get()));
}

INSTANTIATE_TEST_SUITE_P(IndexedAndPlain, NodeRowTest, ::testing::Bool());

}  // namespace
