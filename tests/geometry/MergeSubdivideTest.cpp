// Merging contours end to end with the tolerance, and subdividing a copy of a surface by its
// coarsest triangle until it has the asked count.
#include <gtest/gtest.h>

#include <cmath>

#include "collections/CollectionRegistration.h"
#include "collections/ExplicitContainer.h"
#include "geometry/Contour.h"
#include "geometry/GeometryRegistration.h"
#include "geometry/MergeContour.h"
#include "geometry/Sphere.h"
#include "geometry/Subdivide.h"
#include "geometry/Surface.h"
#include "geometry/SurfaceGenerator.h"
#include "platform/Log.h"
#include "values/Parameter.h"
#include "values/ValuesTestSupport.h"
#include "values/Vector.h"

namespace vx {
namespace {

// Checks the merging of contours and the subdivision of surfaces by connecting operands, defining
// the operation, reading its status and then computing into its node. In these tests a status of 0
// means usable operands, and performOperation() answers 2 for a computed result and 1 for a
// refusal. The fixture keeps the nodes it makes in a list and deletes them after the test, since a
// test may need more than one, such as a sphere to subdivide. The contour helpers turn coordinates
// into vertices and back, and the flat generator supplies surface points while counting how often
// it is asked.
class GeometryOpsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        vxtest::registerValues();
        registerCollectionClasses();
        registerGeometryClasses();
    }
    // Hides vx::make inside the tests, which is why they spell out vx::make for objects that are
    // not operations. The node is handed back through the argument and also kept in the list for
    // TearDown(); the returned pointer is the operation of that node.
    template <class Op>
    Op* make(Ref<Quelcom>& node) {
        node = Operation::makeNode<Op>();
        nodes.push_back(node);
        return as<Op>(node->operation());
    }
    // Call it after changing connections, before reading the status. A new value in a connected
    // parameter, or new contents in a connected container, needs no new call before computing.
    static void define(Operation* op) {
        op->resolveIndirections();
        op->updateDefinition();
    }
    void TearDown() override {
        for (auto& n : nodes) n->deleteQuelcomNoUpdate();
    }
    std::vector<Ref<Quelcom>> nodes;
};

Ref<Contour> line(std::initializer_list<Vec3f> points) {
    Ref<Contour> c = vx::make<Contour>();
    for (const Vec3f& p : points) c->addVertex(Vector::with(p.x, p.y, p.z).get());
    return c;
}

std::vector<Vec3f> pointsOf(const Contour& c) {
    std::vector<Vec3f> out;
    for (const Ref<Vector>& v : c.vertices()) out.push_back(v->coords());
    return out;
}

TEST_F(GeometryOpsTest, ContoursMergeEndToEnd) {
    Ref<Quelcom> node;
    auto* op = make<MergeContour>(node);
    Ref<ExplicitContainer> box = vx::make<ExplicitContainer>();
    Ref<Contour> first = line({{0, 0, 0}, {1, 0, 0}});
    Ref<Contour> reversed = line({{2, 0, 0}, {1, 0, 0}});
    box->addObject(Parameter::withValue(3).get());  // not a contour: skipped
    box->addObject(first.get());
    box->addObject(vx::make<Contour>().get());      // empty: skipped
    box->addObject(reversed.get());
    Ref<Parameter> tolerance = Parameter::withValue(0.01f);
    op->connect(box.get(), MergeContour::kContours);
    op->connect(tolerance.get(), MergeContour::kTolerance);
    struct Case {
        float tolerance;
        std::vector<Vec3f> expected;
    };
    const Case cases[] = {
        // The second turned round, its joining point dropped.
        {0.01f, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}},
        // A tolerance equal to the gap keeps it.
        {0.0f, {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {2, 0, 0}}},
    };
    // The node is itself the resulting contour, and it is refilled by each computation, so one
    // reference serves all the cases.
    auto& result = *as<Contour>(node.get());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tolerance);
        tolerance->setValue(c.tolerance);
        define(op);
        ASSERT_EQ(op->status(), 0u);
        ASSERT_EQ(op->performOperation(), 2u);
        // Both inputs end at x = 1, so the gap is 0. With 0.01 the gap is below the tolerance and
        // one of the two equal points goes, giving x = 0, 1, 2; with 0 it is not below, giving 0,
        // 1, 1, 2. The second contour is turned round in both cases.
        EXPECT_EQ(pointsOf(result), c.expected);
    }
    // The result holds copies; its sphere encloses the inputs'.
    EXPECT_NE(result.vertex(0), first->vertex(0));
    EXPECT_TRUE(result.hasCenter());
    // A gap of 0.5 with a tolerance just above or at it.
    box->removeAllObjects();
    box->addObject(first.get());
    box->addObject(line({{1.5f, 0, 0}, {3, 0, 0}}).get());
    // The comparison is strict: 0.5 is not below 0.5, so all 2 + 2 points stay, while 0.5 is below
    // 0.6 and one of the joining points is dropped, leaving 3.
    for (auto [t, count] : {std::pair{0.5f, 4u}, {0.6f, 3u}}) {
        tolerance->setValue(t);
        ASSERT_EQ(op->performOperation(), 2u);
        EXPECT_EQ(result.segment(), count) << t;
    }
    box->removeAllObjects();

    // Operands of the wrong kind.
    op->connect(tolerance.get(), MergeContour::kContours);
    op->connect(box.get(), MergeContour::kTolerance);
    define(op);
    // The operands are swapped, so both are of the wrong kind and their flags add up to 768.
    // Missing operands, checked next, give 1 instead of these flags.
    EXPECT_EQ(op->status(), 256u + 512u);
    EXPECT_EQ(op->performOperation(), 1u);
    op->connect(nullptr, MergeContour::kContours);
    op->connect(nullptr, MergeContour::kTolerance);
    define(op);
    EXPECT_EQ(op->status(), 1u);
}

