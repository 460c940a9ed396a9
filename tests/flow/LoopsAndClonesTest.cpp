// Loops and clones in real documents built from descriptions: a loop collects a copy of its feed
// for each step of its iterator within one pass, and clones of one bubble each compute the
// bubble's results for their own operands.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "DescribedDocument.h"
#include "bubbles/BubbleOp.h"
#include "bubbles/Bulle.h"
#include "bubbles/Clone.h"
#include "bubbles/InvisibleId.h"
#include "collections/Container.h"
#include "flow/Bucle.h"
#include "platform/Log.h"

namespace clocktest {
namespace {

using LoopsAndClonesTest = DescribedDocumentTest;

// The loop of squares: "square" is computed from the iterator, "plus" from the square, and the
// loop collects "plus" at each step.
constexpr const char* kSquares = R"(
    {"name": "lo", "value": 1}, {"name": "hi", "value": 3}, {"name": "ten", "value": 10},
    {"name": "loop", "class": "Container", "operation": "Bucle",
     "operands": {"Alimentation": "plus", "Min": "lo", "Max": "hi"}},
    {"name": "square", "class": "Parameter", "operation": "Linear",
     "operands": {"Reference parameter": "loop.Iterator", "Linear factor": "loop.Iterator"}},
    {"name": "plus", "class": "Parameter", "operation": "Linear",
     "operands": {"Reference parameter": "square", "Affine modifier": "ten"}})";

TEST_F(LoopsAndClonesTest, ALoopCollectsOneCopyPerStepAndLeavesItsBodyAtTheFirstStep) {
    build(kSquares);
    Quelcom* loop = named("loop");
    EXPECT_EQ(numbers(loop), (std::vector<float>{11, 14, 19}));
    auto* bucle = static_cast<Bucle*>(loop->operation());
    EXPECT_EQ(bucle->iterator()->value(), 1.0f);
    EXPECT_EQ(value(named("plus")), 11.0f);  // the body shows the first step again
    // The copies are the loop's own: the feed goes on changing without them.
    auto* first = as<Container>(static_cast<Object*>(loop))->objertAtIndex(0);
    EXPECT_NE(first, named("plus"));

    // A value pass after a change of the bounds runs the loop again over the gathered body.
    set("hi", 5);
    EXPECT_EQ(numbers(loop), (std::vector<float>{11, 14, 19, 26, 35}));
    set("lo", 4);
    set("hi", 3);
    EXPECT_TRUE(numbers(loop).empty());
}

TEST_F(LoopsAndClonesTest, ALoopEndsWhereAFloatIteratorWouldStopGrowing) {
    build(kSquares);
    // Past 2^24 adding 1 to a float changes nothing: the step count still ends the loop.
    set("lo", 16777216.0f);
    set("hi", 16777218.0f);
    EXPECT_EQ(numbers(named("loop")).size(), 3u);

    struct Case {
        double lo, hi;
        uint64_t steps;
    };
    const double inf = INFINITY;
    for (const Case& c : {Case{1, 3, 3}, Case{4, 3, 0}, Case{0, 2.5, 3}, Case{-1.5, 0, 2}, Case{0, inf, 0},
                          Case{-inf, 0, 0}, Case{NAN, 1, 0}, Case{0, 1e30, Bucle::kMaxSteps}})
        EXPECT_EQ(Bucle::stepCount(c.lo, c.hi), c.steps) << c.lo << " .. " << c.hi;
}

TEST_F(LoopsAndClonesTest, ALoopWithoutBoundsIsIrregular) {
    build(R"({"name": "loop", "class": "Container", "operation": "Bucle", "operands": {"Alimentation": "t"}},
             {"name": "t", "value": "text"}, {"name": "n", "value": 2},
             {"name": "bad", "class": "Container", "operation": "Bucle",
              "operands": {"Alimentation": "n", "Min": "t", "Max": "t"}})");
    EXPECT_EQ(named("loop")->operation()->status(), 1u);
    EXPECT_FALSE(named("loop")->regular());
    EXPECT_EQ(named("bad")->operation()->status(), 512u + 1024u);
}

// "product" (a x b + c) is a bubble lying in the root with no operands of its own: two clones
// call it with their own operands.
constexpr const char* kProduct = R"(
    {"name": "product", "class": "Bulle", "operation": "BubbleOp", "elements": ["ab", "abc"],
     "interface": {"operands": [{"name": "a", "outer": null}, {"name": "b", "outer": null}, {"name": "c", "outer": null}],
                   "results": [{"name": "y", "inner": "abc"}, {"name": "ab", "inner": "ab"}]}},
    {"name": "ab", "class": "Parameter", "operation": "Linear",
     "operands": {"Reference parameter": "product.a", "Linear factor": "product.b"}},
    {"name": "abc", "class": "Parameter", "operation": "Linear",
     "operands": {"Reference parameter": "ab", "Affine modifier": "product.c"}},
    {"name": "two", "value": 2}, {"name": "three", "value": 3}, {"name": "four", "value": 4},
    {"name": "five", "value": 5}, {"name": "one", "value": 1},
    {"name": "first", "class": "Container", "operation": "Clone",
     "operands": {"Master": "product", "a": "two", "b": "three", "c": "one"}},
    {"name": "second", "class": "Container", "operation": "Clone",
     "operands": {"Master": "product", "a": "four", "b": "five", "c": "one"}},
    {"name": "reader", "class": "Parameter", "operation": "Linear", "operands": {"Reference parameter": "first.y"}})";

