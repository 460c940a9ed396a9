// Grouping nodes into a bubble and dissolving it again, in built documents: the interface comes
// from the links that cross the group, the values stay, and a grouping is undone as one step.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DescribedDocument.h"
#include "bubbles/BubbleGrouping.h"
#include "bubbles/BubbleOp.h"
#include "bubbles/Bulle.h"
#include "bubbles/InvisibleId.h"
#include "core/VXUndoManager.h"
#include "platform/Log.h"

namespace clocktest {
namespace {

// x and k feed a -> b -> c: a = x k, b = a + x, c = b + k.
constexpr const char* kChain = R"(
    {"name": "x", "value": 3}, {"name": "k", "value": 4},
    {"name": "a", "operation": "Linear", "operands": {"Reference parameter": "x", "Linear factor": "k"}},
    {"name": "b", "operation": "Linear", "operands": {"Reference parameter": "a", "Affine modifier": "x"}},
    {"name": "c", "operation": "Linear", "operands": {"Reference parameter": "b", "Affine modifier": "k"}})";

// Adds grouping by node name to the described documents, with readers for the bubble's interface
// and for the links between nodes.
class GroupingTest : public DescribedDocumentTest {
protected:
    // Documents with an undo manager (outside player mode).
    void SetUp() override {
        DescribedDocumentTest::SetUp();
        // The base set-up makes its document in player mode, so that one has no undo manager. It
        // is closed and replaced by a document made once the mode is off.
        doc->close();
        SharedParameters::setPlayerMode(false);
        doc = make<VXDocument>();
    }

    // Call it after build(), since the nodes are looked up by name. The bubble is returned even
    // when the grouping fails, which is then only recorded as a test failure. The local Ref ends
    // with the call, so the returned pointer relies on the document keeping the bubble.
    Bulle* group(const std::vector<std::string>& names, const std::string& name) {
        std::vector<Quelcom*> nodes;
        for (const std::string& n : names) nodes.push_back(named(n));
        Ref<Quelcom> node = make<BubbleOp>()->initWithRepresentant(nullptr);
        auto* bubble = as<Bulle>(node.get());
        bubble->setName(name);
        auto* root = as<Bulle>(doc->rootB());
        bubble->setBubble(root);
        doc->addUserQuelcom(bubble);
        EXPECT_TRUE(BubbleGrouping::initFromGroupOfOperations(*bubble, nodes, *root));
        return bubble;
    }
    static std::vector<std::string> names(const Bulle::NodeList& nodes) {
        std::vector<std::string> out;
        for (const Ref<Quelcom>& q : nodes) out.push_back(q->nameText());
        return out;
    }
    // Gives the node wired to the key, so a test can tell a bubble's interface node from the node
    // behind it. The name must belong to a node that has an operation.
    Quelcom* reads(const std::string& name, const char* key) { return named(name)->operation()->directOperandForKey(key); }
};

TEST_F(GroupingTest, GroupingAndDissolvingKeepTheValuesAndRewireTheBoundary) {
    build(kChain);
    // From x = 3 and k = 4: a = 3·4 = 12, b = 12 + 3 = 15, c = 15 + 4 = 19.
    ASSERT_EQ(value(named("c")), 19.0f);
    Bulle* inner = group({"a", "b"}, "inner");
    runPass(doc->allQuelcoms(), true);
    // One operand per distinct outside node read inside; a result for b, which c reads.
    EXPECT_EQ(names(inner->operands()), (std::vector<std::string>{"x", "k"}));
    // a gets no result, because its only reader, b, is inside the group too.
    EXPECT_EQ(names(inner->results()), (std::vector<std::string>{"b"}));
    EXPECT_EQ(reads("c", "Reference parameter"), inner->results()[0].get());
    EXPECT_EQ(reads("a", "Reference parameter"), inner->operands()[0].get());
    EXPECT_EQ(reads("b", "Affine modifier"), inner->operands()[0].get());  // x enters once
    EXPECT_EQ(named("a")->bubble(), inner);
    EXPECT_EQ(value(named("c")), 19.0f);

    static_cast<Parameter*>(named("x"))->setValue(5);
    // a and b now read the bubble's operand instead of x, so the new value has to pass through it
    // to reach them.
    runPass(named("x")->builtOnMe(), false);
    EXPECT_EQ(value(named("c")), 29.0f);  // a 20, b 25, c 29: through the interface

    BubbleGrouping::deleteBubble(*inner);
    // Lets any pass started by the dissolution end before a full one is requested.
    ASSERT_TRUE(doc->engine().waitUntilIdle(kPatience));
    runPass(doc->allQuelcoms(), true);
    EXPECT_EQ(reads("c", "Reference parameter"), named("b"));
    EXPECT_EQ(reads("a", "Reference parameter"), named("x"));
    EXPECT_EQ(named("a")->bubble(), doc->rootB());
    EXPECT_EQ(named("a")->father(), doc->root());
    EXPECT_EQ(value(named("c")), 29.0f);
    // Looked up by name, because the pointer to the dissolved bubble may no longer be valid.
    for (Quelcom* q : doc->allQuelcoms()) EXPECT_NE(q->nameText(), "inner");
}

TEST_F(GroupingTest, AGroupingIsUndoneAsOneStep) {
    build(kChain);
    VXUndoManager* undo = doc->undoManager();
    ASSERT_NE(undo, nullptr);
    // Forgets the actions recorded while building, so that the undo below can only concern the
    // grouping.
    undo->removeAllActions();
    // Creating, naming, placing and filling the bubble all fall inside this undo group, so the
    // single undo() below must take back the whole of it.
    undo->beginUndoGrouping();
    Bulle* inner = group({"a", "b"}, "inner");
    undo->endUndoGrouping();
    ASSERT_EQ(reads("c", "Reference parameter"), inner->results()[0].get());
    undo->undo();
    runPass(doc->allQuelcoms(), true);
    EXPECT_EQ(reads("c", "Reference parameter"), named("b"));
    EXPECT_EQ(reads("a", "Reference parameter"), named("x"));
    EXPECT_EQ(reads("b", "Affine modifier"), named("x"));
    EXPECT_EQ(named("a")->bubble(), doc->rootB());
    EXPECT_TRUE(as<Bulle>(doc->rootB())->hasElement(named("a")));
    EXPECT_FALSE(as<Bulle>(doc->rootB())->hasElement(inner));
    EXPECT_EQ(value(named("c")), 19.0f);

    // Redone, and a dissolution undone: the group comes back each time.
    undo->redo();
    runPass(doc->allQuelcoms(), true);
    // Found through a's scope and not through the earlier pointer, so the test does not depend on
    // the redo bringing back the same object.
    auto* again = as<Bulle>(named("a")->bubble());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->nameText(), "inner");
    EXPECT_EQ(names(again->results()), (std::vector<std::string>{"b"}));
    undo->beginUndoGrouping();
    BubbleGrouping::deleteBubble(*again);
    undo->endUndoGrouping();
    ASSERT_TRUE(doc->engine().waitUntilIdle(kPatience));
    EXPECT_EQ(named("a")->bubble(), doc->rootB());
    undo->undo();
    runPass(doc->allQuelcoms(), true);
    ASSERT_NE(as<Bulle>(named("a")->bubble()), as<Bulle>(doc->rootB()));
    EXPECT_EQ(named("a")->bubble()->nameText(), "inner");
    // x and k never change in this test, so c is 19 after each undo and redo.
    EXPECT_EQ(value(named("c")), 19.0f);
}

