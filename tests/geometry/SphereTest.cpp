// Spheres: two hemispheres of four triangles around their poles refined twice, on the sphere of
// the centre and radius, the empty surface without usable operands, the operand links and the
// archive.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "GeometryTestSupport.h"
#include "collections/CollectionRegistration.h"
#include "geometry/GeometryRegistration.h"
#include "geometry/Sphere.h"
#include "geometry/Surface.h"
#include "support/ExplicitRoundTrip.h"
#include "values/Parameter.h"
#include "values/ValuesTestSupport.h"
#include "values/Vector.h"

namespace vx {
namespace {

// Computes spheres and checks the resulting tree of surfaces down to its leaves, which are the
// surfaces without children, gathered recursively here. The fixture adds to the base one a typed
// view of the node, which is the surface itself, and a centre and radius that a test connects
// before calling compute(). The operation doubles as the generator of the surface, so its points
// and normals can also be asked for directly by (u, v). Positions are compared with a small
// tolerance, since they come from rounded arithmetic.
void leavesOf(Surface* s, std::vector<Surface*>& out) {
    if (s->childrenCount() == 0) {
        out.push_back(s);
        return;
    }
    for (uint32_t i = 0; i < s->childrenCount(); ++i) leavesOf(s->childAtIndex(i), out);
}

float length(Vec3f v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
Vec3f minus(Vec3f a, Vec3f b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

class SphereTest : public vxtest::GeometryOperationTest<Sphere> {
protected:
    void SetUp() override {
        GeometryOperationTest::SetUp();
        // A failed ASSERT in the base set-up returns from that function only, so without this
        // check the lines below would go on with a node that may not be usable.
        if (HasFatalFailure()) return;
        surface = as<Surface>(node.get());
        ASSERT_TRUE(surface);
    }
    uint32_t compute() {
        // Connecting operands does not by itself bring the status up to date, so the definition is
        // renewed before each computation.
        op->updateDefinition();
        return op->performOperation();
    }

    Surface* surface = nullptr;
    Ref<Vector> center = Vector::with(1, 1, 1);
    Ref<Parameter> radius = Parameter::withValue(2);
};

TEST_F(SphereTest, TwoHemispheresOf64LeavesOnTheSphere) {
    op->connectCenter(center.get());
    op->connectRadius(radius.get());
    ASSERT_EQ(compute(), 2u);
    // Here 1 stands for usable operands and 0 for an empty sphere, unlike the merging and
    // subdividing operations, where 0 is the usable status.
    EXPECT_EQ(op->status(), 1u);
    EXPECT_TRUE(op->defined());
    ASSERT_EQ(surface->childrenCount(), 2u);
    EXPECT_EQ(surface->generator(), op);
    // Collects points by identity, not by position: two vectors at the same place count as two.
    std::set<Vector*> points;
    for (uint32_t h = 0; h < 2; ++h) {
        Surface* half = surface->childAtIndex(h);
        ASSERT_EQ(half->childrenCount(), 4u) << h;
        std::vector<Surface*> leaves;
        leavesOf(half, leaves);
        // Four triangles refined twice into four each: 4 * 4 * 4 = 64.
        EXPECT_EQ(leaves.size(), 64u);
        for (Surface* leaf : leaves)
            for (uint32_t k = 0; k < 3; ++k) {
                ASSERT_TRUE(leaf->vertex(k) && leaf->normal(k));
                EXPECT_NEAR(length(minus(leaf->vertex(k)->coords(), center->coords())), 2.0f, 1e-5f);
                EXPECT_NEAR(length(leaf->normal(k)->coords()), 1.0f, 1e-5f);
                points.insert(leaf->vertex(k));
            }
    }
    // Shared edges share their points: each split into four evaluates six points, not twelve.
    EXPECT_EQ(points.size(), 128u / 4 * 6);

    // The first triangle of the upper hemisphere, found by its parameters (its siblings are as
    // long, their order is the ranking's).
    Surface* half = surface->childAtIndex(0);
    Surface* t0 = nullptr;
    for (uint32_t i = 0; i < 4; ++i) {
        Surface* t = half->childAtIndex(i);
        // Exact comparison works because 0 and 0.25 have exact binary values.
        if (t->paramU(0) == 0.25f && t->paramV(1) == 0 && t->paramV(2) == 0.25f) t0 = t;
    }
    ASSERT_TRUE(t0);
    // With the centre (1, 1, 1) and the radius 2: the pole lies 2 above the centre, v = 0 lies 2
    // along x, and v = 0.25, a quarter turn further, 2 along y.
    const Vec3f expected[3] = {{1, 1, 3}, {3, 1, 1}, {1, 3, 1}};
    for (uint32_t k = 0; k < 3; ++k) {
        const Vec3f p = t0->vertex(k)->coords();
        EXPECT_NEAR(p.x, expected[k].x, 1e-5f) << k;
        EXPECT_NEAR(p.y, expected[k].y, 1e-5f) << k;
        EXPECT_NEAR(p.z, expected[k].z, 1e-5f) << k;
    }
    // Corner 0 is the pole, where different values of v give the same point.
    EXPECT_TRUE(t0->hasDegenerated(0));
    EXPECT_EQ(t0->paramV(3), 0.25f);
    // The ring of four closes on itself.
    for (uint32_t i = 0; i < 4; ++i)
        for (uint32_t k : {0u, 2u}) EXPECT_NE(half->childAtIndex(i)->neighbour(k), nullptr) << i << " edge " << k;

    // A second computation starts again from nothing.
    ASSERT_EQ(compute(), 2u);
    // The old hemispheres are replaced; adding to them would give 4.
    EXPECT_EQ(surface->childrenCount(), 2u);
}

TEST_F(SphereTest, ThePolesAndTheEquator) {
    op->connectCenter(center.get());
    op->connectRadius(radius.get());
    // No compute() is needed here: points and normals follow directly from the connected operands.
    // u = 0.25 is the upper pole, u = 0.75 the lower one and u = 0 the equator, at the height of
    // the centre.
    for (float v : {0.0f, 0.3f, 0.77f}) {
        const Vec3f top = op->pointAt(0.25f, v)->coords();
        EXPECT_NEAR(top.x, 1, 1e-5f) << v;
        EXPECT_NEAR(top.y, 1, 1e-5f) << v;
        EXPECT_NEAR(top.z, 3, 1e-5f) << v;
        EXPECT_NEAR(op->pointAt(0.75f, v)->coords().z, -1, 1e-5f) << v;
        EXPECT_NEAR(op->pointAt(0, v)->coords().z, 1, 1e-6f) << v;
    }
    const Vec3f n = op->normalAt(0, 0.25f)->coords();
    // The normal has length 1 whatever the radius, which is 2 here.
    EXPECT_NEAR(n.y, 1, 1e-6f);
}

TEST_F(SphereTest, WithoutUsableOperandsTheSurfaceIsEmpty) {
    struct Case {
        const char* label;
        Quelcom* center;
        Quelcom* radius;
    };
    Ref<Parameter> notAVector = Parameter::withValue(1);
    Ref<Vector> notANumber = Vector::with(1, 2, 3);
    const Case cases[] = {
        {"no radius", center.get(), nullptr},
        {"no centre", nullptr, radius.get()},
        {"a centre that is no vector", notAVector.get(), radius.get()},
        {"a radius that is no number", center.get(), notANumber.get()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        op->connectCenter(center.get());
        op->connectRadius(radius.get());
        // A full sphere comes first in each case, so that the empty surface below shows the old
        // children being removed and not just a node that was never filled.
        ASSERT_EQ(compute(), 2u);
        op->connectCenter(c.center);
        op->connectRadius(c.radius);
        // An empty surface still counts as a computed result, so the code is 2 and not a refusal.
        EXPECT_EQ(compute(), 2u);
        EXPECT_EQ(op->status(), 0u);
        EXPECT_FALSE(op->defined());
        EXPECT_EQ(surface->childrenCount(), 0u);
    }
}

TEST_F(SphereTest, OperandsAreLinkedAndLetGo) {
    op->connectRadius(radius.get());
    // A radius without a centre is an operand all the same: a deletion must let go of it.
    EXPECT_EQ(op->operands(), (std::vector<Quelcom*>{radius.get()}));
    EXPECT_EQ(radius->builtOnMeAsCountedSet().countFor(node.get()), 1u);
    op->connectCenter(center.get());
    // The centre comes before the radius although it was connected later.
    EXPECT_EQ(op->operands(), (std::vector<Quelcom*>{center.get(), radius.get()}));
    EXPECT_EQ(op->detachOperandIdenticalTo(center.get()), 1u);
    EXPECT_EQ(op->myCenter(), nullptr);
    EXPECT_EQ(center->builtOnMeAsCountedSet().countFor(node.get()), 0u);
    node->deleteQuelcomNoUpdate();
    EXPECT_EQ(radius->builtOnMeAsCountedSet().countFor(node.get()), 0u);
    // TearDown() will delete the node once more, so a new one takes the place of the node deleted
    // above.
    SetUp();
}

TEST_F(SphereTest, TheOperandsReadBack) {
    op->connectCenter(center.get());
    op->connectRadius(radius.get());
    ExplicitRoundTrip trip({center.get(), radius.get(), node.get()});
    auto* back = trip.back();
    ASSERT_TRUE(back) << trip.error();
    Quelcom* readNode = back->objertAtIndex(2);
    auto* readOp = as<Sphere>(readNode->operation());
    ASSERT_TRUE(readOp);
    // The operands must be the very objects that were read back with the node, at their places in
    // the list, not other copies of them.
    EXPECT_EQ(readOp->myCenter(), back->objertAtIndex(0));
    EXPECT_EQ(readOp->myRadius(), back->objertAtIndex(1));
    readOp->updateDefinition();
    EXPECT_EQ(readOp->performOperation(), 2u);
    // The links are enough to compute the sphere again after reading.
    EXPECT_EQ(as<Surface>(readNode)->childrenCount(), 2u);
}

}  // namespace
}  // namespace vx
