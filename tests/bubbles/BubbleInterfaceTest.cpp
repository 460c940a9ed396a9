// The interface of a bubble: operand and result nodes that alias values across the boundary, their
// names, and the bubble operation's operand table kept in step with them.
#include "bubbles/BubbleTestSupport.h"
#include "platform/Log.h"

using namespace vx;
using vxtest::parameter;
using vxtest::userNode;

namespace {

// Checks how values cross a bubble's boundary and how two records of the same connection stay
// equal. An interface node holds the node it aliases under InvisibleId::kInvisible, and the
// bubble's operation holds a table from operand name to outer node. A change made on either side,
// by redirecting the interface node or by connecting the key, has to show up on the other. Result
// nodes have names and logged moves but no entry in that table, so their changes must leave it
// alone. The tests share a bubble b and a parameter named speed that lies outside it, in the root
// scope.
class BubbleInterfaceTest : public vxtest::BubblesTest {
protected:
    void SetUp() override {
        BubblesTest::SetUp();
        b = bubble("B");
        outer = parameter("speed", 2.0f);
        inScope(outer, root.get());
    }
    BubbleOp* op() const { return b->bubbleOp(); }

    Ref<Bulle> b;
    Ref<Parameter> outer;
};

TEST_F(BubbleInterfaceTest, AnOperandNodeAliasesTheOuterNode) {
    Quelcom* q = b->addOperand(outer.get());
    ASSERT_TRUE(q);
    EXPECT_EQ(q->nameText(), "speed");
    EXPECT_EQ(q->bubble(), b.get());
    // The node belongs to the bubble's scope but to no drawing group, hence a scope and no father.
    EXPECT_EQ(q->father(), nullptr);
    EXPECT_EQ(q->operation()->flavor(), InvisibleId::kOperandSide);
    EXPECT_TRUE(q->operation()->isInvisibleId());
    EXPECT_EQ(q->indirection(), outer.get());
    EXPECT_EQ(b->operandForKey("speed"), q);
    EXPECT_EQ(b->operandForKey("nothing"), nullptr);

    // The bubble's operation shows the interface as its operand keys; the bubble is no user.
    EXPECT_EQ(op()->orderedKeys(), std::vector<std::string>{"speed"});
    // The table stores the outer node and not q. As that node is no alias itself, the direct and
    // the resolved operand are the same here.
    EXPECT_EQ(op()->directOperandForKey("speed"), outer.get());
    EXPECT_EQ(op()->operandForKey("speed"), outer.get());
    EXPECT_TRUE(outer->builtOnMeAsCountedSet().contains(q));
    EXPECT_FALSE(outer->builtOnMeAsCountedSet().contains(b.get()));

    // An inner operation reads the outer node itself through the interface node.
    Ref<Quelcom> inner = userNode("inner");
    inScope(inner, b.get());
    inner->operation()->connect(q, "x");
    EXPECT_EQ(inner->operation()->operandForKey("x"), outer.get());
    // Only the outer value changes and nothing is reconnected. inner sees 5 because resolving its
    // operand gives the outer node itself, not a copy of its value.
    outer->setValue(5.0f);
    EXPECT_EQ(as<Parameter>(inner->operation()->operandForKey("x"))->value(), 5.0f);
}

TEST_F(BubbleInterfaceTest, AnInterfaceNodeWithoutItsAliasReadsAsMissing) {
    Ref<Quelcom> q = Operation::makeNode<InvisibleId>();
    Ref<Quelcom> inner = userNode("inner");
    inner->setDocument(&doc);
    inner->operation()->connect(q.get(), "x");
    EXPECT_EQ(inner->operation()->operandForKey("x"), nullptr);
    // The connection to q does exist; it is only the resolution through q that finds nothing. Code
    // that wants to know whether a key is connected has to ask for the direct operand.
    EXPECT_EQ(inner->operation()->directOperandForKey("x"), q.get());
}

TEST_F(BubbleInterfaceTest, AResultNodeAliasesTheInnerNode) {
    Ref<Parameter> inner = parameter("level", 7.0f);
    inScope(inner, b.get());
    Quelcom* r = b->addResult(inner.get());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->nameText(), "level");
    EXPECT_EQ(r->bubble(), b.get());
    // Scope and level differ for a result: the node belongs to b, while its logical level is the
    // enclosing root, where its readers are.
    EXPECT_EQ(r->logicalLevel(), root.get());
    EXPECT_EQ(r->operation()->flavor(), InvisibleId::kResultSide);
    EXPECT_EQ(b->resultForKey("level"), r);
    EXPECT_EQ(op()->outputs(), std::vector<Quelcom*>{r});
    EXPECT_TRUE(op()->keys().empty());  // result keys have no couples
    EXPECT_EQ(op()->movedRes(), 1u);