TEST_F(GroupingTest, NodesOfDifferentScopesAreNotGroupedAndOnlyFreeRootBubblesGetClones) {
    // outer holds y, a node outside the root scope, and the bubble nested. free and used both sit
    // in the root with one result and no operand; they differ in that reader takes the result of
    // used.
    build(std::string(kChain) + R"(,
        {"name": "outer", "class": "Bulle", "operation": "BubbleOp", "elements": ["nested", "y"],
         "interface": {"operands": [{"name": "in", "outer": "x"}]}},
        {"name": "nested", "class": "Bulle", "operation": "BubbleOp"},
        {"name": "y", "value": 1},
        {"name": "free", "class": "Bulle", "operation": "BubbleOp", "elements": ["z"],
         "interface": {"results": [{"name": "out", "inner": "z"}]}},
        {"name": "z", "value": 2},
        {"name": "used", "class": "Bulle", "operation": "BubbleOp", "elements": ["w"],
         "interface": {"results": [{"name": "w", "inner": "w"}]}},
        {"name": "w", "value": 2},
        {"name": "reader", "operation": "Linear", "operands": {"Reference parameter": "used.w"}})");
    // a is in the root scope and y in outer, so they share no scope to be grouped from.
    EXPECT_FALSE(BubbleGrouping::canMakeBulleWith({named("a"), named("y")}));
    EXPECT_TRUE(BubbleGrouping::canMakeBulleWith({named("a"), named("b")}));
    // Listed in the order they are first read: a reads x and k, then b reads x again, which adds
    // nothing.
    EXPECT_EQ(BubbleGrouping::operandsOfGroup({named("a"), named("b")}), (std::vector<Quelcom*>{named("x"), named("k")}));

    // Has to exist before the refused grouping, to catch the message it logs.
    LogCapture log;
    Ref<Quelcom> node = make<BubbleOp>()->initWithRepresentant(nullptr);
    auto* bubble = as<Bulle>(node.get());
    doc->addUserQuelcom(bubble);
    // The grouping checks the scopes itself: a caller that did not ask canMakeBulleWith first gets
    // false and a logged reason.
    EXPECT_FALSE(BubbleGrouping::initFromGroupOfOperations(*bubble, {named("a"), named("y")}, *as<Bulle>(doc->rootB())));
    EXPECT_TRUE(log.contains(BubbleGrouping::kNotSameLevel));

    // Meets every condition that the three bubbles below each break: it is in the root scope, has
    // no operand, and nothing reads its result.
    EXPECT_TRUE(BubbleGrouping::canHaveClone(*as<Bulle>(named("free"))));
    EXPECT_FALSE(BubbleGrouping::canHaveClone(*as<Bulle>(named("nested"))));  // inside a plain bubble
    EXPECT_FALSE(BubbleGrouping::canHaveClone(*as<Bulle>(named("outer"))));   // has an operand
    EXPECT_FALSE(BubbleGrouping::canHaveClone(*as<Bulle>(named("used"))));    // its result is read
}

}  // namespace
}  // namespace clocktest
