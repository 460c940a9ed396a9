// Long chains: marking, precedence, evaluation, alias resolution and containment walks must not
// depend on the stack, so they run here on the test's own thread with 100,000 nodes.
#include <gtest/gtest.h>

#include "CoreStandIns.h"
#include "PassDriver.h"

using namespace coretest;

namespace {
constexpr int kLength = 100000;
}

TEST(DeepGraph, HundredThousandNodeChainPassesWithoutRecursion) {
    TestDocument doc;
    std::vector<Quelcom*> chain;
    chain.push_back(doc.adopt(makeProbe("head", {})));
    for (int i = 1; i < kLength; ++i) {
        ProbeOp* op = nullptr;
        chain.push_back(doc.adopt(makeProbe("n", {"In"}, &op)));
        op->connect(chain[size_t(i - 1)], "In");
    }
    PassDriver pass(doc);
    ASSERT_TRUE(pass.run({chain.front()}, true));
    EXPECT_EQ(pass.bundle.size(), size_t(kLength));
    EXPECT_EQ(chain.back()->precedence(), uint32_t(kLength + 1));
    EXPECT_EQ(chain.back()->layoutHint(), uint32_t(kLength + 1));
    EXPECT_EQ(pass.evaluated.size(), size_t(kLength));
    // The chain passes the number that also marks loops without fork, and is not one.
    EXPECT_EQ(chain[99997]->precedence(), Quelcom::kPrecedenceInvalidLoop);
    EXPECT_FALSE(chain[99997]->closesInvalidLoop());
    EXPECT_TRUE(chain.back()->hasChanged(pass.updateId));

    // A loop through a fork closing the whole chain.
    TestFork* fork = nullptr;
    Quelcom* f = doc.adopt(makeComputed<TestFork>("fork", &fork));
    ProbeOp* headOp = static_cast<ProbeOp*>(chain.front()->operation());
    headOp->addOperandWithKey("Back");
    headOp->connect(f, "Back");
    fork->connect(chain.back(), "Alimentation");
    ASSERT_TRUE(pass.run({chain.front()}, true));
    EXPECT_EQ(fork->loopContent().size(), size_t(kLength + 1));
    EXPECT_TRUE(chain[kLength / 2]->isInLoop(f));
    EXPECT_EQ(f->precedence(), 2u);
    EXPECT_EQ(chain.back()->precedence(), uint32_t(kLength + 2));

    // Bounded marking down the chain.
    Quelcom* stop = chain.back();
    stop->markAsUpdate(pass.updateId + 10);
    NodeSet bundle;
    EXPECT_TRUE(chain.front()->markFlowingDownUntil(stop, bundle));
    EXPECT_EQ(bundle.size(), size_t(kLength - 1));
}

TEST(DeepGraph, LongAliasAndFatherChains) {
    std::vector<Ref<Quelcom>> nodes;
    for (int i = 0; i < kLength; ++i) nodes.push_back(makeConstant("a"));
    for (int i = 0; i + 1 < kLength; ++i) nodes[size_t(i)]->setIndirection(nodes[size_t(i + 1)].get());
    EXPECT_EQ(nodes.front()->resolveIndirection(), nodes.back().get());
    nodes.back()->setIndirection(nodes[kLength / 2].get());
    EXPECT_EQ(nodes.front()->resolveIndirection(), nullptr);
    nodes.back()->setIndirection(nullptr);

    std::vector<Ref<TestContainer>> fathers;
    for (int i = 0; i < kLength; ++i) fathers.push_back(make<TestContainer>());
    for (int i = 0; i + 1 < kLength; ++i) fathers[size_t(i)]->setFather(fathers[size_t(i + 1)].get());
    EXPECT_TRUE(fathers.front()->isDescendantOf(fathers.back().get()));
    EXPECT_FALSE(fathers.front()->isDescendantOf(nodes.front().get()));
    // Releasing a long alias chain must not recurse either: drop it from its tail.
    while (!nodes.empty()) nodes.pop_back();
}
