// Bezier curves: 16 samples per segment from the constant basis, handles mirrored through their
// anchor, containers of anchors with and without handles, the refusals, and the archive.
#include <gtest/gtest.h>

#include <cmath>

#include "GeometryTestSupport.h"
#include "collections/CollectionRegistration.h"
#include "collections/ExplicitContainer.h"
#include "geometry/BezierCurve.h"
#include "geometry/Contour.h"
#include "geometry/GeometryRegistration.h"
#include "support/ExplicitRoundTrip.h"
#include "values/Parameter.h"
#include "values/ValuesTestSupport.h"
#include "values/Vector.h"

namespace vx {
namespace {

class BezierCurveTest : public vxtest::GeometryOperationTest<BezierCurve> {
protected:
    void SetUp() override {
        GeometryOperationTest::SetUp();
        if (HasFatalFailure()) return;
        define();
    }
    void define() {
        op->resolveIndirections();
        op->updateDefinition();
    }
    void append(Quelcom* point, Quelcom* handle = nullptr) {
        const size_t row = op->couplesCount() - 1;
        op->connectPoint(point, row);
        if (handle) op->connectParam(handle, row);
        define();
    }
    Contour& contour() { return *as<Contour>(node.get()); }
    Vec3f sample(size_t i) { return contour().vertex(int64_t(i))->coords(); }
};

// The cubic of controls (p0, p1, p2, p3) at t.
Vec3f cubic(Vec3f p0, Vec3f p1, Vec3f p2, Vec3f p3, double t) {
    const double s = 1 - t, w[4] = {s * s * s, 3 * t * s * s, 3 * t * t * s, t * t * t};
    auto c = [&](float Vec3f::*m) { return float(w[0] * p0.*m + w[1] * p1.*m + w[2] * p2.*m + w[3] * p3.*m); };
    return {c(&Vec3f::x), c(&Vec3f::y), c(&Vec3f::z)};
}

void expectNear(Vec3f got, Vec3f want, const std::string& what) {
    EXPECT_NEAR(got.x, want.x, 1e-5f) << what;
    EXPECT_NEAR(got.y, want.y, 1e-5f) << what;
    EXPECT_NEAR(got.z, want.z, 1e-5f) << what;
}

TEST_F(BezierCurveTest, TheBasisIsTheCubicsAtSixteenParameters) {
    const auto& row = BezierCurve::basis()[1];
    const float want[4] = {0.813037f, 0.174222f, 0.012444f, 0.000296f};
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(row[k], want[k], 5e-7f) << k;
    EXPECT_EQ(BezierCurve::basis()[0][0], 1.0f);
    EXPECT_EQ(BezierCurve::basis()[15][3], 1.0f);
}

TEST_F(BezierCurveTest, SegmentsWithAndWithoutHandles) {
    Ref<Vector> a = Vector::with(0, 0, 0), b = Vector::with(3, 0, 0);
    append(a.get());
    append(b.get());
    ASSERT_EQ(op->performOperation(), 2u);
    ASSERT_EQ(contour().segment(), 16u);
    // Controls (A, A, B, B): x = 3 (3 t^2 - 2 t^3), closer together near the ends.
    for (int j = 0; j < 16; ++j) {
        const double t = j / 15.0;
        EXPECT_NEAR(sample(j).x, 3 * (3 * t * t - 2 * t * t * t), 1e-5) << j;
    }
    EXPECT_LT(sample(1).x - sample(0).x, sample(8).x - sample(7).x);

    // Handles: A's outgoing (1, 0, 0); B's (4, 1, 0) mirrored to the incoming (2, -1, 0).
    Ref<Vector> ha = Vector::with(1, 0, 0), hb = Vector::with(4, 1, 0);
    op->connectParam(ha.get(), 0);
    op->connectParam(hb.get(), 1);
    define();
    ASSERT_EQ(op->performOperation(), 2u);
    ASSERT_EQ(contour().segment(), 16u);
    for (int j = 0; j < 16; ++j)
        expectNear(sample(j), cubic({0, 0, 0}, {1, 0, 0}, {2, -1, 0}, {3, 0, 0}, j / 15.0), "sample " + std::to_string(j));

    // A third anchor: 32 points, the middle anchor twice.
    Ref<Vector> c = Vector::with(3, 3, 0);
    append(c.get());
    ASSERT_EQ(op->performOperation(), 2u);
    ASSERT_EQ(contour().segment(), 32u);
    expectNear(sample(15), {3, 0, 0}, "end of the first segment");
    expectNear(sample(16), {3, 0, 0}, "start of the second");
    // The second segment leaves B along its handle: controls (B, (4, 1, 0), C, C).
    expectNear(sample(20), cubic({3, 0, 0}, {4, 1, 0}, {3, 3, 0}, {3, 3, 0}, 4 / 15.0), "second segment");
}

TEST_F(BezierCurveTest, ContainersOfAnchors) {
    Ref<Vector> p[3] = {Vector::with(0, 0, 0), Vector::with(1, 0, 0), Vector::with(2, 0, 0)};
    Ref<ExplicitContainer> plain = make<ExplicitContainer>();
    for (auto& v : p) plain->addObject(v.get());
    Ref<Vector> after = Vector::with(2, 3, 0);
    append(plain.get());
    append(after.get());
    ASSERT_EQ(op->status(), 0u);
    ASSERT_EQ(op->performOperation(), 2u);
    // The very points, then a segment from the last of them.
    ASSERT_EQ(contour().segment(), 3u + 16u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(contour().vertex(i), p[i].get());
    expectNear(sample(3), {2, 0, 0}, "segment start");
    expectNear(sample(18), {2, 3, 0}, "segment end");

    // With as many handles: each anchor a point row of its own.
    Ref<ExplicitContainer> handles = make<ExplicitContainer>();
    Ref<Vector> h[3] = {Vector::with(0, 1, 0), Vector::with(1, 1, 0), Vector::with(2, 1, 0)};
    for (auto& v : h) handles->addObject(v.get());
    op->connectParam(handles.get(), 0);
    define();
    ASSERT_EQ(op->performOperation(), 2u);
    EXPECT_EQ(contour().segment(), 3u * 16u);
    expectNear(sample(5), cubic({0, 0, 0}, {0, 1, 0}, {1, -1, 0}, {1, 0, 0}, 5 / 15.0), "handled anchors");
    // With a different count, the row is left out.
    handles->removeObject(h[2].get());
    define();
    ASSERT_EQ(op->performOperation(), 2u);
    EXPECT_EQ(contour().segment(), 0u);  // one anchor left: no segment
    plain->removeAllObjects();
    handles->removeAllObjects();
}

TEST_F(BezierCurveTest, RefusalsLeaveTheContourAsTheySay) {
    // Fewer than two rows: an empty contour and 1.
    contour().addVertex(Vector::with(9, 9, 9).get());
    EXPECT_EQ(op->couplesCount(), 1u);
    EXPECT_EQ(op->performOperation(), 1u);
    EXPECT_EQ(contour().segment(), 0u);
    // One anchor: an empty contour and 2.
    Ref<Vector> a = Vector::with(1, 1, 1);
    append(a.get());
    EXPECT_EQ(op->performOperation(), 2u);
    EXPECT_EQ(contour().segment(), 0u);
    // Not defined (a point that is neither a vector nor a container): 1, the contour untouched.
    contour().addVertex(a.get());
    Ref<Parameter> notAPoint = Parameter::withValue(1);
    append(notAPoint.get());
    EXPECT_EQ(op->status(), 1u);
    EXPECT_EQ(op->performOperation(), 1u);
    EXPECT_EQ(contour().segment(), 1u);
}

TEST_F(BezierCurveTest, EvaluatingControlPointsDirectly) {
    Ref<Vector> p[3] = {Vector::with(0, 0, 0), Vector::with(1, 2, 0), Vector::with(2, 0, 0)};
    const std::vector<Ref<Vector>> q = BezierCurve::evaluateWithControlPoints({p[0].get(), p[1].get(), p[2].get()}, 5);
    ASSERT_EQ(q.size(), 5u);
    // A quadratic: at t = 0.5, (1, 1, 0).
    expectNear(q[2]->coords(), {1, 1, 0}, "middle");
    expectNear(q[4]->coords(), {2, 0, 0}, "end");
}

TEST_F(BezierCurveTest, TheTableReadsBack) {
    Ref<Vector> a = Vector::with(0, 0, 0), b = Vector::with(3, 0, 0), hb = Vector::with(4, 1, 0);
    append(a.get());
    append(b.get(), hb.get());
    op->setFlavor(5);
    ExplicitRoundTrip trip({a.get(), b.get(), hb.get(), node.get()});
    auto* back = trip.back();
    ASSERT_TRUE(back) << trip.error();
    Quelcom* readNode = back->objertAtIndex(3);
    auto* readOp = as<BezierCurve>(readNode->operation());
    ASSERT_TRUE(readOp);
    EXPECT_EQ(readOp->flavor(), 5u);
    EXPECT_EQ(readOp->couplesCount(), 3u);
    readOp->resolveIndirections();
    readOp->updateDefinition();
    EXPECT_EQ(readOp->performOperation(), 2u);
    EXPECT_EQ(as<Contour>(readNode)->segment(), 16u);
}

}  // namespace
}  // namespace vx
