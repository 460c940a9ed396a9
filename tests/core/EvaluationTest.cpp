// The evaluation state machine of one node (autoUpdate:checkUpdateRequired:) and its operation run.
#include <gtest/gtest.h>

#include <stdexcept>

#include "CoreStandIns.h"
#include "platform/Log.h"

using namespace coretest;

namespace {

// One probe node in its own graph, the subject of most tests here. A test sets what the operation
// answers or does, runs eval with a pass number, then reads the result, the flags and the run
// count. op and n are plain pointers, valid only while the graph keeps the node and the node keeps
// that operation.
struct Node {
    Graph g;
    ProbeOp* op = nullptr;
    Quelcom* n = nullptr;
    Node(std::initializer_list<std::string_view> keys = {}) { n = g.add(makeProbe("N", keys, &op)); }
    // One evaluation in pass id, queued the way the engine queues.
    uint32_t eval(uint32_t id, bool check = false) {
        // Marking lowers the changed and updated flags of the previous pass. It has to come first,
        // because a node that still counts as up to date is not computed again.
        n->markAsUpdate(id);
        return n->autoUpdate(id, check);
    }
};

}  // namespace

TEST(Evaluation, ComputesSetsTheFlagsAndStampsChanges) {
    struct Case {
        uint32_t answer;
        uint32_t expected;
        bool regular, changed, updated;
        double stampGrowth;
    };
    // The answer is read as bits: 1 irregular, 2 changed, 4 not up to date. So 6 is 2 + 4:
    // changed, not up to date, and still regular, which returns 1. 1003 holds bits 1 and 2 but not
    // 4: irregular, changed and up to date, with the code itself returned instead of 0.
    const Case cases[] = {
        {0, 1, true, false, true, 0},        // nothing changed
        {2, 1, true, true, true, 1000},      // changed
        {1, 0, false, false, true, 0},       // irregular
        {4, 1, true, false, false, 0},       // not up to date
        {6, 1, true, true, false, 1000},     // changed, not up to date
        {997, 997, false, false, false, 0},  // special codes pass through (997 has bits 1 and 4)
        {1003, 1003, false, true, true, 1000},
    };
    for (const Case& k : cases) {
        Node t;
        t.op->answer = k.answer;
        const double stamp = t.n->dateOfBirth();
        EXPECT_EQ(t.eval(1), k.expected) << k.answer;
        EXPECT_EQ(t.n->regular(), k.regular) << k.answer;
        EXPECT_EQ(t.n->hasChanged(1), k.changed) << k.answer;
        EXPECT_EQ(t.n->isUpToDate(1), k.updated) << k.answer;
        EXPECT_EQ(t.n->dateOfBirth() - stamp, k.stampGrowth) << k.answer;
        // These two hold for every row, irregular answers and special codes included.
        EXPECT_FALSE(t.n->beingUpdated());
        EXPECT_TRUE(t.n->initFlag());
    }
}

TEST(Evaluation, FirstRunDefinesThenCountsUpdates) {
    Node t({"X"});
    auto alias = makeProbe("alias", {});
    auto target = makeConstant("target");
    alias->setIndirection(target.get());
    t.op->connect(alias.get(), "X");
    alias->operation()->performOperation();
    alias->markAsUpdate(1);
    alias->autoUpdate(1);  // usable from now on

    t.eval(1);
    EXPECT_EQ(t.op->definitions, 2);  // first run, then again after resolving the aliased operand
    EXPECT_EQ(t.n->updateCount(), 0u);
    t.eval(2);
    t.eval(3);
    // The defining run is not counted, so three passes give an update count of 2 while performed
    // reaches 3.
    EXPECT_EQ(t.n->updateCount(), 2u);
    EXPECT_EQ(t.op->performed, 3);
    EXPECT_EQ(t.op->operandForKey("X"), target.get());
    alias->deleteQuelcomNoUpdate();
}

TEST(Evaluation, UnusableOperandsSkipUnlessAlwaysOrForced) {
    Node t({"X"});
    Graph g;
    ProbeOp* bad = nullptr;
    Quelcom* operand = g.add(makeProbe("bad", {}, &bad));
    bad->answer = 1;
    operand->markAsUpdate(1);
    operand->autoUpdate(1);
    ASSERT_TRUE(operand->isNotUsable());
    t.op->connect(operand, "X");

    // A skip returns 0 like an irregular result, yet the node counts as up to date for the pass.
    // The operand is not evaluated again below, so it stays unusable in passes 3 and 4 too.
    EXPECT_EQ(t.eval(2), 0u);
    EXPECT_EQ(t.op->performed, 0);
    EXPECT_TRUE(t.n->isUpToDate(2));
    EXPECT_TRUE(t.n->isNotUsable());  // it stays unusable for its own users

    t.n->setForcedUpdate();
    EXPECT_EQ(t.eval(3), 1u);
    EXPECT_EQ(t.op->performed, 1);
    // The forced flag serves for one evaluation and is used up by it. The run also makes the node
    // usable again, although its operand still is not.
    EXPECT_FALSE(t.n->forcedUpdate());
    EXPECT_FALSE(t.n->notUpdatable());

    t.n->setAlwaysUpdate();
    const double stamp = t.n->dateOfBirth();
    EXPECT_EQ(t.eval(4), 1u);
    EXPECT_EQ(t.op->performed, 2);
    EXPECT_TRUE(t.n->hasChanged(4));
    // The computation forced past an unusable operand answers at once, without the stamp step.
    EXPECT_EQ(t.n->dateOfBirth(), stamp);
}