    Ref<Quelcom> reader = userNode("reader");
    inScope(reader, root.get());
    reader->operation()->connect(r, "x");
    EXPECT_EQ(reader->operation()->operandForKey("x"), inner.get());
}

TEST_F(BubbleInterfaceTest, InterfaceNamesAreUniqueAndNumberedFromOne) {
    struct Case {
        const char* outerName;  // none: unnamed
        const char* expected;
    };
    // Each row adds one operand to the same bubble, in order.
    const std::vector<Case> operands = {
        {"Master", "Operand #1"}, {nullptr, "Operand #2"}, {"speed", "speed"},
        {"speed", "Operand #3"},  {"", "Operand #4"},     {"Operand #6", "Operand #6"},
        {nullptr, "Operand #5"},
    };
    // The number is the lowest one free, not the position. The second speed becomes Operand #3
    // although it is the fourth operand, and the last row gets Operand #5 because the node named
    // Operand #6 had taken only that number. Master is not accepted as a name, and an empty name
    // counts as none.
    for (const Case& k : operands) {
        Ref<Quelcom> o = make<Quelcom>();
        // Skipping setName keeps a node that never had a name distinct from the row that sets an
        // empty one.
        if (k.outerName) o->setName(k.outerName);
        Quelcom* q = b->addOperand(o.get());
        ASSERT_TRUE(q);
        EXPECT_EQ(q->nameText(), k.expected) << (k.outerName ? k.outerName : "(unnamed)");
    }
    // Keys stay in the order of adding, so Operand #6 comes before Operand #5.
    EXPECT_EQ(op()->orderedKeys(), (std::vector<std::string>{"Operand #1", "Operand #2", "speed", "Operand #3",
                                                             "Operand #4", "Operand #6", "Operand #5"}));

    // Results are numbered on their own: the first is Result #1 although seven operands exist
    // already.
    const std::vector<Case> results = {{nullptr, "Result #1"}, {"out", "out"}, {"out", "Result #2"}, {"", "Result #3"}};
    for (const Case& k : results) {
        Ref<Quelcom> i = make<Quelcom>();
        if (k.outerName) i->setName(k.outerName);
        Quelcom* r = b->addResult(i.get());
        ASSERT_TRUE(r);
        EXPECT_EQ(r->nameText(), k.expected) << (k.outerName ? k.outerName : "(unnamed)");
    }
}

TEST_F(BubbleInterfaceTest, RedirectingAnOperandNodeRenamesTheBubblesOperand) {
    Quelcom* q = b->addOperand(outer.get());
    Ref<Parameter> other = parameter("other");
    // One connection was replaced. The bubble's table follows to the new node, but the key stays
    // speed and does not take over the name of the new node.
    EXPECT_EQ(q->operation()->redirectOperandIdenticalTo(outer.get(), other.get()), 1u);
    EXPECT_EQ(op()->directOperandForKey("speed"), other.get());
    EXPECT_EQ(q->operation()->directOperandForKey(InvisibleId::kInvisible), other.get());
    EXPECT_EQ(q->indirection(), other.get());
    EXPECT_FALSE(outer->builtOnMeAsCountedSet().contains(q));
    EXPECT_TRUE(other->builtOnMeAsCountedSet().contains(q));
    // The table refers to the new node without registering the bubble as its user; only the
    // interface node counts.
    EXPECT_FALSE(other->builtOnMeAsCountedSet().contains(b.get()));

    // A result node touches nothing of the bubble's operation.
    Ref<Parameter> inner = parameter("inner"), inner2 = parameter("inner2");
    Quelcom* r = b->addResult(inner.get());
    const std::vector<std::string> before = op()->keys();
    EXPECT_EQ(r->operation()->redirectOperandIdenticalTo(inner.get(), inner2.get()), 1u);
    EXPECT_EQ(r->indirection(), inner2.get());
    EXPECT_EQ(op()->keys(), before);
    EXPECT_EQ(op()->directOperandForKey("speed"), other.get());
}

TEST_F(BubbleInterfaceTest, ConnectingAKeyRewiresItsInterfaceNode) {
    Quelcom* q = b->addOperand(outer.get());
    Ref<Parameter> other = parameter("other");
    // The same change from the other side: connecting the key on the bubble's operation has to
    // reach q and move the user link from outer to other.
    op()->connect(other.get(), "speed");
    EXPECT_EQ(q->operation()->directOperandForKey(InvisibleId::kInvisible), other.get());
    EXPECT_EQ(q->indirection(), other.get());
    EXPECT_TRUE(other->builtOnMeAsCountedSet().contains(q));
    EXPECT_FALSE(other->builtOnMeAsCountedSet().contains(b.get()));
    EXPECT_FALSE(outer->builtOnMeAsCountedSet().contains(q));

    // connect does not create keys. An unknown one throws, and the ADD_FAILURE line is reached
    // only if the call returns normally.
    try {
        op()->connect(other.get(), "no such key");
        ADD_FAILURE() << "an unknown key was accepted";
    } catch (const AssertionFailure& failure) {
        EXPECT_STREQ(failure.what(), "Tries to connect to unknown key !");
    }
}

