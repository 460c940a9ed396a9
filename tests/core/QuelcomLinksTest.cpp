// Node links: user counts, alias resolution, places, spheres, copies, deletion and small services.
#include <gtest/gtest.h>

#include <cmath>

#include "CoreStandIns.h"
#include "platform/Clock.h"
#include "core/NamedQuery.h"
#include "core/Vignette.h"
#include "platform/Dictionary.h"
#include "platform/Log.h"
#include "platform/String.h"

using namespace coretest;

// A node's users form a counted set: one user with two slots on the same operand is one entry with
// count 2, not two entries. The reciprocal count is checked beside it because it depends on what
// the user's operation really holds, so the two may differ.
TEST(QuelcomUsers, CountsOneUserPerSlotAndReciprocalFollowsTheOperands) {
    Graph g;
    ProbeOp* op = nullptr;
    Quelcom* a = g.add(makeConstant("A"));
    Quelcom* u = g.add(makeProbe("U", {"X", "Y"}, &op));
    op->connect(a, "X");
    op->connect(a, "Y");
    EXPECT_EQ(a->builtOnMeAsCountedSet().countFor(u), 2u);
    EXPECT_EQ(a->reciproqueBuiltOnMe().countFor(u), 2u);

    // A count that the operation does not confirm is not reciprocal.
    a->isOperandOf(u);
    // isOperandOf adds an entry without touching a slot, so the raw count goes from 2 to 3 while X
    // and Y still hold A just twice.
    EXPECT_EQ(a->builtOnMeAsCountedSet().countFor(u), 3u);
    EXPECT_EQ(a->reciproqueBuiltOnMe().countFor(u), 2u);
    // The unbacked entry has to go before the next step, otherwise emptying Y would leave a raw
    // count of 2 instead of 1.
    a->isNoLongerOperandOf(u);

    // Connecting null empties the slot and gives back one count. U stays a user because X still
    // holds A, and it leaves the set only when its last count goes.
    op->connect(nullptr, "Y");
    EXPECT_EQ(a->builtOnMeAsCountedSet().countFor(u), 1u);
    EXPECT_EQ(a->reciproqueBuiltOnMe().countFor(u), 1u);
    ASSERT_EQ(a->builtOnMe().size(), 1u);
}

// The order of users is part of the contract, so the lists are compared as vectors. Forty users
// with removals from the front, middle and end would show an entry moved into a gap.
TEST(QuelcomUsers, UsersKeepInsertionOrderAcrossManyUsers) {
    Graph g;
    Quelcom* a = g.add(makeConstant("A"));
    std::vector<Quelcom*> users;
    for (int i = 0; i < 40; ++i) {
        ProbeOp* op = nullptr;
        users.push_back(g.add(makeProbe("U" + std::to_string(i), {"X"}, &op)));
        op->connect(a, "X");
    }
    EXPECT_EQ(a->builtOnMe(), users);
    // Removing users from the middle keeps the order of the others; re-adding appends.
    for (int i = 0; i < 40; i += 3) users[i]->operation()->detachOperandIdenticalTo(a);
    // Indices 0, 3, 6 up to 39 have been detached, which is 14 of the 40, so 26 users must remain
    // in their old relative order.
    std::vector<Quelcom*> rest;
    for (int i = 0; i < 40; ++i)
        if (i % 3) rest.push_back(users[i]);
    EXPECT_EQ(a->builtOnMe(), rest);
    // U0 was the first user before it was detached. Its old place is not remembered, so it now
    // comes last.
    users[0]->operation()->connect(a, "X");
    rest.push_back(users[0]);
    EXPECT_EQ(a->builtOnMe(), rest);
}

// A null user must be both reported and ignored: the message alone would not show that no null
// entry got into the set.
TEST(QuelcomUsers, LinkingNoUserIsRefused) {
    LogCapture capture;
    auto a = makeConstant("A");
    a->isOperandOf(nullptr);
    EXPECT_TRUE(capture.contains("Attempt to link an object with nil"));
    EXPECT_TRUE(a->builtOnMeAsCountedSet().empty());
}