TEST(Evaluation, CheckedEvaluationComputesOnlyForChangedOperands) {
    Node t({"X"});
    Graph g;
    ProbeOp* src = nullptr;
    Quelcom* operand = g.add(makeProbe("src", {}, &src));
    t.op->connect(operand, "X");
    operand->markAsUpdate(1);
    operand->autoUpdate(1);
    t.eval(1);
    ASSERT_EQ(t.op->performed, 1);

    // Next pass: the operand did not change, so an initialised node keeps its value.
    src->answer = 0;
    // The operand goes first and with the same pass number, as precedence would arrange it,
    // because the node asks whether the operand changed in this very pass.
    operand->markAsUpdate(2);
    operand->autoUpdate(2);
    // The answer is 1 although nothing was computed, so the return value alone does not tell a
    // kept value from a new one; the run count does.
    EXPECT_EQ(t.eval(2, true), 1u);
    EXPECT_EQ(t.op->performed, 1);
    EXPECT_TRUE(t.n->isUpToDate(2));

    src->answer = 2;
    operand->markAsUpdate(3);
    operand->autoUpdate(3);
    t.op->setDebugState(2);
    LogCapture capture;
    EXPECT_EQ(t.eval(3, true), 1u);
    EXPECT_EQ(t.op->performed, 2);
    EXPECT_TRUE(capture.contains("Will update Quelcom,CoreTestProbe Name : N"));
    EXPECT_TRUE(capture.contains("due to changed operand Quelcom,CoreTestProbe Name : src"));

    capture.clear();
    t.n->setForcedUpdate();
    // The operand is not evaluated in pass 4 and its change belongs to pass 3, so the forced flag
    // is the only reason left to compute, and the log must name it.
    t.eval(4, true);
    EXPECT_TRUE(capture.contains("due to flag forceUpdate 1 initFlag 1 checkReq 1"));
}

TEST(Evaluation, UpToDateNodesAnswerUnusability) {
    // Kept as the engine reads it: an up-to-date node answers 1 only when it is unusable.
    Node t;
    t.eval(1);
    // The meaning is the reverse of a computed evaluation, where 1 stands for a regular result:
    // here 0 means usable. The second half shows the other side, where the irregular run returns 0
    // and the repeated call 1.
    EXPECT_EQ(t.n->autoUpdate(1), 0u);
    t.op->answer = 1;
    t.eval(2);
    EXPECT_EQ(t.n->autoUpdate(2), 1u);
    EXPECT_EQ(t.op->performed, 2);
}

TEST(Evaluation, ReentryIsDetectedEachTimeAndTheOuterFlagSurvives) {
    Node t;
    int reentries = 0;
    t.op->compute = [&](ProbeOp& op) {
        // A computation that reaches its own node twice.
        for (int i = 0; i < 2; ++i) {
            EXPECT_TRUE(op.representant()->beingUpdated());
            // The inner call returns 0 without computing. The second turn of the loop proves that
            // the first re-entry did not lower beingUpdated, which belongs to the outer run.
            EXPECT_EQ(op.representant()->autoUpdate(1), 0u);
            ++reentries;
        }
        return 2u;
    };
    EXPECT_EQ(t.eval(1), 1u);
    EXPECT_EQ(reentries, 2);
    EXPECT_EQ(t.op->performed, 1);
    EXPECT_FALSE(t.n->beingUpdated());
    EXPECT_TRUE(t.n->notUpdatable());  // a re-entry leaves the node unusable, as the rule says
}

TEST(Evaluation, FailingComputationMakesTheNodeIrregular) {
    Node t;
    t.op->compute = [](ProbeOp&) -> uint32_t { throw std::runtime_error("broken"); };
    LogCapture capture;
    EXPECT_EQ(t.eval(1), 0u);
    EXPECT_FALSE(t.n->regular());
    EXPECT_FALSE(t.n->beingUpdated());
    EXPECT_FALSE(capture.lines().empty());
    t.op->compute = nullptr;
    // Irregularity does not stick: the next pass computes the node as usual.
    EXPECT_EQ(t.eval(2), 1u);
}

TEST(Evaluation, AFailureOfAnyKindEndsTheComputationOfTheNode) {
    Node t;
    t.op->compute = [](ProbeOp&) -> uint32_t { throw 42; };  // not a std::exception
    LogCapture capture;
    EXPECT_EQ(t.eval(1), 0u);
    EXPECT_FALSE(t.n->regular());
    EXPECT_FALSE(t.n->beingUpdated());
    // Even a failed first run leaves the node initialised.
    EXPECT_TRUE(t.n->initFlag());
    EXPECT_FALSE(capture.lines().empty());
    t.op->compute = nullptr;
    EXPECT_EQ(t.eval(2), 1u);
}

