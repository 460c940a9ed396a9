// A fork whose loop runs through a search: the fork holds a state, the search solves
// 2·x = state (its body: x, scaled = k·x, metric = scaled − state) and the fork's feed is the
// result plus one. The body's nodes hold trial values while the search runs, so the fork must
// follow the search's result, not the body.
#include <gtest/gtest.h>

#include "DescribedDocument.h"
#include "core/ForkLoops.h"
#include "flow/Convergence.h"

namespace clocktest {
namespace {

using ConvergenceForkLoopTest = DescribedDocumentTest;

constexpr const char* kStateSearch = R"(
    {"name": "zero", "value": 0}, {"name": "one", "value": 1}, {"name": "minus one", "value": -1},
    {"name": "k", "value": 2}, {"name": "accuracy", "value": {"ACCURACY": 0.0001}},
    {"name": "state", "operation": "Fork", "operands": {"Alimentation": "next", "Origin": "zero"}},
    {"name": "search", "operation": "Convergence",
     "operands": {"Hint": "zero", "Metric": "metric", "Attributes": "accuracy", "PointTable": ["x"]}},
    {"name": "x", "operation": "Linear", "operands": {"Reference parameter": "search.Iterator", "Linear factor": "one"}},
    {"name": "scaled", "operation": "Linear", "operands": {"Reference parameter": "x", "Linear factor": "k"}},
    {"name": "metric", "operation": "Linear",
     "operands": {"Reference parameter": "state", "Linear factor": "minus one", "Affine modifier": "scaled"}},
    {"name": "next", "operation": "Linear", "operands": {"Affine modifier": "one"}})";

TEST_F(ConvergenceForkLoopTest, AForkThroughASearchFollowsTheResultNotTheBody) {
    build(kStateSearch);
    Quelcom* state = named("state");
    Quelcom* search = named("search");
    ASSERT_TRUE(state && search);
    // Descriptions name no result of a search: "next" reads it through an edit.
    auto* op = static_cast<Convergence*>(search->operation());
    ASSERT_EQ(op->results().size(), 1u);
    Quelcom* found = op->results()[0].get();
    named("next")->operation()->connect(found, "Reference parameter");
    runPass(doc->allQuelcoms(), true);
    // The marking found the loop state → metric → search → found → next → state.
    ASSERT_FALSE(found->loops().empty());
    ForkLoops* fork = state->operation()->asFork();
    ASSERT_NE(fork, nullptr);
    // Outside operands of the loop: the constants and Attributes, none of the body.
    for (const char* body : {"scaled", "x", "metric"}) EXPECT_FALSE(fork->externalOperands().contains(named(body))) << body;
    EXPECT_FALSE(fork->externalOperands().contains(op->iterator()));
    EXPECT_TRUE(fork->externalOperands().contains(named("accuracy")));

    // After the edit's pass the fork holds the first feed, 1, and the search solved 2·x = 1.
    EXPECT_FLOAT_EQ(value(state), 1);
    EXPECT_FLOAT_EQ(value(named("x")), 0.5);
    EXPECT_FLOAT_EQ(value(named("next")), 1.5);

    // A change inside the body (k) runs the search from the state the fork holds, and then the
    // fork takes the new feed: 4·x = 1, next = 1.25, state = 1.25. Woken by the body
    // (k → scaled), the fork would step first, from the feed of the last search (1.5), and miss
    // the new one.
    const uint32_t stateBefore = state->updateCount();
    set("k", 4);
    EXPECT_FLOAT_EQ(value(named("x")), 0.25);
    EXPECT_FLOAT_EQ(value(named("next")), 1.25);
    EXPECT_FLOAT_EQ(value(state), 1.25);
    EXPECT_EQ(state->updateCount() - stateBefore, 1u);

    // Again from the new state: 3·x = 1.25.
    set("k", 3);
    EXPECT_NEAR(value(named("x")), 1.25 / 3, 1e-6);
    EXPECT_NEAR(value(named("next")), 1 + 1.25 / 3, 1e-6);
    EXPECT_NEAR(value(state), 1 + 1.25 / 3, 1e-6);
}

}  // namespace
}  // namespace clocktest