TEST(QuelcomUsers, DerivedListsFilterByScopeAndVignettes) {
    Graph g;
    Quelcom* a = g.add(makeConstant("A"));
    ProbeOp* op = nullptr;
    Quelcom* u = g.add(makeProbe("U", {"X"}, &op));
    op->connect(a, "X");
    auto v = make<Vignette>();
    v->setRepresentant(a);
    // The user entry for the vignette is made by hand, so A now has two users of different kinds,
    // the probe U and the vignette.
    a->isOperandOf(v.get());
    g.add(v);

    // The persistent list has both users, and the compact one leaves out the vignette. The scoped
    // list keeps only users found in the given set, here U alone.
    EXPECT_EQ(a->persistentBuiltOnMe().size(), 2u);
    EXPECT_EQ(a->compactBuiltOnMe().size(), 1u);
    EXPECT_TRUE(a->compactBuiltOnMe().contains(u));
    NodeSet scope{u};
    EXPECT_EQ(a->persistentBOMMembersOnly(scope).size(), 1u);
    EXPECT_TRUE(a->persistentBOMMembersOnly(scope).contains(u));
    // The vignette's operands are its representant, so it is a confirmed user.
    EXPECT_EQ(a->reciproqueBuiltOnMe().countFor(v.get()), 1u);
}

// The links run A to I1 to I2 to U. Users that are interface nodes are passed through and replaced
// by their own users, so the answer for A is U and neither I1 nor I2.
TEST(QuelcomUsers, TraversingBubblesLooksThroughInterfaceNodes) {
    Graph g;
    Quelcom* a = g.add(makeConstant("A"));
    TestInvisibleId* i1 = nullptr;
    TestInvisibleId* i2 = nullptr;
    Quelcom* n1 = g.add(makeComputed<TestInvisibleId>("I1", &i1));
    Quelcom* n2 = g.add(makeComputed<TestInvisibleId>("I2", &i2));
    ProbeOp* op = nullptr;
    Quelcom* u = g.add(makeProbe("U", {"X"}, &op));
    i1->connect(a, "Invisible");
    i2->connect(n1, "Invisible");
    op->connect(n2, "X");
    // Interface nodes that use each other must not make the walk go round.
    i1->connect(n2, "Invisible");
    i1->connect(a, "Invisible");
    // I1's slot is back on A, so the loop now exists in the user sets alone: I1 is used by I2, and
    // I2 is used by both U and I1. A walk that did not remember the nodes it had passed would go
    // from I2 to I1 and back without end.
    n2->isOperandOf(n1);
    const std::vector<Quelcom*> seen = a->builtOnMeTraverseBulles();
    EXPECT_EQ(seen, std::vector<Quelcom*>{u});
}

// Resolving follows the aliases to the node that has none, and a node without an alias resolves to
// itself. A ring has no such end, so null is the answer and callers must be ready for it.
TEST(QuelcomIndirection, ChainsResolveToTheirEndAndCyclesToNone) {
    auto a = makeConstant("A"), b = makeConstant("B"), c = makeConstant("C");
    a->setIndirection(b.get());
    b->setIndirection(c.get());
    EXPECT_EQ(a->resolveIndirection(), c.get());
    EXPECT_EQ(c->resolveIndirection(), c.get());
    // This closes the ring A to B to C to A, so every member loses its end, not just the node that
    // was changed.
    c->setIndirection(a.get());
    EXPECT_EQ(a->resolveIndirection(), nullptr);
    EXPECT_EQ(b->resolveIndirection(), nullptr);
    // A chain that leads into a cycle resolves to none as well.
    auto d = makeConstant("D");
    // D stands outside the ring, and the walk D, B, C, A, B never returns to D. Comparing each
    // step with the starting node alone would therefore not stop it.
    d->setIndirection(b.get());
    EXPECT_EQ(d->resolveIndirection(), nullptr);
    c->setIndirection(nullptr);  // breaks the owning cycle
    EXPECT_EQ(d->resolveIndirection(), c.get());
}

