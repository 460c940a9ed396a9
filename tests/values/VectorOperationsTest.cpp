// The operations that compute a point: PointOp, Polar and Cross (Follow, which samples a
// contour, is tested with the contours).
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>

#include "core/Operation.h"
#include "values/Cross.h"
#include "values/Parameter.h"
#include "values/PointOp.h"
#include "values/Polar.h"
#include "values/ValuesTestSupport.h"
#include "values/Vector.h"

namespace vx {
namespace {

// Checks three operations that compute a point by connecting operands by key, running them once
// and comparing return code, status and coordinates. Most tests walk a table of cases, each with a
// fresh Computed that builds the node, keeps its operands and detaches the node at the end. A
// return of 2 means that a point was written, and 1 that the operands did not allow it. Results
// often start at (9, 9, 9), so a point left untouched can be told from one computed as the origin.
// The last tests cover extra result nodes and an older archive version.
class VectorOperationsTest : public vxtest::ValuesTest {};

constexpr float kPi = std::numbers::pi_v<float>;

using vxtest::Computed;

// Returns the base type, as number does, so that either can stand in one conditional expression or
// be passed as a deliberately wrong operand.
Ref<Quelcom> point(float x, float y, float z) { return Vector::with(x, y, z); }
Ref<Quelcom> number(float v) { return Parameter::withValue(v); }

// The tolerance is needed because kPi is a rounded float: its sine is about 1e-7 and not 0, so a
// half turn does not land exactly on the axis.
void expectAt(const Vector& v, Vec3f want, float tolerance = 1e-6f) {
    EXPECT_NEAR(v.xCoord(), want.x, tolerance);
    EXPECT_NEAR(v.yCoord(), want.y, tolerance);
    EXPECT_NEAR(v.zCoord(), want.z, tolerance);
}

// The status tells which operands were found: 0 none, 1 only some components, 2 all three, 3 a
// reference, 4 a reference of the wrong class, 5 a component of the wrong class.
TEST_F(VectorOperationsTest, PointOpModes) {
    struct Case {
        const char* what;
        std::optional<Vec3f> reference;
        std::optional<float> x, y, z;
        bool wrongReference, wrongComponent;
        uint32_t status, code;
        Vec3f result;  // starts at (9, 9, 9)
    };
    // With a reference, the components are offsets and missing ones count as 0: (1, 2, 3) with z
    // 10 gives (1, 2, 13), and with -1, 0.5 and 0 it gives (0, 2.5, 3). Without a reference, x
    // alone is not enough for a point.
    const Case cases[] = {
        {"nothing: the origin", {}, {}, {}, {}, false, false, 0, 2, {0, 0, 0}},
        {"x alone", {}, 1, {}, {}, false, false, 1, 1, {9, 9, 9}},
        {"all three", {}, 1, 2, 3, false, false, 2, 2, {1, 2, 3}},
        {"offset by z", Vec3f{1, 2, 3}, {}, {}, 10, false, false, 3, 2, {1, 2, 13}},
        {"offset by all", Vec3f{1, 2, 3}, -1, 0.5f, 0, false, false, 3, 2, {0, 2.5f, 3}},
        {"reference not a vector", {}, {}, {}, {}, true, false, 4, 1, {9, 9, 9}},
        {"component not a number", {}, 1, 2, 3, false, true, 5, 1, {9, 9, 9}},
    };
    for (const Case& c : cases) {
        Computed<PointOp> k;
        k.result().setX(9, 9, 9);
        if (c.reference) k.connect("Reference Point", point(c.reference->x, c.reference->y, c.reference->z));
        if (c.wrongReference) k.connect("Reference Point", number(1));
        // The wrong class replaces x only, while y and z stay valid numbers, so one bad component
        // is enough to stop the computation. A case with wrongComponent must also set x, or
        // nothing wrong gets connected.
        if (c.x) k.connect("X component", c.wrongComponent ? point(0, 0, 0) : number(*c.x));
        if (c.y) k.connect("Y component", number(*c.y));
        if (c.z) k.connect("Z component", number(*c.z));
        EXPECT_EQ(k.run(), c.code) << c.what;
        EXPECT_EQ(k.op().status(), c.status) << c.what;
        EXPECT_EQ(k.op().defined(), c.code == 2) << c.what;
        expectAt(k.result(), c.result);
    }
    // Given an existing node, a PointOp takes it and declares no keys: it gives the origin.
    Ref<Vector> existing = Vector::with(4, 5, 6);
    auto op = make<PointOp>();
    // The call hands back the node it was given, now computed by this operation. Its old
    // coordinates (4, 5, 6) are overwritten by the run below.
    EXPECT_EQ(op->initWithRepresentant(existing.get()).get(), existing.get());
    EXPECT_EQ(op->operandForKey("X component"), nullptr);
    op->updateDefinition();
    EXPECT_EQ(op->performOperation(), 2u);
    expectAt(*existing, {0, 0, 0});
    existing->detachQuelcom();
}

// For cases with a theta, the status adds 1 for an axis and 2 for a reference, so 3 means both. A
// missing theta gives 4 and no result.
TEST_F(VectorOperationsTest, PolarTurnsInTheXYPlane) {
    struct Case {
        const char* what;
        std::optional<Vec3f> reference, axis;
        std::optional<float> theta, radius;
        uint32_t status, code;
        Vec3f result;  // starts at (9, 9, 9)
    };
    // The axis row with a reference, step by step: (2, 0, 0) minus (1, 0, 5) is (1, 0) in the
    // plane, a quarter turn makes it (0, 1), and adding the reference gives (1, 1, 5). Height is
    // taken from the reference, or is 0 without one, so the axis's own z of 7 disappears and does
    // not count in the kept length of 3. A zero axis has no direction to turn.
    const Case cases[] = {
        {"theta alone", {}, {}, kPi, {}, 0, 2, {-1, 0, 0}},
        {"theta and radius", {}, {}, kPi, 2, 0, 2, {-2, 0, 0}},
        {"an axis, its length kept", {}, Vec3f{0, 3, 7}, kPi / 2, {}, 1, 2, {-3, 0, 0}},
        {"an axis scaled to the radius", {}, Vec3f{0, 3, 0}, kPi / 2, 0.5f, 1, 2, {-0.5f, 0, 0}},
        {"a zero axis", {}, Vec3f{0, 0, 0}, 1, {}, 1, 1, {9, 9, 9}},
        {"the axis point about the reference", Vec3f{1, 0, 5}, Vec3f{2, 0, 0}, kPi / 2, {}, 3, 2, {1, 1, 5}},
        {"the x axis from the reference", Vec3f{1, 1, 1}, {}, 0, 2, 2, 2, {3, 1, 1}},
        {"no theta", Vec3f{1, 1, 1}, {}, {}, {}, 4, 1, {9, 9, 9}},
    };
    for (const Case& c : cases) {
        Computed<Polar> k;
        k.result().setX(9, 9, 9);
        if (c.reference) k.connect("Reference", point(c.reference->x, c.reference->y, c.reference->z));
        if (c.axis) k.connect("Axis", point(c.axis->x, c.axis->y, c.axis->z));
        // Tests whether a theta is present, not whether it is nonzero. The row with angle 0 does
        // connect an operand.
        if (c.theta) k.connect("Theta", number(*c.theta));
        if (c.radius) k.connect("Radius", number(*c.radius));
        EXPECT_EQ(k.run(), c.code) << c.what;
        EXPECT_EQ(k.op().status(), c.status) << c.what;
        expectAt(k.result(), c.result);
    }
}

// Operands of a wrong class add high bits to the status, which combine: Polar gets 3 + 256 + 512 +
// 1024 + 2048 = 3843. In Cross, a wrong axis and width give 512 + 2048 = 2560, with nothing added
// for the valid reference or the unconnected transept.
TEST_F(VectorOperationsTest, WrongOperandClassesAddTheirBits) {
    Computed<Polar> p;
    p.connect("Reference", number(1));
    p.connect("Axis", number(1));
    p.connect("Theta", point(0, 0, 0));
    p.connect("Radius", point(0, 0, 0));
    EXPECT_EQ(p.run(), 1u);
    EXPECT_EQ(p.op().status(), 3u + 256 + 512 + 1024 + 2048);
    EXPECT_FALSE(p.op().defined());

    Computed<Cross> c;
    c.connect("Reference", point(0, 0, 0));
    c.connect("Axis", number(1));
    c.connect("Width", point(0, 0, 0));
    EXPECT_EQ(c.run(), 1u);
    EXPECT_EQ(c.op().status(), 512u + 2048);
    // An axis that is absent gives the plain status 1, distinct from the bit for an axis of the
    // wrong class.
    Computed<Cross> missing;
    missing.connect("Reference", point(0, 0, 0));
    EXPECT_EQ(missing.run(), 1u);
    EXPECT_EQ(missing.op().status(), 1u);
}

TEST_F(VectorOperationsTest, CrossPlacesAPointBesideTheSegment) {
    struct Case {
        const char* what;
        uint32_t flavor;
        Vec3f reference, axis;
        std::optional<float> transept, width;
        Vec3f result;
    };
    // The transept is the fraction of the way from reference to axis, and the width is the
    // distance to the left; both default to 0.5. In the second row, 0.25 of 10 gives y 2.5, and
    // left of an upward segment is negative x, so width 2 gives -2. Flavor 1 multiplies the width
    // by the length: 0.1 x 10 = 1. A zero segment has no left side, yet still counts as computed.
    const Case cases[] = {
        {"defaults: the middle, half a unit left", 0, {0, 0, 0}, {2, 0, 0}, {}, {}, {1, 0.5f, 0}},
        {"a distance across a long segment", 0, {0, 0, 1}, {0, 10, 1}, 0.25f, 2, {-2, 2.5f, 1}},
        {"a fraction of the length", 1, {0, 0, 0}, {0, 10, 0}, 0.5f, 0.1f, {-1, 5, 0}},
        {"a zero segment gives the reference", 0, {3, 4, 5}, {3, 4, 5}, 0.5f, 1, {3, 4, 5}},
        {"a zero segment, relative width", 1, {3, 4, 5}, {3, 4, 5}, {}, {}, {3, 4, 5}},
    };
    for (const Case& c : cases) {
        Computed<Cross> k;
        k.op().setFlavor(c.flavor);
        k.connect("Reference", point(c.reference.x, c.reference.y, c.reference.z));
        k.connect("Axis", point(c.axis.x, c.axis.y, c.axis.z));
        if (c.transept) k.connect("Transept", number(*c.transept));
        if (c.width) k.connect("Width", number(*c.width));
        EXPECT_EQ(k.run(), 2u) << c.what;
        expectAt(k.result(), c.result);
    }
    EXPECT_EQ(make<Cross>()->maxExtensionCount(), 4u);
}

TEST_F(VectorOperationsTest, CrossExtensionsTakeTheMirrorAndTheSamePoint) {
    Computed<Cross> k;
    k.connect("Reference", point(0, 0, 0));
    k.connect("Axis", point(2, 0, 0));
    Ref<Vector> mirror = Vector::with(9, 9, 9), same = Vector::with(9, 9, 9);
    // Asserted and not just expected, since the checks after the run make sense only if both nodes
    // were accepted.
    ASSERT_EQ(k.op().accepts(mirror.get(), 0), 1u);
    ASSERT_EQ(k.op().accepts(same.get(), 1), 2u);
    EXPECT_EQ(k.run(), 2u);
    expectAt(k.result(), {1, 0.5f, 0});
    // One run fills all three nodes. Extension 0 gets the point reflected across the segment, y
    // -0.5 in place of 0.5, and extension 1 repeats the main result.
    expectAt(*mirror, {1, -0.5f, 0});
    expectAt(*same, {1, 0.5f, 0});
}

TEST_F(VectorOperationsTest, ACrossOfVersionZeroReadsAsFlavorZero) {
    Computed<Cross> k;
    k.op().setFlavor(1);
    // The root here is the operation itself, and its node comes along as the representant.
    std::vector<uint8_t> bytes = vxtest::archive(&k.op());
    Ref<Cross> same = vxtest::unarchive<Cross>(bytes);
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(same->flavor(), 1u);
    // Changes the version byte in place, so the unmodified archive has to be read before this. The
    // flavor 1 is still in the data, and only the recorded version makes the second read give 0.
    ASSERT_TRUE(vxtest::setRecordedVersion(bytes, "Cross", 0));
    Ref<Cross> old = vxtest::unarchive<Cross>(bytes);
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(old->flavor(), 0u);
    // Each operation read back has its own node, and detaching it breaks the links by which the
    // two hold each other.
    for (Cross* c : {same.get(), old.get()})
        if (Quelcom* r = c->representant()) r->detachQuelcom();
}

}  // namespace
}  // namespace vx