TEST_F(LoopsAndClonesTest, EachCloneHoldsTheMastersResultsForItsOwnOperands) {
    build(kProduct);
    auto* first = static_cast<Clone*>(named("first")->operation());
    auto* second = static_cast<Clone*>(named("second")->operation());
    EXPECT_EQ(first->myKeys(), (std::vector<std::string>{"a", "b", "c", "Master"}));
    ASSERT_EQ(first->outputs().size(), 2u);
    EXPECT_EQ(first->outputs()[0]->nameText(), "y");
    EXPECT_EQ(value(first->outputs()[0]), 7.0f);
    EXPECT_EQ(value(first->outputs()[1]), 6.0f);
    EXPECT_EQ(value(second->outputs()[0]), 21.0f);
    EXPECT_EQ(value(second->outputs()[1]), 20.0f);
    EXPECT_EQ(value(named("reader")), 7.0f);
    EXPECT_TRUE(static_cast<Bulle*>(named("product"))->hasClone());

    // A change of one clone's operand reaches that clone's outputs and their readers only.
    set("three", 10);
    EXPECT_EQ(value(first->outputs()[0]), 21.0f);
    EXPECT_EQ(value(named("reader")), 21.0f);
    EXPECT_EQ(value(second->outputs()[0]), 21.0f);
    ASSERT_EQ(first->reducedOperands().size(), 3u);
}

TEST_F(LoopsAndClonesTest, AClonesKeysFollowTheMastersInterfaceEdits) {
    build(kProduct);
    auto* bubble = static_cast<Bulle*>(named("product"));
    auto* clone = static_cast<Clone*>(named("first")->operation());
    LogCapture log;
    // A new operand "d" at index 1, then a swap of the first two, then a renamed operand.
    Ref<Quelcom> d = make<InvisibleId>()->initWithRepresentant(nullptr);
    d->setName("d");
    bubble->insertOperand(nullptr, d.get(), 1);
    clone->updateDefinition();
    EXPECT_EQ(clone->myKeys(), (std::vector<std::string>{"a", "d", "b", "c", "Master"}));
    EXPECT_EQ(clone->directOperandForKey("b"), named("three"));
    bubble->swapOperandAtIndex(0);
    clone->updateDefinition();
    EXPECT_EQ(clone->myKeys(), (std::vector<std::string>{"d", "a", "b", "c", "Master"}));
    // A rename as an editor makes it: the key of the bubble's operation and the node's name.
    bubble->bubbleOp()->replaceKey("b", "bee");
    bubble->operands()[2]->setName("bee");
    clone->updateDefinition();
    EXPECT_EQ(clone->myKeys(), (std::vector<std::string>{"d", "a", "bee", "c", "Master"}));
    EXPECT_EQ(clone->directOperandForKey("bee"), named("three"));
    EXPECT_TRUE(log.contains("Operand bee changed in Clone"));
    // Removing a result deletes the clone's output at that index.
    bubble->removeResultAtIndex(0);
    clone->updateDefinition();
    ASSERT_EQ(clone->outputs().size(), 1u);
    EXPECT_EQ(clone->outputs()[0]->nameText(), "ab");
    // Removing an operand that has a node detaches it.
    bubble->removeOperandAtIndex(2);
    clone->updateDefinition();
    EXPECT_EQ(clone->myKeys(), (std::vector<std::string>{"d", "a", "c", "Master"}));
    EXPECT_TRUE(log.contains("Detaching operand of clone"));
    EXPECT_EQ(named("three")->builtOnMe().size(), 0u);
}