// The chain of fathers is leaf, mid, top. The cases after the plain ones settle what the walk
// answers when it ends without meeting the container asked for.
TEST(QuelcomPlace, FatherBubbleAndDescendants) {
    TestDocument doc;
    auto rootContainer = make<TestContainer>();
    doc.root = rootContainer.get();
    auto top = make<TestContainer>(), mid = make<TestContainer>();
    auto leaf = makeConstant("leaf");
    leaf->setDocument(&doc);
    mid->setFather(top.get());
    leaf->setFather(mid.get());
    EXPECT_TRUE(leaf->isDescendantOf(top.get()));
    EXPECT_TRUE(leaf->isDescendantOf(mid.get()));
    EXPECT_FALSE(mid->isDescendantOf(leaf.get()));
    // The root container counts as none: a chain ending without a father answers YES.
    EXPECT_TRUE(leaf->isDescendantOf(rootContainer.get()));
    // Null is answered like the root container: top has no father yet, so the chain runs out and
    // the answer is true.
    EXPECT_TRUE(leaf->isDescendantOf(nullptr));
    // A node that is its own father is a top container and keeps that father.
    top->setFather(top.get());
    top->setFather(mid.get());
    EXPECT_EQ(top->father(), top.get());
    // The walk now stops at top, which is its own father. That too counts as reaching the end, so
    // even an unrelated new container gets true.
    EXPECT_TRUE(leaf->isDescendantOf(make<TestContainer>().get()));
    // A cycle of fathers ends the walk.
    auto x = make<TestContainer>(), y = make<TestContainer>();
    // With x and y as each other's father, the walk comes to no end and does not meet leaf. It
    // must stop and answer false, unlike a chain that runs out.
    x->setFather(y.get());
    y->setFather(x.get());
    EXPECT_FALSE(x->isDescendantOf(leaf.get()));
}

// The scopes are nested as n in inner, inner in outer, outer in root. Only outer carries a locked
// operation, so the lock has to be found by going outwards from n.
TEST(QuelcomPlace, ScopesLockedOperandsAndLogicalLevel) {
    auto root = make<TestScope>(), outer = make<TestScope>(), inner = make<TestScope>();
    TestDocument doc;  // its nodes name the scopes, so it ends first
    root->exactBulle = false;
    doc.rootScopeNode = root.get();
    struct LockingOp : ProbeOp {
        bool isLocked() const override { return true; }
    };
    auto locking = make<LockingOp>();
    outer->initWithOperation(locking.get());
    outer->setBubble(root.get());
    inner->setBubble(outer.get());

    auto n = makeConstant("n");
    n->setDocument(&doc);
    n->setBubble(inner.get());
    EXPECT_TRUE(n->hasOperandsLocked());
    // The answer is the scope that carries the lock, not the nearest one: inner is passed over
    // because it has no locked operation.
    EXPECT_EQ(n->isInsideLockedBulle(), outer.get());
    EXPECT_EQ(n->logicalLevel(), inner.get());
    inner->exactBulle = false;  // a subclass of the scope class does not lock operands
    EXPECT_FALSE(n->hasOperandsLocked());

    TestInvisibleId* id = nullptr;
    auto result = makeComputed<TestInvisibleId>("result", &id);
    result->setBubble(inner.get());
    // With flavor 1 the result node belongs logically one scope further out, so outer is given
    // although its bubble is inner. Flavor 0 brings the answer back to inner.
    id->setFlavor(1);
    EXPECT_EQ(result->logicalLevel(), outer.get());
    id->setFlavor(0);
    EXPECT_EQ(result->logicalLevel(), inner.get());
}

// Setting the scope of one output must carry over to the others. Since each output has the same
// operation, passing the change on blindly would go back and forth between main and extra for
// ever.
TEST(QuelcomPlace, BubbleFollowsToOtherOutputsOnce) {
    struct TwoOutputs : ProbeOp {
        bool multipleOutput() const override { return true; }
        std::vector<Quelcom*> outputs() const override { return {representant(), second}; }
        // A plain pointer that holds no reference: the test's own reference to extra keeps the
        // node alive while the operation lists it.
        Quelcom* second = nullptr;
    };
    auto op = make<TwoOutputs>();
    Ref<Quelcom> main = op->initWithRepresentant(nullptr);
    auto extra = makeConstant("extra");
    extra->setOperation(op.get());  // both outputs carry the same operation
    op->second = extra.get();
    auto scope = make<TestScope>();
    main->setBubble(scope.get());
    EXPECT_EQ(extra->bubble(), scope.get());
    // The shared operation is taken off extra and given main as its representant, so that just one
    // node is tied to it when the references end.
    extra->setOperation(nullptr);
    op->setRepresentant(main.get());
}

