// Point tables: the weighted mean, the free row kept at the end and empty rows removed, the edit
// log past a hundred entries, refused rows, undo and the archive.
#include "collections/Barycenter.h"

#include "CollectionsTestSupport.h"
#include "core/Couple.h"
#include "platform/Log.h"
#include "values/Data.h"
#include "values/Parameter.h"
#include "values/Vector.h"

using namespace vx;

namespace {

// Fixture around one Barycenter and the node it computes. A test connects rows through op, calls
// define() so the table is checked and its rows adjusted, then calls performOperation() and reads
// the mean from the node.
class BarycenterTest : public vxtest::CollectionsTest {
protected:
    void SetUp() override {
        node = Operation::makeNode<Barycenter>();
        op = as<Barycenter>(node->operation());
        ASSERT_TRUE(op);
        define();  // the first definition makes the first free row
    }
    void TearDown() override {
        doc.close();
        if (node) node->deleteQuelcomNoUpdate();
    }
    // Rows edited directly through op need this before their status, row count or result is
    // checked. It resolves the operands' indirections first, then runs the definition.
    void define() {
        op->resolveIndirections();
        op->updateDefinition();
    }
    // Connects a point (and a weight) to the free row; the definition adds the next free row.
    void append(Quelcom* point, Quelcom* weight = nullptr) {
        // The free row is the last one, so the first call fills row 0 of 1 and the next fills row
        // 1 of 2. The subtraction needs at least one row, which SetUp's define() provides.
        const size_t row = op->couplesCount() - 1;
        op->connectPoint(point, row);
        if (weight) op->connectParam(weight, row);
        define();
    }
    // Reads the value stored in the node and computes nothing, so after a refused computation it
    // still gives the previous mean.
    Vec3f result() const { return as<Vector>(node.get())->coords(); }

