// The row of a scope's elements and vignettes against a plain list doing the same edits: order,
// positions of first occurrences, membership past the counting threshold, and the gap at the
// front being reused and squeezed out.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "collections/NodeRow.h"
#include "core/RemovalBatch.h"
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

// Inside a removal batch, entries taken from far inside an indexed row leave holes; every read,
// and every other edit, sees the row as a plain list would. The batch's end closes the holes.
TEST_P(NodeRowTest, RemovalsInABatchMatchAPlainList) {
    std::vector<Ref<Quelcom>> pool;
    for (int i = 0; i < 700; ++i) pool.push_back(make<Quelcom>());
    NodeRow row(GetParam());
    List model;
    // Every node once, then a few twice (a damaged file), shuffled.
    for (const Ref<Quelcom>& n : pool) model.push_back(n);
    for (int i = 0; i < 20; ++i) model.push_back(pool[size_t(i) * 31]);
    std::mt19937 random(11);
    std::shuffle(model.begin(), model.end(), random);
    row.assign(model);
    auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };
    bool holes = false;
    {
        RemovalBatch batch;
        for (int step = 0; step < 600; ++step) {
            const size_t what = pick(40);
            if (what < 18) {
                // By node, first occurrence, as a scope removes an element.
                const Quelcom* n = pool[pick(pool.size())].get();
                const size_t at = row.indexOf(n);
                ASSERT_EQ(at, modelIndexOf(model, n));
                if (at != NodeRow::npos) {
                    row.erase(at);
                    model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
                }
            } else if (what < 34) {
                // By node, last occurrence first, as a container removes a member.
                const Quelcom* n = model[pick(model.size())].get();
                size_t want = NodeRow::npos;
                for (size_t i = model.size(); i-- > 0;)
                    if (model[i].get() == n) {
                        want = i;
                        break;
                    }
                const size_t at = row.lastIndexOf(n, row.size());
                ASSERT_EQ(at, want);
                ASSERT_EQ(row[at].get(), n);
                row.erase(at);
                model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
            } else if (what < 38) {
                const size_t at = pick(model.size());
                row.erase(at);
                model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
            } else if (what < 39) {
                // Other edits close the holes first.
                const size_t at = pick(model.size() + 1);
                const Ref<Quelcom>& n = pool[pick(pool.size())];
                row.insert(at, n);
                model.insert(model.begin() + static_cast<std::ptrdiff_t>(at), n);
            } else {
                const size_t at = pick(model.size());
                const Ref<Quelcom>& n = pool[pick(pool.size())];
                row.replace(at, n);
                model[at] = n;
            }
            holes = holes || row.hasHoles();
            ASSERT_EQ(row.size(), model.size());
            if (!model.empty()) {
                ASSERT_EQ(row.front().get(), model.front().get());
                ASSERT_EQ(row.back().get(), model.back().get());
                const size_t at = pick(model.size());
                ASSERT_EQ(row[at].get(), model[at].get()) << "at " << at;
            }
            if (step % 100 == 0) expectSame(row, model, pool);
        }
        // Reading the entries side by side closes the holes: later removals open them again.
        ASSERT_TRUE(row == model);
        if (GetParam()) {
            EXPECT_FALSE(row.hasHoles());
            row.erase(row.size() / 2);
            model.erase(model.begin() + static_cast<std::ptrdiff_t>(model.size() / 2));
            EXPECT_TRUE(row.hasHoles());
        }
    }
    // Only an indexed row leaves holes; none outlives the batch.
    EXPECT_EQ(holes, GetParam());
    EXPECT_FALSE(row.hasHoles());
    expectSame(row, model, pool);

    // Outside a batch nothing is deferred.
    row.erase(row.size() / 2);
    EXPECT_FALSE(row.hasHoles());
}

// A row with holes may go, be moved or be emptied before the batch ends; nested batches close the
// holes at the end of the outermost.
TEST(NodeRowBatch, RowsWithHolesMayGoBeforeTheBatchEnds) {
    List nodes;
    for (int i = 0; i < 300; ++i) nodes.push_back(make<Quelcom>());
    List withoutMiddle = nodes;
    withoutMiddle.erase(withoutMiddle.begin() + 150);
    NodeRow kept(true);
    kept.assign(nodes);
    {
        RemovalBatch outer;
        auto gone = std::make_unique<NodeRow>(true);
        gone->assign(nodes);
        gone->erase(150);
        NodeRow emptied(true);
        emptied.assign(nodes);
        emptied.erase(100);
        emptied.clear();
        EXPECT_FALSE(emptied.hasHoles());
        NodeRow moved(true);
        moved.assign(nodes);
        moved.erase(150);
        NodeRow target(std::move(moved));
        EXPECT_FALSE(target.hasHoles());
        EXPECT_TRUE(target == withoutMiddle);
        {
            RemovalBatch inner;
            kept.erase(150);
        }
        EXPECT_TRUE(kept.hasHoles());
        EXPECT_TRUE(gone->hasHoles());
        gone.reset();
        NodeRow copied(true);
        copied.assign(nodes);
        copied.erase(150);
        NodeRow copy(copied);
        EXPECT_TRUE(copy == withoutMiddle);
    }
    EXPECT_FALSE(kept.hasHoles());
    EXPECT_TRUE(kept == withoutMiddle);
    EXPECT_EQ(kept.indexOf(nodes[151].get()), 150u);
    // Every row let go of what it held: the list, the model and `kept` hold the rest.
    for (const Ref<Quelcom>& n : nodes) EXPECT_EQ(n->retainCount(), n == nodes[150] ? 1 : 3);
}

INSTANTIATE_TEST_SUITE_P(IndexedAndPlain, NodeRowTest, ::testing::Bool());

}  // namespace
