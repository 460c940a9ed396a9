// Marking, loops and precedence, driven through passes of the test driver.
#include <gtest/gtest.h>

#include "CoreStandIns.h"
#include "PassDriver.h"
#include "platform/Log.h"

using namespace coretest;

namespace {

// A document with named nodes: constants, probes with one key per operand, and forks.
struct Net {
    TestDocument doc;
    PassDriver pass{doc};
    std::vector<std::string> order;

    Quelcom* constant(const std::string& name) { return doc.adopt(makeConstant(name)); }
    // A node without operands whose computation reports a change: where a pass starts.
    Quelcom* source(const std::string& name) { return probe(name, {}); }
    Quelcom* probe(const std::string& name, std::vector<Quelcom*> operands) {
        ProbeOp* op = nullptr;
        Quelcom* n = doc.adopt(makeProbe(name, {}, &op));
        op->order = &order;
        for (size_t i = 0; i < operands.size(); ++i) {
            op->addOperandWithKey("K" + std::to_string(i));
            op->connect(operands[i], "K" + std::to_string(i));
        }
        return n;
    }
    Quelcom* fork(const std::string& name, Quelcom* feed, Quelcom* origin = nullptr) {
        TestFork* op = nullptr;
        Quelcom* n = doc.adopt(makeComputed<TestFork>(name, &op));
        op->order = &order;
        if (feed) op->connect(feed, "Alimentation");
        if (origin) op->connect(origin, "Origin");
        return n;
    }
    static ProbeOp* probeOf(Quelcom* n) { return static_cast<ProbeOp*>(n->operation()); }
    static TestFork* forkOf(Quelcom* n) { return static_cast<TestFork*>(n->operation()); }
};

std::vector<Quelcom*> sorted(std::vector<Quelcom*> v) {
    std::sort(v.begin(), v.end());
    return v;
}

}  // namespace