    vxtest::StandInDocument doc;
    Ref<Quelcom> node;
    // Not owned: node holds the operation, so this is usable only while that node lives and must
    // be fetched again when node is replaced.
    Barycenter* op = nullptr;
};

TEST_F(BarycenterTest, WeightedMeansAndTheirFailures) {
    EXPECT_EQ(op->couplesCount(), 1u);
    EXPECT_EQ(op->coupleForKey(Barycenter::kPointTable)->rowCount(), 2u);  // the tables keep one row more
    Ref<Vector> a = Vector::with(0, 0, 0), b = Vector::with(2, 0, 0);
    Ref<Parameter> one = Parameter::withValue(1), three = Parameter::withValue(3);
    append(a.get(), one.get());
    append(b.get(), three.get());
    EXPECT_EQ(op->status(), 0u);
    EXPECT_EQ(op->pointAtIndex(1), b.get());
    EXPECT_EQ(op->paramAtIndex(1), three.get());
    // An index past the last row gives null instead of failing.
    EXPECT_EQ(op->pointAtIndex(9), nullptr);
    EXPECT_EQ(op->performOperation(), 2u);
    // (1 * 0 + 3 * 2) / (1 + 3) = 1.5.
    EXPECT_EQ(result(), (Vec3f{1.5f, 0, 0}));

    // Without weights every point counts once.
    op->connectParam(nullptr, 0);
    op->connectParam(nullptr, 1);
    define();
    EXPECT_EQ(op->performOperation(), 2u);
    // Both weights are gone, so this is (0 + 2) / 2 = 1.
    EXPECT_EQ(result(), (Vec3f{1, 0, 0}));

    // Weights adding up to 0: not computed, the node keeps its value.
    Ref<Parameter> minus = Parameter::withValue(-1);
    op->connectParam(one.get(), 0);
    op->connectParam(minus.get(), 1);
    define();
    // The weights 1 and -1 add up to 0, which only the computation finds out: it returns 1 here,
    // where a computed mean returned 2 above.
    EXPECT_EQ(op->performOperation(), 1u);
    EXPECT_EQ(result(), (Vec3f{1, 0, 0}));
}

TEST_F(BarycenterTest, AContainerAmongThePointsGivesThePlainMeanOfItsVectors) {
    Ref<ExplicitContainer> box = make<ExplicitContainer>();
    Ref<Vector> v[3] = {Vector::with(0, 0, 0), Vector::with(3, 0, 0), Vector::with(0, 6, 3)};
    for (auto& x : v) box->addObject(x.get());
    box->addObject(Parameter::withValue(100).get());  // not a vector: left out
    Ref<Vector> far = Vector::with(1000, 1000, 1000);
    // This point lies far out and has a large weight, so the result would show it if it, or its
    // weight, still took part once the container is connected.
    append(far.get(), Parameter::withValue(50).get());
    append(box.get());
    EXPECT_EQ(op->status(), 0u);
    EXPECT_EQ(op->performOperation(), 2u);
    // Only the three vectors in the box count: (0 + 3 + 0) / 3 = 1, (0 + 0 + 6) / 3 = 2 and (0 + 0
    // + 3) / 3 = 1.
    EXPECT_EQ(result(), (Vec3f{1, 2, 1}));
    box->removeAllObjects();
}

TEST_F(BarycenterTest, RowsOfTheWrongKindAreRefused) {
    Ref<Parameter> w = Parameter::withValue(2);
    Ref<Data> notANumber = make<Data>();
    Ref<Vector> p = Vector::with(1, 2, 3), v = Vector::with(5, 0, 0);
    struct Case {
        const char* label;
        Quelcom* point;
        Quelcom* weight;
        uint32_t status;
    };
    // Status 1 is for the point, 2 for the class of the weight and 3 for a weight that has no
    // point. The third case breaks both weight rules and expects 2, so the class check wins over
    // the missing point.
    const Case cases[] = {
        {"a point that is no vector", w.get(), nullptr, 1},
        {"a weight without its point", nullptr, w.get(), 3},
        {"a weight of the wrong class without its point", nullptr, notANumber.get(), 2},
        {"a weight of the wrong class beside its point", p.get(), notANumber.get(), 2},
        {"a vector for a weight", p.get(), v.get(), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Gives each case a fresh node with a single free row, so that no status or connection
        // carries over from the case before.
        SetUp();
        op->connectPoint(c.point, 0);
        op->connectParam(c.weight, 0);
        define();
        EXPECT_EQ(op->status(), c.status);
        EXPECT_FALSE(op->defined());
        EXPECT_EQ(op->performOperation(), 1u);
        node->deleteQuelcomNoUpdate();
    }
}

TEST_F(BarycenterTest, AWrongWeightIsSaidOnceAndTheMeanComesBackWhenItGoes) {
    Ref<Vector> a = Vector::with(0, 0, 0), b = Vector::with(4, 0, 0);
    Ref<Data> notANumber = make<Data>();
    Ref<Parameter> three = Parameter::withValue(3);
    append(a.get());
    append(b.get());
    ASSERT_EQ(op->performOperation(), 2u);
    ASSERT_EQ(result(), (Vec3f{2, 0, 0}));
    LogCapture logs;
    op->connectParam(notANumber.get(), 1);
    define();
    define();
    EXPECT_EQ(op->status(), 2u);
    EXPECT_EQ(op->performOperation(), 1u);
    EXPECT_EQ(result(), (Vec3f{2, 0, 0}));  // unchanged
    // Two definitions ran with the same wrong weight, yet only one line is logged. The row in the
    // message counts from 0.
    ASSERT_EQ(logs.lines().size(), 1u);
    EXPECT_TRUE(logs.contains("Barycenter weight of row 1 is a Data, not a number: not computed"));
    op->connectParam(three.get(), 1);
    define();
    EXPECT_EQ(op->status(), 0u);
    EXPECT_EQ(op->performOperation(), 2u);
    // Row 0 has no weight and counts as 1 beside the weighted row: (1 * 0 + 3 * 4) / (1 + 3) = 3.
    EXPECT_EQ(result(), (Vec3f{3, 0, 0}));
    // Wrong again later: said again.
    op->connectParam(notANumber.get(), 0);
    define();
    // The capture still holds the first message, so 2 means one new line. The valid definition in
    // between is what lets the warning be given again.
    EXPECT_EQ(logs.lines().size(), 2u);
}

TEST_F(BarycenterTest, TheFreeRowFollowsTheConnectionsAndEveryChangeIsLogged) {
    Ref<Vector> p[3] = {Vector::with(0, 0, 0), Vector::with(1, 0, 0), Vector::with(2, 0, 0)};
    for (auto& v : p) append(v.get());
    // The first definition and the three connections each added a free row at the end.
    const Barycenter& log = *op;
    ASSERT_EQ(log.inserted(), 4u);
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(log.insertedWithIndex(i), i);
        // An insertion also appears in the log of moves, as a move from kNotFound to the new
        // index; a deletion is the reverse, from its index to kNotFound.
        EXPECT_EQ(log.movedFromWithIndex(i), Barycenter::kNotFound);
        EXPECT_EQ(log.movedToWithIndex(i), i);
    }
    EXPECT_EQ(op->couplesCount(), 4u);

    // Rows 1 and 2 emptied: the first empty row stays as the free one, the next two go, both
    // logged as deletions of index 2.
    op->connectPoint(nullptr, 1);
    op->connectPoint(nullptr, 2);
    define();
    // Before this definition the rows were p[0], empty, empty, free. Removing index 2 slides the
    // last row down to index 2, so the second deletion has the same index.
    EXPECT_EQ(op->couplesCount(), 2u);
    EXPECT_EQ(op->pointAtIndex(0), p[0].get());
    EXPECT_EQ(op->pointAtIndex(1), nullptr);
    ASSERT_EQ(log.deleted(), 2u);
    EXPECT_EQ(log.deletedWithIndex(0), 2u);
    EXPECT_EQ(log.deletedWithIndex(1), 2u);
    // Four insertions and two deletions share this one sequence in the order they happened, so
    // entry 5 is the last deletion.
    EXPECT_EQ(log.moved(), 6u);
    EXPECT_EQ(log.movedFromWithIndex(5), 2u);
    EXPECT_EQ(log.movedToWithIndex(5), Barycenter::kNotFound);
    EXPECT_EQ(log.deletedWithIndex(2), Barycenter::kNotFound);
    EXPECT_EQ(op->coupleForKey(Barycenter::kPointTable)->rowCount(), 3u);
}

TEST_F(BarycenterTest, TheLogGrowsPastAHundredChangesOfOneKind) {
    Ref<Vector> p = Vector::with(1, 2, 3), q = Vector::with(3, 2, 1);
    append(p.get());
    // Each round starts and ends with two rows, p and the free one, and logs exactly one insertion
    // and one deletion.
    for (int i = 0; i < 150; ++i) {
        append(q.get());               // a free row added at 2
        op->connectPoint(nullptr, 1);  // emptied again: row 2 goes
        define();
    }
    const Barycenter& log = *op;
    // One insertion from SetUp, one from appending p and 150 from the loop; with the 150 deletions
    // that makes the 302 moves below.
    EXPECT_EQ(log.inserted(), 152u);
    EXPECT_EQ(log.deleted(), 150u);
    EXPECT_EQ(log.insertedWithIndex(151), 2u);
    EXPECT_EQ(log.deletedWithIndex(149), 2u);
    EXPECT_EQ(log.moved(), 302u);
    EXPECT_EQ(op->performOperation(), 2u);
    EXPECT_EQ(result(), (Vec3f{1, 2, 3}));
}

TEST_F(BarycenterTest, RemovingARowIsUndoneWithItsConnection) {
    vxtest::RecordingUndo undo;
    doc.undo = &undo;
    // The edits reach the undo recorder through the node's document, so this must come before the
    // change to be undone.
    node->setDocument(&doc);
    Ref<Vector> a = Vector::with(4, 0, 0), b = Vector::with(0, 8, 0);
    append(a.get());
    append(b.get());
    // Drops what the two appends recorded, leaving the removal as the only entry to compare and to
    // undo.
    undo.entries.clear();
    op->removeCoupleAtIndex(0);
    // A single entry puts back the point and its weight together at their old index.
    EXPECT_EQ(undo.selectors(), (std::vector<std::string>{"insertPointKeyCouple:paramKeyCouple:atIndex:"}));
    EXPECT_EQ(a->builtOnMeAsCountedSet().countFor(node.get()), 0u);
    define();
    EXPECT_EQ(op->pointAtIndex(0), b.get());
    undo.runUndo();
    define();
    EXPECT_EQ(op->pointAtIndex(0), a.get());
    EXPECT_EQ(a->builtOnMeAsCountedSet().countFor(node.get()), 1u);
    EXPECT_EQ(op->performOperation(), 2u);
    // Both points are back without weights: (4 + 0) / 2 = 2 and (0 + 8) / 2 = 4.
    EXPECT_EQ(result(), (Vec3f{2, 4, 0}));
}

TEST_F(BarycenterTest, TablesAndCouplesReadBack) {
    Ref<ExplicitContainer> all = make<ExplicitContainer>();
    Ref<Vector> a = Vector::with(0, 0, 0), b = Vector::with(2, 0, 0);
    Ref<Parameter> three = Parameter::withValue(3);
    append(a.get());
    append(b.get(), three.get());
    // The operands are written in full by the list that holds them, as a document's nodes are.
    for (Quelcom* n : {static_cast<Quelcom*>(a.get()), static_cast<Quelcom*>(b.get()),
                       static_cast<Quelcom*>(three.get()), node.get()})
        all->addObject(n);
    Ref<ExplicitContainer> back = vxtest::unarchive<ExplicitContainer>(vxtest::archive(all.get()));
    all->removeAllObjects();
    ASSERT_TRUE(back && back->count() == 4);
    // The list keeps its order, so the computed node, added last, is at index 3.
    Quelcom* readNode = back->objertAtIndex(3);
    auto* readOp = as<Barycenter>(readNode->operation());
    ASSERT_TRUE(readOp);
    EXPECT_EQ(readOp->couplesCount(), 3u);
    EXPECT_EQ(readOp->inserted(), 0u);  // the log is not archived
    readOp->resolveIndirections();
    readOp->updateDefinition();
    EXPECT_EQ(readOp->status(), 0u);
    // The free row was archived with the two filled ones, so the definition finds it and adds no
    // other.
    EXPECT_EQ(readOp->couplesCount(), 3u);
    EXPECT_EQ(readOp->performOperation(), 2u);
    EXPECT_EQ(as<Vector>(readNode)->coords(), (Vec3f{1.5f, 0, 0}));
    // These references keep the nodes alive once the list is emptied, so that each can still be
    // deleted afterwards.
    std::vector<Ref<Quelcom>> nodes;
    for (size_t i = 0; i < back->count(); ++i) nodes.emplace_back(back->objertAtIndex(i));
    back->removeAllObjects();
    for (auto& n : nodes) n->deleteQuelcomNoUpdate();
}

}  // namespace
