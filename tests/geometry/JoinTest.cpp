// Joins: the contour of a table of points, open or closed, containers among the rows, the status
// an editor reads, row editing with undo and the log, turning the table, and the archive.
#include <gtest/gtest.h>

#include "GeometryTestSupport.h"
#include "collections/CollectionRegistration.h"
#include "collections/ExplicitContainer.h"
#include "core/Couple.h"
#include "core/DocumentHooks.h"
#include "core/UndoRecorder.h"
#include "core/UpdateFlow.h"
#include "geometry/Contour.h"
#include "geometry/GeometryRegistration.h"
#include "geometry/Join.h"
#include "support/ExplicitRoundTrip.h"
#include "values/Parameter.h"
#include "values/ValuesTestSupport.h"
#include "values/Vector.h"

namespace vx {
namespace {

// Drives a join through its table of rows and compares the contour it computes, vertex by vertex
// and by identity, with the expected vectors. A test fills the table with rows(), which ends in
// define() so that the status read afterwards belongs to the new connections; contour() then
// computes and reads the vertices from the node, which is itself the Contour. The operation and
// its node come fresh from the base fixture. The points a to d are corners of a unit square held
// by the fixture, so raw pointers to them stay comparable throughout a test.
class JoinTest : public vxtest::GeometryOperationTest<Join> {
protected:
    void define() {
        op->resolveIndirections();
        op->updateDefinition();
    }
    // Rows holding the given points, in order (the join starts with two empty rows).
    void rows(std::initializer_list<Quelcom*> points) {
        size_t i = 0;
        for (Quelcom* p : points) {
            // With three points, i = 0 and 1 use the existing rows and i = 2 has to make one. Rows
            // beyond the given points are left as they are.
            if (i >= op->couplesCount()) op->insertPointAtIndex(i);
            op->connectPoint(p, i++);
        }
        define();
    }
    std::vector<Vector*> contour() {
        // EXPECT and not ASSERT, because ASSERT returns without a value and does not compile in a
        // function that returns one.
        EXPECT_EQ(op->performOperation(), 2u);
        std::vector<Vector*> out;
        for (const Ref<Vector>& v : as<Contour>(node.get())->vertices()) out.push_back(v.get());
        return out;
    }