namespace {
// Tells when it is destroyed.
class DyingProbe : public ProbeOp {
public:
    // The flag is written from the destructor, so it must outlive the operation.
    explicit DyingProbe(bool* gone) : gone_(gone) {}
    ~DyingProbe() override { *gone_ = true; }

private:
    bool* gone_;
};
}  // namespace

TEST(Evaluation, AnOperationReplacingItselfLivesUntilItsRunEnds) {
    Graph g;
    bool gone = false;
    Ref<DyingProbe> first = make<DyingProbe>(&gone);
    Ref<Quelcom> node = first->initWithRepresentant(nullptr);
    node->setName("N");
    g.add(node);
    Ref<ProbeOp> second = make<ProbeOp>();
    second->setRepresentant(node.get());
    bool aliveAfterReplacing = false;
    first->compute = [&](ProbeOp& self) {
        // This drops the node's reference to the running operation, and the test has given up its
        // own before the run. Only a reference held by the evaluation itself can keep it alive,
        // and both the answer read below and this hook live inside it.
        self.representant()->setOperation(second.get());
        aliveAfterReplacing = !gone;
        return self.answer;  // reads the replaced operation
    };
    first = nullptr;  // the node holds the only reference
    node->markAsUpdate(1);
    EXPECT_EQ(node->autoUpdate(1), 1u);
    EXPECT_TRUE(aliveAfterReplacing);
    EXPECT_TRUE(gone);  // released once the run is over
    EXPECT_EQ(node->operation(), second.get());
    node->markAsUpdate(2);
    EXPECT_EQ(node->autoUpdate(2), 1u);
    EXPECT_EQ(second->performed, 1);
}

TEST(Evaluation, TracedNamesAndNodesWithoutOperation) {
    Node t;
    t.n->setName("Trace this");
    LogCapture capture;
    t.eval(1);
    EXPECT_TRUE(capture.contains(">> Updating Trace this : Quelcom,CoreTestProbe Name : Trace this"));
    capture.clear();
    t.n->setName("Other");
    t.eval(2);
    EXPECT_FALSE(capture.contains(">> Updating"));

    auto constant = makeConstant("c");
    constant->markAsUpdate(1);
    // With no operation there is nothing to compute: the node answers 1, stays usable and does not
    // report a change.
    EXPECT_EQ(constant->autoUpdate(1), 1u);
    EXPECT_EQ(constant->resolveOperation(), 0u);
    EXPECT_FALSE(constant->isNotUsable());
    EXPECT_FALSE(constant->hasChanged(1));
}

TEST(Evaluation, PassFlagsAreReadForTheirOwnPass) {
    auto n = makeConstant("n");
    n->setHasChanged(5);
    EXPECT_TRUE(n->hasChanged(5));
    EXPECT_FALSE(n->hasChanged(6));
    // setHasChanged also marks the node up to date for that pass, without an evaluation.
    EXPECT_TRUE(n->isUpToDate(5));
    EXPECT_FALSE(n->isUpToDate(6));  // another pass reads initFlag, not yet set
    n->setHasNotChanged(5);
    EXPECT_FALSE(n->hasChanged(5));
    n->setRegular(false);
    EXPECT_FALSE(n->regular());
}

TEST(Evaluation, TheFlagWordHasEachFlagAtItsBit) {
    // The common case of an evaluation reads and writes the flags as one word.
    using Bit = Quelcom::Bit;
    Node t;
    Quelcom* n = t.n;
    const auto has = [n](uint32_t bit) { return (n->flagWord() & bit) != 0; };
    // A new node with an operation starts out regular, before any run.
    EXPECT_TRUE(has(Bit::operated));
    EXPECT_TRUE(has(Bit::regular));
    n->setForcedUpdate();
    n->setAlwaysUpdate();
    n->setDrawingInhibitor(true);
    n->setConfirmInhibition(true);
    n->setCenter(Vec3f{1, 2, 3});
    n->setHasChanged(5);
    for (uint32_t bit : {Bit::forceUpdate, Bit::alwaysUpdate, Bit::drawingInhibitor, Bit::confirmInhibition,
                         Bit::hasCenter, Bit::changed, Bit::updated})
        EXPECT_TRUE(has(bit)) << bit;
    // Marking lowers changed and updated, while regular falls only through the call after it. The
    // evaluation in pass 7 then raises regular and updated again.
    n->markAsUpdate(6);
    n->setRegular(false);
    EXPECT_FALSE(has(Bit::changed) || has(Bit::updated) || has(Bit::regular));
    n->setName("Trace me");
    EXPECT_TRUE(has(Bit::traced));
    EXPECT_EQ(t.eval(7), 1u);
    EXPECT_TRUE(has(Bit::initFlag) && has(Bit::regular) && has(Bit::updated) && !has(Bit::beingUpdated));
    n->setOperation(nullptr);
    EXPECT_FALSE(has(Bit::operated));
    // Losing its operation does not make a node unusable; it then behaves like a constant.
    EXPECT_FALSE(n->isNotUsable());
}
