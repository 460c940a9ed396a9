// Routing identities: a routing node is an alias of its "Invisible" node, from the connection on,
// and losing either end leaves no user pointing at a deleted node.
#include "bubbles/Molasse.h"
#include "bubbles/RoutingId.h"
#include "bubbles/BubbleTestSupport.h"

using namespace vx;
using vxtest::parameter;
using vxtest::userNode;

namespace {

class RoutingIdTest : public vxtest::BubblesTest {
protected:
    // p <- routing <- user, all in the document.
    void SetUp() override {
        BubblesTest::SetUp();
        p = parameter("p", 3.0f);
        p->setDocument(&doc);
        routing = Operation::makeNode<RoutingId>();
        routing->setDocument(&doc);
        user = userNode("user");
        user->setDocument(&doc);
        routing->operation()->connect(p.get(), RoutingId::kInvisible);
        user->operation()->connect(routing.get(), "x");
    }

    Ref<Parameter> p;
    Ref<Quelcom> routing, user;
};

TEST_F(RoutingIdTest, TheRoutingNodeReadsAsItsNodeFromTheConnectionOn) {
    // No update has run: the alias is set by the connection itself.
    EXPECT_EQ(routing->indirection(), p.get());
    EXPECT_EQ(routing->resolveIndirection(), p.get());
    EXPECT_EQ(user->operation()->operandForKey("x"), p.get());        // the very node, not a copy
    EXPECT_EQ(user->operation()->directOperandForKey("x"), routing.get());
    EXPECT_TRUE(p->builtOnMeAsCountedSet().contains(routing.get()));

    Operation* op = routing->operation();
    op->updateDefinition();
    EXPECT_EQ(op->status(), 0u);
    routing->setIndirection(nullptr);
    EXPECT_EQ(op->performOperation(), 2u);
    EXPECT_EQ(routing->indirection(), p.get());
    EXPECT_FALSE(op->multipleOutput());
    EXPECT_EQ(&op->expectedResult(), &Quelcom::staticClass());
    EXPECT_EQ(op->vignetteClass(), nullptr);  // "VRouting" is the diagram editor's
}

TEST_F(RoutingIdTest, WithoutItsNodeTheRoutingNodePointsNowhere) {
    Ref<Quelcom> lone = Operation::makeNode<RoutingId>();
    Operation* op = lone->operation();
    op->updateDefinition();
    EXPECT_EQ(op->status(), 1u);
    EXPECT_EQ(op->performOperation(), 2u);
    EXPECT_EQ(lone->indirection(), nullptr);
    // Connecting takes the document of the node's scope.
    lone->setBubble(root.get());
    op->connect(p.get(), RoutingId::kInvisible);
    EXPECT_EQ(lone->document(), &doc);
    EXPECT_EQ(lone->indirection(), p.get());
}

TEST_F(RoutingIdTest, DeletingTheRoutingNodeKeepsItsUsersConnected) {
    routing->deleteQuelcomNoUpdate();
    EXPECT_EQ(user->operation()->directOperandForKey("x"), p.get());
    EXPECT_TRUE(p->builtOnMeAsCountedSet().contains(user.get()));
    EXPECT_FALSE(p->builtOnMeAsCountedSet().contains(routing.get()));
    EXPECT_FALSE(doc.contains(routing.get()));
}

TEST_F(RoutingIdTest, DeletingTheAliasedNodeLeavesNoUserPointingAtIt) {
    p->deleteQuelcomNoUpdate();
    // The user was handed over to p while p was going: it ends with a missing operand.
    EXPECT_EQ(user->operation()->directOperandForKey("x"), nullptr);
    EXPECT_EQ(routing->operation()->directOperandForKey(RoutingId::kInvisible), nullptr);
    EXPECT_TRUE(p->builtOnMeAsCountedSet().empty());
    EXPECT_FALSE(routing->builtOnMeAsCountedSet().contains(user.get()));
}

TEST_F(RoutingIdTest, RedirectingMovesTheAlias) {
    Ref<Parameter> q = parameter("q");
    EXPECT_EQ(routing->operation()->redirectOperandIdenticalTo(p.get(), q.get()), 1u);
    EXPECT_EQ(routing->indirection(), q.get());
    EXPECT_EQ(routing->operation()->redirectOperandIdenticalTo(p.get(), q.get()), 0u);
    EXPECT_FALSE(p->builtOnMeAsCountedSet().contains(routing.get()));
}

TEST_F(RoutingIdTest, MolasseSpendsItsCountdownThenRoutes) {
    EXPECT_EQ(Molasse::spendTime(3, 5), 15u);
    EXPECT_EQ(Molasse::spendTime(), uint64_t(Molasse::kPasses) * Molasse::kSteps);
    Ref<Quelcom> slow = Operation::makeNode<Molasse>();
    slow->operation()->connect(p.get(), RoutingId::kInvisible);
    slow->setIndirection(nullptr);
    EXPECT_EQ(slow->operation()->performOperation(), 2u);
    EXPECT_EQ(slow->indirection(), p.get());
    EXPECT_EQ(slow->operation()->vignetteClass(), nullptr);
}

}  // namespace
