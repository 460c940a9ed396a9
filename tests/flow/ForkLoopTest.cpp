// Forks in the loop rules of the marking and precedence, and in archives.
#include <gtest/gtest.h>

#include "flow/Choose.h"
#include "flow/FlowTestSupport.h"
#include "flow/Fork.h"
#include "flow/ForkNoLoop.h"
#include "flow/Propagate.h"
#include "platform/Array.h"
#include "platform/Class.h"
#include "platform/Log.h"
#include "values/Linear.h"
#include "values/Parameter.h"

namespace vx {

// Fork as version 0 wrote it: the operation frame only.
class OldFork : public Operation {
    VX_OBJECT(OldFork)
};
// The class has a name of its own, "OldForkForTests", next to the real Fork; the archive test has
// the archiver write it as "Fork", so that reading gives a Fork back.
VX_DEFINE_CLASS_NAMED(OldFork, "OldForkForTests", Operation, 0)

namespace {

class ForkLoopTest : public vxtest::FlowTest {
protected:
    // Two sweeps: every node lets go of its links before the first document pointer is cleared.
    // The tests build rings, in which nodes refer to one another, so dropping the references in
    // `nodes` would not undo them.
    void TearDown() override {
        for (const Ref<Quelcom>& n : nodes) n->detachQuelcom();
        for (const Ref<Quelcom>& n : nodes) n->setDocument(nullptr);
    }
    // The returned pointer is borrowed: `nodes` owns the node until the fixture goes. Growth of
    // the vector moves the references, not the nodes, so earlier pointers stay good.
    template <class Op>
    Quelcom* node() {
        nodes.push_back(Operation::makeNode<Op>());
        return nodes.back().get();
    }
    Parameter* constant(float v) {
        nodes.push_back(Parameter::withValue(v));
        return static_cast<Parameter*>(nodes.back().get());
    }
    // Marks downstream of `start` after an edit, as the engine does.
    bool markAfterEdit(Quelcom* start, NodeSet& bundle) {
        // Just `start` is put in the document here; the tests leave its neighbours to the marking.
        start->setDocument(&doc);
        doc.flow.setUpdateAfterEdit(true);
        bundle.insert(start);
        // A fresh number for each marking, starting at 1, so that a second marking in the same
        // test is not taken for the first.
        const bool ok = start->marksAsUpdate(++pass, bundle);
        // The stack is emptied after a refusal too, because the refusal test marks three diagrams
        // on one document. The verdict is already kept in `ok`.
        doc.flow.emptyFlowStack();
        return ok;
    }
    // Declared before `nodes`, so it is destroyed after them.
    vxtest::TestDocument doc;
    std::vector<Ref<Quelcom>> nodes;
    uint32_t pass = 0;
};

// The ring is fork to step to fork, with the origin feeding it from outside. Marking starts at the
// origin and has to reach both members of the ring.
TEST_F(ForkLoopTest, ALoopThroughOneForkIsAccepted) {
    Quelcom* origin = constant(1);
    Quelcom* fork = node<Fork>();
    Quelcom* step = node<Linear>();
    step->operation()->connect(fork, "Reference parameter");
    fork->operation()->connect(step, "Alimentation");
    fork->operation()->connect(origin, "Origin");

    NodeSet bundle;
    ASSERT_TRUE(markAfterEdit(origin, bundle));
    EXPECT_TRUE(bundle.contains(fork));
    EXPECT_TRUE(bundle.contains(step));
    auto* loops = fork->operation()->asFork();
    ASSERT_NE(loops, nullptr);
    EXPECT_TRUE(loops->loopContent().contains(step));
    EXPECT_TRUE(loops->loopContent().contains(fork));
    EXPECT_TRUE(step->isInLoop(fork));
    EXPECT_TRUE(fork->isInLoop(fork));

    // The loop enters from the origin: the fork comes after it, and registers as its user.
    EXPECT_EQ(fork->cachePrecedence(), 3u);
    // The step reads the fork, so it comes one later: 3 + 1 = 4. The fork reads the step as well,
    // through "Alimentation", but that link closes the loop and does not push the fork behind the
    // step.
    EXPECT_EQ(step->cachePrecedence(), 4u);
    EXPECT_TRUE(loops->externalOperands().contains(origin));
    EXPECT_FALSE(loops->externalOperands().contains(step));
    EXPECT_EQ(origin->builtOnMeAsCountedSet().countFor(fork), 2u);  // its "Origin" slot and the loop
}

// Each block marks from a node that belongs to the ring itself, with its own bundle, and expects
// the marking to answer false.
TEST_F(ForkLoopTest, LoopsWithoutOrWithSeveralForksAreRefused) {
    {
        // Two nodes reading each other, with no fork between them.
        Quelcom* a = node<Linear>();
        Quelcom* b = node<Linear>();
        a->operation()->connect(b, "Reference parameter");
        b->operation()->connect(a, "Reference parameter");
        NodeSet bundle;
        EXPECT_FALSE(markAfterEdit(a, bundle));
    }
    {
        // A ForkNoLoop, a Choose or a Propagate does not open a loop.
        Quelcom* g = node<ForkNoLoop>();
        Quelcom* s = node<Linear>();
        s->operation()->connect(g, "Reference parameter");
        g->operation()->connect(s, "Alimentation");
        NodeSet bundle;
        EXPECT_FALSE(markAfterEdit(g, bundle));
    }
    {
        // One ring through two forks: f1, s1, f2, s2 and back to f1. Each fork alone would be
        // acceptable; together they are refused, and the log has to say so.
        Quelcom* f1 = node<Fork>();
        Quelcom* f2 = node<Fork>();
        Quelcom* s1 = node<Linear>();
        Quelcom* s2 = node<Linear>();
        s1->operation()->connect(f1, "Reference parameter");
        f2->operation()->connect(s1, "Alimentation");
        s2->operation()->connect(f2, "Reference parameter");
        f1->operation()->connect(s2, "Alimentation");
        // Opened after the wiring and just before the marking, so that the messages found come
        // from the marking.
        LogCapture logs;
        NodeSet bundle;
        EXPECT_FALSE(markAfterEdit(f1, bundle));
        EXPECT_TRUE(logs.contains("Invalide multiple Fork loop in diagram : "));
        EXPECT_TRUE(logs.contains("Forks : "));
    }
}

TEST_F(ForkLoopTest, ArchiveKeepsTheExternalOperandsWithoutCountingThemTwice) {
    Quelcom* origin = constant(1);
    Quelcom* fork = node<Fork>();
    Quelcom* step = node<Linear>();
    step->operation()->connect(fork, "Reference parameter");
    fork->operation()->connect(step, "Alimentation");
    fork->operation()->connect(origin, "Origin");
    NodeSet bundle;
    ASSERT_TRUE(markAfterEdit(origin, bundle));
    // Called for its effect, the result being dropped: the count of 2 below includes the loop's
    // registration on the origin, besides the "Origin" slot.
    fork->cachePrecedence();
    ASSERT_EQ(origin->builtOnMeAsCountedSet().countFor(fork), 2u);

    // One array holds all three nodes so that their links are saved within one archive; the
    // indexes 0, 1 and 2 below follow this order.
    Ref<Array> root = make<Array>(std::vector<Ref<Object>>{Ref<Object>(origin), Ref<Object>(fork), Ref<Object>(step)});
    Ref<Array> back = vxtest::roundTrip<Array>(root.get());
    ASSERT_TRUE(back);
    auto* o = as<Quelcom>(back->objertAtIndex(0));
    auto* f = as<Quelcom>(back->objertAtIndex(1));
    auto* s = as<Quelcom>(back->objertAtIndex(2));
    ASSERT_TRUE(o && f && s);
    auto* fop = as<Fork>(f->operation());
    ASSERT_NE(fop, nullptr);
    // The loaded fork has its external operands but does not report their links as cached, unlike
    // the fork read from the older format in the next test.
    EXPECT_FALSE(fop->linksFromExternalOperandsCached());
    EXPECT_TRUE(fop->asFork()->externalOperands().contains(o));
    EXPECT_EQ(fop->asFork()->externalOperands().size(), 1u);
    // One for the "Origin" slot and one for the loop, as before saving. Registering the loop a
    // second time while loading would give 3.
    EXPECT_EQ(o->builtOnMeAsCountedSet().countFor(f), 2u);
    EXPECT_EQ(fop->operandForKey("Alimentation"), s);
    EXPECT_EQ(fop->operandForKey("Origin"), o);
    EXPECT_EQ(f->indirection(), nullptr);  // a fork starts pointing nowhere after loading

    // The loaded nodes are not in `nodes`, so TearDown does not reach them, and their ring has to
    // be taken apart here.
    for (const Ref<Object>& n : *back) as<Quelcom>(n.get())->detachQuelcom();
}

TEST_F(ForkLoopTest, OlderForkArchivesAndTheOtherGatesRoundTrip) {
    OldFork::staticClass();
    Ref<Quelcom> plain = make<Quelcom>();
    Ref<Operation> op = make<OldFork>();
    // The pair is joined by hand, in both directions: the operation learns its node, then the node
    // its operation.
    op->initWithRepresentant(plain.get());
    plain->initWithOperation(op.get());
    NodeCoderContext context;
    TypedArchiver archiver;
    archiver.setContext(&context);
    // The substitution has to be set before the root is encoded, since the class name is written
    // along with the object.
    archiver.encodeClassName("OldForkForTests", "Fork");
    archiver.encodeRootObject(plain.get());
    Ref<Quelcom> old = vxtest::unarchive<Quelcom>(archiver.data());
    ASSERT_TRUE(old);
    auto* oldFork = as<Fork>(old->operation());
    ASSERT_NE(oldFork, nullptr);
    // The older frame carries no external operands: the set comes back empty and the links count
    // as cached.
    EXPECT_TRUE(oldFork->linksFromExternalOperandsCached());
    EXPECT_TRUE(oldFork->asFork()->externalOperands().empty());

    Quelcom* one = constant(1);
    Quelcom* choose = node<Choose>();
    choose->operation()->connect(one, "One");
    choose->operation()->updateDefinition();
    // The Choose is computed before it is saved, so the 0 expected from `currentDoB` below
    // describes a loaded one, not one that has not run.
    choose->operation()->performOperation();
    Quelcom* propagate = node<Propagate>();
    Quelcom* forkNoLoop = node<ForkNoLoop>();
    Ref<Array> root = make<Array>(std::vector<Ref<Object>>{Ref<Object>(one), Ref<Object>(choose),
                                                           Ref<Object>(propagate), Ref<Object>(forkNoLoop)});
    Ref<Array> back = vxtest::roundTrip<Array>(root.get());
    ASSERT_TRUE(back);
    auto* c = as<Choose>(as<Quelcom>(back->objertAtIndex(1))->operation());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->currentDoB(), 0.0);
    // The operand is the loaded constant at index 0, not the original `one`.
    EXPECT_EQ(c->operandForKey("One"), back->objertAtIndex(0));
    EXPECT_NE(as<Propagate>(as<Quelcom>(back->objertAtIndex(2))->operation()), nullptr);
    EXPECT_NE(as<ForkNoLoop>(as<Quelcom>(back->objertAtIndex(3))->operation()), nullptr);
    for (const Ref<Object>& n : *back) as<Quelcom>(n.get())->detachQuelcom();
}

}  // namespace
}  // namespace vx