// The plane z = 0, (u, v) as (x, y); counts its evaluations.
class Flat : public Operation, public SurfaceGenerator {
public:
    Ref<Vector> pointAt(float u, float v) override {
        // Counts points only; asking for a normal leaves the counter as it is.
        ++evaluations;
        return Vector::with(u, v, 0);
    }
    Ref<Vector> normalAt(float, float) override { return Vector::with(0, 0, 1); }
    int evaluations = 0;
};

TEST_F(GeometryOpsTest, SubdivisionSplitsTheCoarsestTriangleOfACopy) {
    Ref<Flat> flat = vx::make<Flat>();
    // A 3 x 1 rectangle in two triangles.
    Ref<Surface> input = vx::make<Surface>();
    // The corners below are given as (u, v) alone, so the generator has to be there to turn them
    // into points.
    input->setGenerator(flat.get());
    for (auto corners : {std::array<float, 6>{0, 0, 3, 0, 3, 1}, std::array<float, 6>{0, 0, 3, 1, 0, 1}}) {
        Surface* t = input->createNewChild();
        // Each array holds three (u, v) pairs: corner 1, for example, takes elements 2 and 3. The
        // two triangles share the diagonal from (0, 0) to (3, 1), which is the longest edge of
        // both.
        for (uint32_t k = 0; k < 3; ++k) t->setVertex(k, corners[2 * k], corners[2 * k + 1]);
    }
    Ref<Quelcom> node;
    auto* op = make<Subdivide>(node);
    Ref<Parameter> count = Parameter::withValue(5);
    op->connect(input.get(), Subdivide::kSurface);
    op->connect(count.get(), Subdivide::kMaxCount);
    define(op);
    ASSERT_EQ(op->status(), 0u);
    auto& result = *as<Surface>(node.get());
    // Filling the input has already evaluated points, so only the increase from here on tells
    // about the subdivision.
    const int before = flat->evaluations;
    ASSERT_EQ(op->performOperation(), 2u);
    // The result is not the subdivided surface itself but holds the copy as its single child, and
    // the triangles are the children of that copy.
    ASSERT_EQ(result.childrenCount(), 1u);
    Surface* copy = result.childAtIndex(0);
    // A split replaces one triangle by two, so going from 2 to 5 takes three splits.
    ASSERT_EQ(copy->childrenCount(), 5u);
    float area = 0;
    for (uint32_t i = 0; i < copy->childrenCount(); ++i) {
        Surface* t = copy->childAtIndex(i);
        if (i > 0) {
            // The children stay ordered from the longest largest edge to the shortest, which keeps
            // the coarsest triangle in front.
            EXPECT_GE(copy->childAtIndex(i - 1)->largestSegment(), t->largestSegment()) << i;
        }
        const Vec3f a = t->vertex(0)->coords(), b = t->vertex(1)->coords(), c = t->vertex(2)->coords();
        // Half the absolute cross product of two edges, so the turning direction of a triangle
        // does not matter. The two input triangles have 1.5 each.
        area += std::fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) / 2;
    }
    EXPECT_FLOAT_EQ(area, 3.0f);  // the halves tile the rectangle
    EXPECT_GT(flat->evaluations, before);  // new points from the input's generator
    EXPECT_EQ(input->childrenCount(), 2u);  // the input is left as it was

    // Non-integer counts compare in floating point; counts at most the input's copy it as it is.
    struct Case {
        float count;
        uint32_t code, children;
    };
    // Splitting goes on while the number of triangles is below the count: 10 is below 10.5, so an
    // eleventh is made, and 11 is not. For 2 and 0 the two copied triangles already suffice.
    for (const Case& c : {Case{10.5f, 2, 11}, Case{2, 2, 2}, Case{0, 2, 2}}) {
        count->setValue(c.count);
        EXPECT_EQ(op->performOperation(), c.code) << c.count;
        EXPECT_EQ(result.childAtIndex(0)->childrenCount(), c.children) << c.count;
    }
    // More than 1000: refused, the result untouched.
    count->setValue(1001);
    EXPECT_EQ(op->performOperation(), 1u);
    // Still the two triangles from the count of 0 computed last.
    EXPECT_EQ(result.childAtIndex(0)->childrenCount(), 2u);
    count->setValue(1000);
    EXPECT_EQ(op->performOperation(), 2u);
    EXPECT_EQ(result.childAtIndex(0)->childrenCount(), 1000u);

    // A surface without triangles: nothing to split, the loop ends.
    Ref<Surface> empty = vx::make<Surface>();
    op->connect(empty.get(), Subdivide::kSurface);
    define(op);
    count->setValue(4);
    EXPECT_EQ(op->performOperation(), 2u);
    EXPECT_EQ(result.childAtIndex(0)->childrenCount(), 0u);
}