// The secant search for the square root of 2: metric = iterator^2 - 2, from the hint 1 with the
// first step 1. Worked by hand: 1 (m -1), 2 (m 2), 4/3 (m -2/9), 1.4 (m -0.04), 1.414634
// (m 0.00119, within 0.01): five evaluations, and the node holds the next secant value, 1.414211.
TEST_F(LoopsAndClonesTest, ASecantSearchFindsTheSquareRootOfTwoInFiveSteps) {
    build(R"({"name": "one", "value": 1}, {"name": "minus two", "value": -2},
             {"name": "accuracy", "value": {"ACCURACY": 0.01}},
             {"name": "root", "operation": "Convergence",
              "operands": {"Hint": "one", "Metric": "metric", "Attributes": "accuracy"}},
             {"name": "metric", "operation": "Linear",
              "operands": {"Reference parameter": "root.Iterator", "Linear factor": "root.Iterator", "Affine modifier": "minus two"}})");
    Quelcom* metric = named("metric");
    const uint32_t before = metric->updateCount();
    runPass({named("root")}, false);
    EXPECT_EQ(metric->updateCount() - before, 5u);
    EXPECT_NEAR(value(named("root")), 1.414211, 2e-6);
    EXPECT_NEAR(value(named("root")), std::sqrt(2.0), 3e-6);
}

TEST_F(LoopsAndClonesTest, SearchesStopWhereTheirAttributesSay) {
    struct Case {
        const char* what;
        const char* attributes;
        const char* hint;  // "" for none
        float want;
        uint32_t evaluations;
    };
    // metric = iterator - 5, searched in the first pass: without a hint the search starts from
    // the node's value, 0, where the metric is -5. Steps to 1 (m -4), the secant lands on 5 (m 0)
    // and the next test ends the search: three evaluations.
    const std::vector<Case> cases = {
        {"secant onto 5", R"({"ACCURACY": 0.01})", "", 5, 3},
        {"target 2 gives 7", R"({"TARGET": 2})", "", 7, 3},
        {"ITERATION -4.7 allows 4", R"({"ITERATION": -4.7, "ACCURACY": 0})", "", 5, 4},
        {"ITERATION 1 stops after one", R"({"ITERATION": 1})", "", 1, 1},
        {"a hint makes one evaluation at least", R"({"TARGET": -5})", "zero", 1, 1},
        {"MIN keeps the iterator at 6", R"({"MIN": 6, "ITERATION": 1})", "", 7, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        const std::string hint = *c.hint ? std::string(R"(, "Hint": ")") + c.hint + std::string(1, '"') : std::string();
        build(std::string(R"({"name": "zero", "value": 0}, {"name": "minus five", "value": -5}, {"name": "attrs", "value": )") +
              c.attributes + R"(}, {"name": "search", "operation": "Convergence", "operands": {"Metric": "metric", "Attributes": "attrs")" +
              hint + R"(}}, {"name": "metric", "operation": "Linear", "operands": {"Reference parameter": "search.Iterator", "Affine modifier": "minus five"}})");
        // The first computation of the metric counts 0, each later one 1.
        EXPECT_EQ(named("metric")->updateCount(), c.evaluations);
        EXPECT_FLOAT_EQ(value(named("search")), c.want);
    }
}

}  // namespace
}  // namespace clocktest