    Ref<Vector> a = Vector::with(0, 0, 0), b = Vector::with(1, 0, 0), c = Vector::with(1, 1, 0), d = Vector::with(0, 1, 0);
};

TEST_F(JoinTest, OpenAndClosedContours) {
    EXPECT_EQ(op->couplesCount(), 2u);
    rows({a.get(), b.get(), c.get()});
    EXPECT_EQ(op->status(), 4u);
    EXPECT_EQ(contour(), (std::vector<Vector*>{a.get(), b.get(), c.get()}));
    op->close();
    EXPECT_TRUE(op->closed());
    // Closing repeats the first point at the end without adding a row: three rows give four
    // vertices. No new define() is needed for it.
    EXPECT_EQ(contour(), (std::vector<Vector*>{a.get(), b.get(), c.get(), a.get()}));
    // Every row got a weight of its own, 1.
    for (size_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(op->paramAtIndex(i));
        EXPECT_EQ(op->paramAtIndex(i)->value(), 1.0f);
    }
    // The repeated point has no row of its own, so index 3 is past the end of the closed join too
    // and gives null instead of wrapping round.
    EXPECT_EQ(op->paramAtIndex(3), nullptr);
    EXPECT_EQ(op->pointAtIndex(3), nullptr);
}

TEST_F(JoinTest, ContainersJoinWithTheirVectorsAndOtherPointsAreLeftOut) {
    Ref<ExplicitContainer> box = make<ExplicitContainer>();
    box->addObject(c.get());
    box->addObject(Parameter::withValue(5).get());
    box->addObject(d.get());
    rows({a.get(), box.get(), b.get()});
    EXPECT_EQ(op->container(), box.get());
    // The parameter inside the container is passed over without spoiling the status, unlike one
    // connected directly to a row as below.
    EXPECT_EQ(op->status(), 4u);
    EXPECT_EQ(contour(), (std::vector<Vector*>{a.get(), c.get(), d.get(), b.get()}));
    // A point that is neither: the table is bad, the point left out.
    Ref<Parameter> number = Parameter::withValue(2);
    op->connectPoint(number.get(), 1);
    define();
    EXPECT_EQ(op->status(), 2u);
    // A bad row does not stop the computation: contour() still expects the code 2, and the rows on
    // either side are joined directly.
    EXPECT_EQ(contour(), (std::vector<Vector*>{a.get(), b.get()}));
    // A missing point among 3 rows or more.
    op->connectPoint(nullptr, 1);
    define();
    EXPECT_EQ(op->status(), 1u);
    box->removeAllObjects();
}

TEST_F(JoinTest, TurningTheTableMakesRowNPlusOneTheFirst) {
    rows({a.get(), b.get(), c.get(), d.get()});
    op->close();
    // Index 1 is the row of b, so the row of c becomes the first and the rows up to b move behind
    // d. The same call also opens the join.
    op->openAtIndex(1);
    EXPECT_FALSE(op->closed());
    EXPECT_EQ(contour(), (std::vector<Vector*>{c.get(), d.get(), a.get(), b.get()}));
    define();
    EXPECT_EQ(contour(), (std::vector<Vector*>{c.get(), d.get(), a.get(), b.get()}));
    // The connections went round with their rows: each point is still used once.
    for (Vector* v : {a.get(), b.get(), c.get(), d.get()}) EXPECT_EQ(v->builtOnMeAsCountedSet().countFor(node.get()), 1u);
}

TEST_F(JoinTest, EmptyRowsGoAndEveryEditIsLoggedAndUndone) {
    struct Recorder : UndoRecorder {
        void registerInverse(const Object*, std::string_view selector, const Object*, std::function<void()> inverse) override {
            // Running an inverse edits the join again, and that edit may register an inverse too.
            // Taking it would grow the list during the undo, and could reallocate the vector while
            // one of its functions is running.
            if (replaying) return;
            selectors.emplace_back(selector);
            inverses.push_back(std::move(inverse));
        }
        void undoLast() {
            replaying = true;
            inverses.back()();
            inverses.pop_back();
            selectors.pop_back();
            replaying = false;
        }
        std::vector<std::string> selectors;
        std::vector<std::function<void()>> inverses;
        bool replaying = false;
    } recorder;
    struct Doc : vxtest::TestDocument {
        UndoRecorder* rec = nullptr;
        UndoRecorder* undoRecorder() const override { return rec; }
    } doc;
    doc.rec = &recorder;
    // The recorder is reached through the document, so edits before this line are not recorded.
    node->setDocument(&doc);

    rows({a.get(), b.get()});
    op->insertPointAtIndex(1);
    op->insertPointAtIndex(1);
    EXPECT_EQ(op->couplesCount(), 4u);
    EXPECT_EQ(op->editLog().inserted(), 2u);
    EXPECT_EQ(op->editLog().insertedWithIndex(1), 1u);
    define();
    op->deleteUnlinked();
    EXPECT_EQ(op->couplesCount(), 2u);
    EXPECT_EQ(op->editLog().deleted(), 2u);
    // Both deletions are logged at index 1: the first empty row goes from there, and the second
    // has moved up into its place by the time it is deleted.
    EXPECT_EQ(op->editLog().deletedWithIndex(0), 1u);
    EXPECT_EQ(op->editLog().deletedWithIndex(1), 1u);
    EXPECT_EQ(op->editLog().moved(), 4u);
    EXPECT_EQ(contour(), (std::vector<Vector*>{a.get(), b.get()}));

    // Never fewer than 2 rows.
    op->connectPoint(nullptr, 0);
    op->connectPoint(nullptr, 1);
    define();
    // Both rows are empty now, yet both stay.
    op->deleteUnlinked();
    EXPECT_EQ(op->couplesCount(), 2u);
    op->connectPoint(a.get(), 0);
    op->connectPoint(b.get(), 1);
    define();

    // Drops what the edits above recorded, so that the selectors compared below come from the next
    // two edits alone.
    recorder.selectors.clear();
    recorder.inverses.clear();
    op->setParamAtIndex(1, 0.25f);
    EXPECT_EQ(op->paramAtIndex(1)->value(), 0.25f);
    op->removeCoupleAtIndex(0);
    EXPECT_EQ(recorder.selectors,
              (std::vector<std::string>{"setParamAtIndex:withValue:", "insertKeyCouple:withParam:atIndex:"}));
    EXPECT_EQ(a->builtOnMeAsCountedSet().countFor(node.get()), 0u);
    // The last edit is undone first. That order matters: the weight was set on row 1, and the row
    // of b is at index 1 again only once the row of a is back in front of it.
    recorder.undoLast();
    define();
    EXPECT_EQ(a->builtOnMeAsCountedSet().countFor(node.get()), 1u);
    EXPECT_EQ(contour(), (std::vector<Vector*>{a.get(), b.get()}));
    recorder.undoLast();
    EXPECT_EQ(op->paramAtIndex(1)->value(), 1.0f);
    // The document and the recorder are locals of this test, while the node lives until
    // TearDown(), so the node must let go of them here.
    node->setDocument(nullptr);
}

TEST_F(JoinTest, TheTableAndClosingReadBack) {
    rows({a.get(), b.get(), c.get()});
    op->close();
    ExplicitRoundTrip trip({a.get(), b.get(), c.get(), node.get()});
    auto* back = trip.back();
    ASSERT_TRUE(back) << trip.error();
    // Objects read back in the order they were given, so the node follows its three points at
    // index 3.
    Quelcom* readNode = back->objertAtIndex(3);
    auto* readOp = as<Join>(readNode->operation());
    ASSERT_TRUE(readOp);
    EXPECT_TRUE(readOp->closed());
    ASSERT_EQ(readOp->couplesCount(), 3u);
    // Each row has its weight again (the layout writes a row's weight only as a reference).
    for (size_t i = 0; i < 3; ++i) EXPECT_TRUE(readOp->paramAtIndex(i)) << i;
    readOp->resolveIndirections();
    readOp->updateDefinition();
    EXPECT_EQ(readOp->performOperation(), 2u);
    // Three rows and the repeated first point: the closing survived the archive.
    EXPECT_EQ(as<Contour>(readNode)->segment(), 4u);
}

}  // namespace
}  // namespace vx