TEST(QuelcomSphere, AggregationTable) {
    // c0 and r0 are the sphere the node starts with, p and x the sphere added to it, c and r the
    // expected result.
    struct Case {
        Vec3f c0;
        float r0;
        Vec3f p;
        float x;
        Vec3f c;
        float r;
    };
    const Case cases[] = {
        {{0, 0, 0}, 10, {1, 0, 0}, 2, {0, 0, 0}, 10},      // inside: unchanged
        {{0, 0, 0}, 1, {1, 0, 0}, 5, {1, 0, 0}, 5},        // contains: replaced
        {{2, 2, 2}, 1, {2, 2, 2}, 3, {2, 2, 2}, 3},        // same centre, larger radius
        {{0, 0, 0}, 1, {4, 0, 0}, 1, {2, 0, 0}, 3},        // apart: spans -1..5
        {{0, 0, 0}, 2, {0, 3, 0}, 2, {0, 1.5f, 0}, 3.5f},  // overlapping: spans -2..5
    };
    // When neither sphere holds the other, the result spans both along the line of centres. For
    // centres 0 and 4 with radius 1 the ends are -1 and 5, so the radius is 6 / 2 = 3 and the
    // centre is -1 + 3 = 2.
    for (const Case& k : cases) {
        auto n = makeConstant("s");
        n->setCenter(k.c0);
        n->setRadius(k.r0);
        n->aggregateCenter(k.p, k.x);
        Vec3f c;
        ASSERT_TRUE(n->center(c));
        EXPECT_FLOAT_EQ(c.x, k.c.x);
        EXPECT_FLOAT_EQ(c.y, k.c.y);
        EXPECT_FLOAT_EQ(c.z, k.c.z);
        EXPECT_FLOAT_EQ(n->radius(), k.r);
    }
    // A node without a sphere takes the first one as it is. Clearing removes the centre
    // altogether, so center() answers false again instead of giving the origin.
    auto fresh = makeConstant("f");
    fresh->aggregateCenter({1, 2, 3}, 4);
    Vec3f c;
    ASSERT_TRUE(fresh->center(c));
    EXPECT_EQ(c, (Vec3f{1, 2, 3}));
    EXPECT_FLOAT_EQ(fresh->radius(), 4);
    fresh->clearCenterAndRadius();
    EXPECT_FALSE(fresh->center(c));
    EXPECT_EQ(fresh->radius(), 0.0f);
}

// Copying an alias copies the node it resolves to, so the result has the class and value of the
// target. The stamp goes from 1234 to 1235, which keeps the copy's date distinct from the
// source's.
TEST(QuelcomCopy, CopiesFollowTheAliasAndTakeTheStampPlusOne) {
    auto value = make<TestValue>();
    value->value = 2.5f;
    value->setDateOfBirth(1234.0);
    value->setCenter({1, 1, 1});
    value->setRadius(3);
    auto alias = makeConstant("alias");
    alias->setIndirection(value.get());
    Ref<Quelcom> c = alias->copyNode();
    auto* v = dynamic_cast<TestValue*>(c.get());
    ASSERT_NE(v, nullptr);
    EXPECT_NE(v, value.get());
    EXPECT_EQ(v->value, 2.5f);
    EXPECT_EQ(v->dateOfBirth(), 1235.0);
    EXPECT_FLOAT_EQ(v->radius(), 3);
    // The copy carries the data and the sphere but no operation.
    EXPECT_EQ(v->operation(), nullptr);

    auto plain = makeConstant("plain");
    Ref<Quelcom> pc = plain->copyNode();
    // The class descriptors are compared by address, which shows the exact class, where a cast
    // would also accept a subclass.
    EXPECT_EQ(&pc->isa(), &Quelcom::staticClass());
    EXPECT_NE(pc.get(), plain.get());
    // A node without centre gives its copy the origin as centre.
    auto target = makeConstant("t");
    target->copyPropertiesFrom(*plain);
    Vec3f centre;
    ASSERT_TRUE(target->center(centre));
    EXPECT_EQ(centre, Vec3f{});
}

TEST(QuelcomStamp, NewNodesTakeTheMicrosecondStamp) {
    const double before = static_cast<double>(microsecondStamp());
    auto n = makeConstant("n");
    const double after = static_cast<double>(microsecondStamp());
    // The stamp is taken between two readings of the same clock, so it must lie within them. After
    // a wrap the second reading is the smaller one and the bounds mean nothing, so they are
    // skipped.
    if (after >= before) {  // the low 32 bits may wrap in between
        EXPECT_GE(n->dateOfBirth(), before);
        EXPECT_LE(n->dateOfBirth(), after);
    }
    EXPECT_EQ(n->dateOfBirth(), std::floor(n->dateOfBirth()));
    EXPECT_TRUE(n->regular());
    EXPECT_EQ(n->precedence(), 0u);
}