TEST_F(GeometryOpsTest, SubdivisionRefusesCompositeSurfacesAndBadOperands) {
    Ref<Quelcom> sphereNode;
    auto* sphere = make<Sphere>(sphereNode);
    Ref<Vector> centre = Vector::with(0, 0, 0);
    Ref<Parameter> radius = Parameter::withValue(1);
    sphere->connectCenter(centre.get());
    sphere->connectRadius(radius.get());
    sphere->updateDefinition();
    // The sphere must be computed first: without its children it would be like the empty surface,
    // which gives no failure.
    sphere->performOperation();

    Ref<Quelcom> node;
    auto* op = make<Subdivide>(node);
    Ref<Parameter> count = Parameter::withValue(5);
    op->connect(sphereNode.get(), Subdivide::kSurface);
    op->connect(count.get(), Subdivide::kMaxCount);
    define(op);
    // Its children are hemispheres, not triangles.
    try {
        // Two children are fewer than the count of 5, so a split is attempted and throws.
        op->performOperation();
        ADD_FAILURE() << "no failure";
    } catch (const AssertionFailure& failure) {
        EXPECT_STREQ(failure.what(), "Refine1to2 on a composite surface not allowed");
    }

    struct Case {
        Quelcom* surface;
        Quelcom* count;
        Quelcom* length;
        uint32_t status;
    };
    Ref<Vector> notANumber = Vector::with(1, 1, 1);
    // A missing surface or count gives 1, and a wrong kind gives 256, 512 or 1024 by operand. The
    // length may be missing: the subdivisions above ran without one.
    for (const Case& c : {Case{nullptr, count.get(), nullptr, 1}, Case{count.get(), count.get(), nullptr, 256},
                          Case{sphereNode.get(), nullptr, nullptr, 1}, Case{sphereNode.get(), notANumber.get(), nullptr, 512},
                          Case{sphereNode.get(), count.get(), notANumber.get(), 1024}}) {
        // All three operands are set in each round, so that nothing carries over from the case
        // before.
        op->connect(c.surface, Subdivide::kSurface);
        op->connect(c.count, Subdivide::kMaxCount);
        op->connect(c.length, Subdivide::kMaxLength);
        define(op);
        EXPECT_EQ(op->status(), c.status);
        // The refusal comes before any split: the last case has the sphere and a valid count, and
        // would otherwise throw as above.
        EXPECT_EQ(op->performOperation(), 1u);
    }
}

}  // namespace
}  // namespace vx