TEST(Marking, ChainIsMarkedOrderedAndEvaluatedOnce) {
    Net net;
    Quelcom* a = net.source("A");
    Quelcom* b = net.probe("B", {a});
    Quelcom* c = net.probe("C", {b});
    ASSERT_TRUE(net.pass.run({a}, true));
    EXPECT_EQ(sorted(net.pass.bundle.members()), sorted({a, b, c}));
    EXPECT_EQ(a->precedence(), 2u);
    EXPECT_EQ(b->precedence(), 3u);
    EXPECT_EQ(c->precedence(), 4u);
    EXPECT_EQ(b->layoutHint(), 3u);
    EXPECT_EQ(net.pass.evaluatedNames(), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_FALSE(a->marking());
    EXPECT_TRUE(net.doc.flow.updateFlowStack().empty());
}

TEST(Marking, DiamondJoinIsComputedOnceAfterBothBranches) {
    Net net;
    Quelcom* a = net.source("A");
    Quelcom* b = net.probe("B", {a});
    Quelcom* c = net.probe("C", {a});
    Quelcom* d = net.probe("D", {b, c});
    ASSERT_TRUE(net.pass.run({a}, true));
    EXPECT_EQ(d->precedence(), 4u);
    EXPECT_EQ(net.order, (std::vector<std::string>{"A", "B", "C", "D"}));
    // A value change without edit keeps the precedences and evaluates the same way.
    net.order.clear();
    ASSERT_TRUE(net.pass.run({a}, false));
    EXPECT_EQ(net.order, (std::vector<std::string>{"A", "B", "C", "D"}));
    EXPECT_EQ(d->precedence(), 4u);
}

TEST(Marking, LoopWithoutForkIsRefusedAndNothingIsEvaluated) {
    Net net;
    Quelcom* a = net.probe("A", {});
    Quelcom* b = net.probe("B", {a});
    Net::probeOf(a)->addOperandWithKey("Back");
    Net::probeOf(a)->connect(b, "Back");
    LogCapture capture;
    EXPECT_FALSE(net.pass.run({a}, true));
    EXPECT_TRUE(net.order.empty());
    EXPECT_TRUE(capture.lines().empty());  // refused without a message of its own
}

TEST(Marking, LoopThroughOneForkIsRecordedWithItsPrecedence) {
    Net net;
    Quelcom* outside = net.source("Outside");
    Quelcom* origin = net.constant("Origin");
    Quelcom* f = net.fork("F", nullptr, origin);
    Quelcom* b = net.probe("B", {f, outside});
    Quelcom* c = net.probe("C", {b});
    Net::forkOf(f)->connect(c, "Alimentation");
    ASSERT_TRUE(net.pass.run({outside}, true));

    for (Quelcom* n : {f, b, c}) {
        ASSERT_EQ(n->loops().size(), 1u) << n->nameText();
        EXPECT_EQ(n->loops()[0].get(), f);
    }
    EXPECT_TRUE(outside->loops().empty());
    const NodeSet& content = Net::forkOf(f)->loopContent();
    EXPECT_TRUE(content.contains(f) && content.contains(b) && content.contains(c));
    EXPECT_EQ(content.size(), 3u);
    // The fork comes right after the loop's outside operands: Origin (2) and Outside (2).
    EXPECT_EQ(f->precedence(), 3u);
    EXPECT_EQ(b->precedence(), 4u);
    EXPECT_EQ(c->precedence(), 5u);
    const NodeSet& external = static_cast<ForkLoops*>(Net::forkOf(f))->externalOperands();
    EXPECT_TRUE(external.contains(outside) && external.contains(origin));
    EXPECT_EQ(external.size(), 2u);
    // The fork is registered as a user of the outside operands.
    EXPECT_TRUE(outside->builtOnMeAsCountedSet().contains(f));
    // The fork, registered on Outside, comes before B; C's change does not bring it back.
    EXPECT_EQ(net.order, (std::vector<std::string>{"Outside", "F", "B", "C"}));

    // A new edit rebuilds the same loop.
    net.order.clear();
    ASSERT_TRUE(net.pass.run({origin}, true));
    EXPECT_EQ(Net::forkOf(f)->loopContent().size(), 3u);
    EXPECT_EQ(f->precedence(), 3u);
}

TEST(Marking, LoopWithoutOutsideOperandsGivesTheForkPrecedenceTwo) {
    Net net;
    Quelcom* f = net.fork("F", nullptr);
    Quelcom* b = net.probe("B", {f});
    Net::forkOf(f)->connect(b, "Alimentation");
    ASSERT_TRUE(net.pass.run({f}, true));
    EXPECT_EQ(f->precedence(), 2u);
    EXPECT_EQ(b->precedence(), 3u);
}

TEST(Marking, LoopThroughTwoForksIsRefusedWithBothMessages) {
    Net net;
    Quelcom* f1 = net.fork("F1", nullptr);
    Quelcom* f2 = net.fork("F2", f1);
    Net::forkOf(f1)->connect(f2, "Alimentation");
    LogCapture capture;
    EXPECT_FALSE(net.pass.run({f1}, true));
    EXPECT_TRUE(capture.contains("Invalide multiple Fork loop in diagram : ("));
    EXPECT_TRUE(capture.contains("Forks : ("));
    EXPECT_TRUE(net.order.empty());
}

TEST(Marking, JoiningAMarkedLoopExtendsItBackAlongThePath) {
    // F -> X -> Y -> F is closed first; X's second user P leads back into Y, which is already
    // marked: P lies between two nodes of the loop and joins it.
    Net net;
    Quelcom* f = net.fork("F", nullptr);
    Quelcom* x = net.probe("X", {f});
    Quelcom* y = net.probe("Y", {x});
    Quelcom* p = net.probe("P", {x});
    Net::probeOf(y)->addOperandWithKey("K1");
    Net::probeOf(y)->connect(p, "K1");
    Net::forkOf(f)->connect(y, "Alimentation");
    Quelcom* z = net.probe("Z", {y});  // leaves the loop
    ASSERT_EQ(x->builtOnMe(), (std::vector<Quelcom*>{y, p}));
    ASSERT_TRUE(net.pass.run({f}, true));
    for (Quelcom* n : {f, x, y, p}) EXPECT_TRUE(n->isInLoop(f)) << n->nameText();
    EXPECT_FALSE(z->isInLoop(f));
    EXPECT_TRUE(Net::forkOf(f)->loopContent().contains(p));
    EXPECT_EQ(Net::forkOf(f)->loopContent().size(), 4u);
    EXPECT_EQ(f->precedence(), 2u);
    EXPECT_LT(x->precedence(), p->precedence());
    EXPECT_LT(p->precedence(), y->precedence());
    EXPECT_LT(y->precedence(), z->precedence());
}

TEST(Marking, InterlockedLoopsAreComputedAsOne) {
    // Two loops through forks F and G that feed each other from outside: each loop's outside
    // operand lies in the other loop.
    Net net;
    Quelcom* s = net.constant("S");
    Quelcom* f = net.fork("F", nullptr);
    Quelcom* g = net.fork("G", nullptr);
    Quelcom* a = net.probe("A", {f, s});
    Quelcom* b = net.probe("B", {g, a});
    Net::forkOf(f)->connect(a, "Alimentation");
    Net::forkOf(g)->connect(b, "Alimentation");
    Net::forkOf(g)->connect(a, "Origin");  // G's loop takes an outside operand from F's loop
    Net::forkOf(f)->connect(b, "Origin");  // and F's loop one from G's
    LogCapture capture;
    ASSERT_TRUE(net.pass.run({s}, true));
    EXPECT_FALSE(capture.contains("Flow stack inconsistent"));
    for (Quelcom* n : {f, g, a, b}) {
        EXPECT_GE(n->precedence(), 2u) << n->nameText();
        EXPECT_LT(n->precedence(), Quelcom::kPrecedenceInvalidLoop) << n->nameText();
    }
    EXPECT_TRUE(a->isInLoop(f));
    EXPECT_TRUE(b->isInLoop(g));
    EXPECT_TRUE(b->isInLoop(f));
    // Both forks take their precedence from the one operand outside both loops.
    EXPECT_EQ(f->precedence(), 3u);
    EXPECT_EQ(g->precedence(), 3u);
    EXPECT_EQ(a->precedence(), 4u);
    EXPECT_EQ(b->precedence(), 5u);
}

TEST(Marking, ForklessLoopReachedByPrecedenceIsInvalid) {
    // Marking without an edit does not look for loops; precedence finds the user computed first.
    Net net;
    Quelcom* a = net.probe("A", {});
    Quelcom* b = net.probe("B", {a});
    ASSERT_TRUE(net.pass.run({a}, true));
    Net::probeOf(a)->addOperandWithKey("Back");
    Net::probeOf(a)->connect(b, "Back");
    a->setPrecedence(0);
    EXPECT_EQ(a->cachePrecedence(), Quelcom::kPrecedenceInvalidLoop);
    EXPECT_TRUE(a->closesInvalidLoop());
    a->setPrecedence(0);
    EXPECT_FALSE(a->closesInvalidLoop());
}

TEST(Marking, SpecialLinksAndInterfaceNodesInPrecedence) {
    struct Giver : ProbeOp {
        uint32_t givePrecedenceTo(Quelcom*) override { return 7; }
    };
    auto scope = make<TestScope>();  // outlives the nodes that name it as their scope
    Net net;
    auto giverOp = make<Giver>();
    Ref<Quelcom> carrier = giverOp->initWithRepresentant(nullptr);
    net.doc.adopt(carrier);
    Quelcom* extra = net.probe("Extra", {});
    extra->setSpecialLink(carrier.get());
    EXPECT_EQ(extra->cachePrecedence(), 7u);
    EXPECT_EQ(extra->layoutHint(), 7u);
    Quelcom* lone = net.probe("Lone", {});
    EXPECT_EQ(lone->cachePrecedence(), 2u);

    TestInvisibleId* id = nullptr;
    Quelcom* iface = net.doc.adopt(makeComputed<TestInvisibleId>("iface", &id));
    iface->setBubble(scope.get());
    Quelcom* deep = net.constant("deep");
    Quelcom* d1 = net.probe("D1", {deep});
    Quelcom* d2 = net.probe("D2", {d1});
    id->connect(d2, "Invisible");
    Quelcom* user = net.probe("User", {iface});
    EXPECT_EQ(user->cachePrecedence(), 6u);
    EXPECT_EQ(user->layoutHint(), 2u);  // an operand interface node counts as depth 1
    EXPECT_EQ(scope->bullePrecedences, 1);
    Quelcom* user2 = net.probe("User2", {iface, d1});
    id->setFlavor(1);  // result interface nodes do not count
    EXPECT_EQ(user2->cachePrecedence(), 6u);
    EXPECT_EQ(user2->layoutHint(), 4u);
}

TEST(Marking, VanishedUserIsLogged) {
    // An operation that drops its operand while its node is being marked.
    Net net;
    Quelcom* a = net.constant("A");
    Quelcom* b = net.probe("B", {a});
    auto op = make<Dropper>();
    Ref<Quelcom> c = op->initWithRepresentant(nullptr);
    net.doc.adopt(c);
    op->connect(b, "Origin");
    op->victim = b;
    op->source = a;
    LogCapture capture;
    ASSERT_TRUE(net.pass.run({a}, true));
    EXPECT_TRUE(capture.contains("has disappeared from"));
}

TEST(BoundedMarking, CollectsDownToTheStopWithoutEnteringIt) {
    Net net;
    Quelcom* start = net.constant("start");
    Quelcom* m1 = net.probe("M1", {start});
    Quelcom* m2 = net.probe("M2", {start, m1});
    Quelcom* stop = net.probe("Stop", {m2});
    Quelcom* after = net.probe("After", {stop});
    Quelcom* side = net.probe("Side", {m1});
    stop->markAsUpdate(42);
    NodeSet bundle;
    EXPECT_TRUE(start->markFlowingDownUntil(stop, bundle));
    EXPECT_EQ(sorted(bundle.members()), sorted({start, m1, m2, side}));
    EXPECT_FALSE(bundle.contains(after));
    for (Quelcom* n : bundle) {
        EXPECT_EQ(n->updateId(), 42u);
        EXPECT_FALSE(n->marking());
        EXPECT_FALSE(n->updated());
    }

    // With a trace every visit is logged, repeated ones as alerts; the result is the same.
    NodeSet traced;
    LogCapture capture;
    EXPECT_TRUE(start->markFlowingDownUntil(stop, traced, true));
    EXPECT_EQ(traced, bundle);
    EXPECT_TRUE(capture.contains("Alert already visited Quelcom,CoreTestProbe Name : M2"));
}

TEST(BoundedMarking, StackedDiamondsAreWalkedOncePerNode) {
    Net net;
    Quelcom* top = net.constant("top");
    Quelcom* cur = top;
    for (int i = 0; i < 40; ++i) {  // 2^40 paths: only a walk that skips finished nodes ends
        Quelcom* l = net.probe("L" + std::to_string(i), {cur});
        Quelcom* r = net.probe("R" + std::to_string(i), {cur});
        cur = net.probe("J" + std::to_string(i), {l, r});
    }
    Quelcom* stop = net.probe("stop", {cur});
    stop->markAsUpdate(5);
    NodeSet bundle;
    EXPECT_TRUE(top->markFlowingDownUntil(stop, bundle));
    EXPECT_EQ(bundle.size(), 121u);
}

TEST(Marking, DeletingLoopNodesLeavesNoLinkBehind) {
    Net net;
    Quelcom* outside = net.source("Outside");
    Quelcom* f = net.fork("F", nullptr);
    Quelcom* b = net.probe("B", {f, outside});
    Net::forkOf(f)->connect(b, "Alimentation");
    ASSERT_TRUE(net.pass.run({outside}, true));
    const ForkLoops* loops = Net::forkOf(f);
    ASSERT_TRUE(loops->externalOperands().contains(outside));
    ASSERT_TRUE(outside->builtOnMeAsCountedSet().contains(f));

    // The outside operand goes: the fork forgets it and is no longer counted among its users.
    Ref<Quelcom> keepOutside(outside);
    outside->deleteQuelcomNoUpdate();
    EXPECT_FALSE(loops->externalOperands().contains(outside));
    EXPECT_TRUE(outside->builtOnMeAsCountedSet().empty());

    // The fork goes: no node keeps it among its loops.
    Ref<Quelcom> keepFork(f);
    f->deleteQuelcomNoUpdate();
    EXPECT_TRUE(b->loops().empty());
    EXPECT_TRUE(f->loops().empty());
}

TEST(Marking, ClosingALoopThatIsNotOnThePathIsRefused) {
    UpdateFlow flow;
    auto stray = makeConstant("stray");
    LogCapture capture;
    EXPECT_FALSE(flow.addToClosedLoops(stray.get()));
    EXPECT_TRUE(capture.contains("Cannot find instance of object added to closed loop inside updateFlowStack"));
}