// N sits in the middle: A is its operand, and U uses it in two slots. Deletion has to undo the
// links on both sides, or A would go on naming a deleted user and U would keep a deleted operand.
TEST(QuelcomDeletion, DetachEmptiesUsersSlotsAndOperandsForget) {
    auto scope = make<TestScope>();
    TestDocument doc;
    ProbeOp* uop = nullptr;
    ProbeOp* nop = nullptr;
    auto a = makeConstant("A");
    auto n = makeProbe("N", {"In"}, &nop);
    auto u = makeProbe("U", {"X", "Y"}, &uop);
    doc.adopt(a);
    doc.adopt(n);
    doc.adopt(u);
    nop->connect(a.get(), "In");
    uop->connect(n.get(), "X");
    uop->connect(n.get(), "Y");
    auto container = make<TestContainer>();
    container->addObject(n.get());
    // The scope and the document write their calls into one list, so the order can be checked
    // across both objects.
    scope->calls = &doc.calls;
    n->setBubble(scope.get());

    n->deleteQuelcomNoUpdate();
    EXPECT_EQ(uop->directOperandForKey("X"), nullptr);
    EXPECT_EQ(uop->directOperandForKey("Y"), nullptr);
    EXPECT_TRUE(uop->operands().empty());
    EXPECT_TRUE(a->builtOnMeAsCountedSet().empty());
    EXPECT_TRUE(n->builtOnMeAsCountedSet().empty());
    EXPECT_TRUE(n->whereUsed().empty());
    EXPECT_EQ(container->members.size(), 1u);  // containers are left as they are
    EXPECT_EQ(nop->died, 1);
    const std::vector<std::string> order{"removeElement", "moveQuelcom:none", "removeUserQuelcom", "removeQuelcom"};
    EXPECT_EQ(doc.calls, order);
    EXPECT_FALSE(doc.holds(n.get()));
    // The container still holds N after the deletion, so the test takes it out by hand.
    container->removeObject(n.get());
}

// Users whose operations do not take the node (links out of step) hold references through its
// user set: once the node is deleted nothing may keep it, itself as its own user included.
TEST(QuelcomDeletion, UsersOutOfStepDoNotKeepADeletedNodeAlive) {
    TestDocument doc;
    auto self = makeProbe("Self", {"In"});
    auto a = makeProbe("A", {"In"});
    auto b = makeProbe("B", {"In"});
    auto taken = makeConstant("Taken");
    ProbeOp* uop = nullptr;
    auto user = makeProbe("U", {"X"}, &uop);
    for (const auto& n : {self, a, b, taken, user}) doc.adopt(n);
    // No slot backs these entries: Self is its own user, and A and B are users of each other. Each
    // entry holds a reference, so without clearing the sets these nodes would keep themselves or
    // one another alive.
    self->isOperandOf(self.get());
    a->isOperandOf(b.get());
    b->isOperandOf(a.get());
    uop->connect(taken.get(), "X");
    taken->isOperandOf(user.get());  // a second entry for one slot: one is out of step

    for (Quelcom* n : {self.get(), a.get(), b.get(), taken.get()}) n->deleteQuelcomNoUpdate();
    // The counts are read only after all four deletions, because a reference to one node may sit
    // in the user set of another that is deleted later.
    for (Quelcom* n : {self.get(), a.get(), b.get(), taken.get()}) {
        EXPECT_TRUE(n->builtOnMeAsCountedSet().empty()) << n->description();
        EXPECT_EQ(n->retainCount(), 1) << n->description();  // this test's hold alone
    }
    EXPECT_EQ(uop->directOperandForKey("X"), nullptr);
    EXPECT_EQ(user->retainCount(), 2);  // the test's and the document's
}

// The node and its containers know each other, so removal must clear both sides. A container that
// does not hold the node is ignored and leaves the two real entries alone.
TEST(QuelcomDeletion, RemoveWhereUsedAsksEveryContainer) {
    auto n = makeConstant("n");
    auto c1 = make<TestContainer>(), c2 = make<TestContainer>();
    c1->addObject(n.get());
    c2->addObject(n.get());
    EXPECT_EQ(n->whereUsed().size(), 2u);
    n->isNoLongerUsedIn(make<TestContainer>().get());  // absent: nothing
    EXPECT_EQ(n->whereUsed().size(), 2u);
    n->removeWhereUsed();
    EXPECT_TRUE(n->whereUsed().empty());
    EXPECT_TRUE(c1->members.empty());
    EXPECT_TRUE(c2->members.empty());
}