TEST_F(BubbleInterfaceTest, ComputingAnOperandNodeResolvesTheBubblesOperandsAgain) {
    // The outer node is itself an alias of a parameter: once the interface node computes, the
    // bubble's operand table resolves through it.
    Ref<Quelcom> alias = Operation::makeNode<RoutingId>();
    inScope(alias, root.get());
    Quelcom* q = b->addOperand(alias.get());
    const std::string key = q->nameText();
    op()->coupleForKey(key)->setPoint(alias.get());  // as connected, before any resolution
    alias->operation()->connect(outer.get(), RoutingId::kInvisible);
    // The table entry was set while alias led nowhere and has not been resolved since, so it still
    // gives alias although alias now points at outer.
    EXPECT_EQ(op()->operandForKey(key), alias.get());
    EXPECT_EQ(q->operation()->performOperation(), 2u);
    EXPECT_EQ(op()->operandForKey(key), outer.get());
    // indirection takes a single step and gives alias; resolveIndirection follows the chain to its
    // end and gives outer.
    EXPECT_EQ(q->indirection(), alias.get());
    EXPECT_EQ(q->resolveIndirection(), outer.get());

    // A result node's computation leaves the table alone.
    Quelcom* r = b->addResult(outer.get());
    // Puts the entry back to the unresolved alias, so that an unwanted resolution by the result
    // node would be visible.
    op()->coupleForKey(key)->setPoint(alias.get());
    EXPECT_EQ(r->operation()->performOperation(), 2u);
    EXPECT_EQ(op()->operandForKey(key), alias.get());
}

TEST_F(BubbleInterfaceTest, RemovingAndSwappingKeepTheNodes) {
    Ref<Parameter> second = parameter("second");
    Quelcom* q1 = b->addOperand(outer.get());
    Quelcom* q2 = b->addOperand(second.get());
    // The index names the first of two neighbours: 0 exchanges the operands at 0 and 1.
    b->swapOperandAtIndex(0);
    EXPECT_EQ(op()->orderedKeys(), (std::vector<std::string>{"second", "speed"}));
    // After the swap index 1 is speed, so q1 is the node removed and q2 stays.
    b->removeOperandAtIndex(1);
    EXPECT_EQ(op()->orderedKeys(), std::vector<std::string>{"second"});
    EXPECT_EQ(op()->coupleForKey("speed"), nullptr);
    // Neither disconnected nor deleted.
    EXPECT_EQ(q1->operation()->directOperandForKey(InvisibleId::kInvisible), outer.get());
    EXPECT_TRUE(doc.contains(q1) || q1->document() == nullptr);
    EXPECT_EQ(b->operands().size(), 1u);
    EXPECT_EQ(b->operands()[0].get(), q2);

    LogCapture logs;
    b->swapOperandAtIndex(0);  // no index 1
    b->removeOperandAtIndex(4);
    b->removeResultAtIndex(0);
    // One operand is left, so 3 lies past the end. The insertion returns null, changes no key and
    // logs a line, as do the three calls before it: four lines in all.
    EXPECT_EQ(b->insertOperand(outer.get(), q1, 3), nullptr);
    EXPECT_EQ(op()->orderedKeys(), std::vector<std::string>{"second"});
    EXPECT_EQ(logs.lines().size(), 4u);
}

TEST_F(BubbleInterfaceTest, TheDocumentTakesTheInterfaceNodesOutOfDrawing) {
    Quelcom* q = b->addOperand(outer.get());
    Quelcom* r = b->addResult(outer.get());
    // Interface nodes have no father of their own accord, so both are given one by hand to let the
    // change of document clear it.
    q->setFather(doc.root.get());
    r->setFather(doc.root.get());
    vxtest::StandInDocument other;
    b->setDocument(&other);
    EXPECT_EQ(q->father(), nullptr);
    EXPECT_EQ(r->father(), nullptr);
    EXPECT_TRUE(other.contains(b.get()));
    // other is a local and is destroyed at the end of this test, while b belongs to the fixture
    // and lives longer, so b goes back to doc first.
    b->setDocument(&doc);
}

}  // namespace