TEST(QuelcomServices, NamesLogsDescriptionsAndQueries) {
    auto n = makeProbe("first", {});
    n->setName("Trace me");
    EXPECT_EQ(n->nameText(), "Trace me");
    EXPECT_TRUE(n->description().starts_with("Quelcom,CoreTestProbe Name : Trace me 0x"));
    // Without an operation, the place of its class name is filled with "(null)", so the parts of
    // the description keep their positions.
    EXPECT_EQ(makeConstant("c")->description().find("Quelcom,(null) Name : c 0x"), 0u);
    EXPECT_NE(n->view().find(" / <CoreTestProbe: 0x"), std::string::npos);
    EXPECT_EQ(n->tagDescription(), "---");

    // There is no log object until the first phrase, and clearing goes back to none, not to an
    // empty text. Phrases are joined without a separator, hence the space inside the first one.
    EXPECT_EQ(n->log(), nullptr);
    n->logPhrase("one ");
    n->logPhrase("two");
    ASSERT_NE(n->log(), nullptr);
    EXPECT_EQ(n->log()->utf8(), "one two");
    n->clearLog();
    EXPECT_EQ(n->log(), nullptr);

    n->setRadius(2.5f);
    // A query can be looked up by its full selector or by the short name turned into one by
    // querySelector. An unknown selector gives null, so the result must be tested before it is
    // called.
    const QueryMethod* radius = findQuery(*n, "queryRADIUS:");
    const QueryMethod* updates = findQuery(*n, querySelector("UPDATES"));
    ASSERT_NE(radius, nullptr);
    ASSERT_NE(updates, nullptr);
    EXPECT_EQ((*radius)(*n), 2.5f);
    // autoUpdate runs twice, but only the second call follows markAsUpdate with the same pass
    // number, and the count comes out as 1.
    n->autoUpdate(1);
    n->markAsUpdate(2);
    n->autoUpdate(2);
    EXPECT_EQ((*updates)(*n), 1.0f);
    EXPECT_EQ(findQuery(*n, "queryNOTHING:"), nullptr);
    EXPECT_EQ(n->allVignettesWeak(), nullptr);
}

// Each edit gives the recorder a closure that restores the state before it. Two fathers, two
// connections and one name make five entries, at indices 0 to 4.
TEST(QuelcomUndo, EditsRegisterTheirInverseFirstAndNothingWithoutRecorder) {
    TestDocument doc;
    RecordingUndo undo;
    doc.undo = &undo;
    ProbeOp* op = nullptr;
    auto n = makeProbe("n", {"X"}, &op);
    auto a = makeConstant("a"), b = makeConstant("b");
    doc.adopt(n);
    auto f1 = make<TestContainer>(), f2 = make<TestContainer>();
    n->setFather(f1.get());
    n->setFather(f2.get());
    op->connect(a.get(), "X");
    op->connect(b.get(), "X");
    n->recordName("named");
    ASSERT_EQ(undo.selectors, (std::vector<std::string>{"setFather:", "setFather:", "connect:toKey:", "connect:toKey:",
                                                        "recordName:"}));
    // Undo in reverse order restores each previous state.
    undo.inverses[4]();
    EXPECT_EQ(n->nameText(), "n");
    // Index 3 is the second connection. Its inverse puts A back into X and also takes away B's
    // user entry, so the slot and the user sets stay in step.
    undo.inverses[3]();
    EXPECT_EQ(op->directOperandForKey("X"), a.get());
    EXPECT_TRUE(b->builtOnMeAsCountedSet().empty());
    // Index 1 is the second setFather, so the father returns to f1. The first connection at index
    // 2 is not undone, and X still holds A.
    undo.inverses[1]();
    EXPECT_EQ(n->father(), f1.get());

    doc.undo = nullptr;
    // The count is taken here and not assumed to be 5, because running the inverses performs edits
    // that may have been recorded as well.
    const size_t count = undo.selectors.size();
    op->connect(b.get(), "X");
    EXPECT_EQ(undo.selectors.size(), count);
    doc.deleteAll();
}
