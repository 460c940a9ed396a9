/*
 * Checks the two basic value nodes, a single number and a point with three coordinates, without
 * any operation computing them. The number tests cover copying, conversion from text and the undo
 * record left by a committed change. The vector tests cover the algebra, normalising, the change
 * into another frame and the answers to picking. Both kinds share two rules seen here: a copy is
 * stamped one later than its source, and reading from data returns an object of the right class as
 * it is.
 */
#include <gtest/gtest.h>

#include "platform/Log.h"
#include "platform/String.h"
#include "values/Parameter.h"
#include "values/ValuesTestSupport.h"
#include "values/Vector.h"

namespace vx {
namespace {

using vxtest::ValuesTest;

class ParameterTest : public ValuesTest {};
class VectorTest : public ValuesTest {};

TEST_F(ParameterTest, CopyIsAConstantWithTheStampPlusOne) {
    Ref<Parameter> p = Parameter::withValue(2.5f);
    p->setDateOfBirth(4000.0);
    p->setRadius(3.0f);
    Ref<Object> c = p->copy();
    auto* q = as<Parameter>(c.get());
    ASSERT_NE(q, nullptr);
    EXPECT_NE(q, p.get());
    EXPECT_EQ(q->value(), 2.5f);
    // The copy takes over the value and the radius, and it has no operation that could recompute
    // it.
    EXPECT_EQ(q->operation(), nullptr);
    EXPECT_EQ(q->dateOfBirth(), 4001.0);
    EXPECT_EQ(q->radius(), 3.0f);
}

TEST_F(ParameterTest, TagDescriptionUsesPercentF) {
    // Both numbers are exact in binary, so the six printed decimals show no rounding.
    EXPECT_EQ(Parameter::withValue(2.5f)->tagDescription(), "2.500000");
    EXPECT_EQ(Parameter::withValue(-0.125f)->tagDescription(), "-0.125000");
}

TEST_F(ParameterTest, ReadFromDataConvertsStringsAndKeepsParameters) {
    Ref<Parameter> p = Parameter::withValue(1.0f);
    // A Parameter comes back as the same node, so a caller that changes the result changes the
    // source.
    EXPECT_EQ(Parameter::readFromData(p.get()).get(), p.get());

    Ref<Parameter> fromText = Parameter::readFromData(str("2.5"));
    ASSERT_TRUE(fromText);
    EXPECT_EQ(fromText->value(), 2.5f);
    EXPECT_EQ(fromText->operation(), nullptr);

    // Leading blanks and a numeric prefix, as the platform reads numbers; no number gives 0.
    EXPECT_EQ(Parameter::readFromData(str("  -3.25e1xyz"))->value(), -32.5f);
    EXPECT_EQ(Parameter::readFromData(str("abc"))->value(), 0.0f);
    // A decimal comma is not a decimal point, whatever the locale.
    EXPECT_EQ(Parameter::readFromData(str("2,5"))->value(), 2.0f);

    Ref<Vector> v = Vector::with(1, 2, 3);
    // A wrong class or null gives an empty reference, whereas unreadable text still gives a
    // Parameter holding 0.
    EXPECT_FALSE(Parameter::readFromData(v.get()));
    EXPECT_FALSE(Parameter::readFromData(nullptr));
}

TEST_F(ParameterTest, CommitRegistersTheInverseChange) {
    vxtest::RecordingUndo undo;
    vxtest::TestDocument doc;
    // The node finds the undo recorder through its document, so both links must be in place before
    // the commit.
    doc.undo = &undo;
    Ref<Parameter> p = Parameter::withValue(1.0f);
    p->setDocument(&doc);
    // The old value comes first, then the new one. The recorded inverse swaps them, so undoing
    // goes from 4 back to 1.
    p->commitValueChangedFrom(1.0f, 4.0f);
    EXPECT_EQ(p->value(), 4.0f);
    ASSERT_EQ(undo.entries.size(), 1u);
    EXPECT_EQ(undo.entries[0].selector, "commitValueChangedFrom:to:");
    undo.runUndo();
    EXPECT_EQ(p->value(), 1.0f);
    // The undo registered its own inverse (redo).
    ASSERT_EQ(undo.entries.size(), 1u);
    // The document is a local of this test, so the node lets go of it before the scope ends.
    p->setDocument(nullptr);
}

TEST_F(VectorTest, Algebra) {
    Ref<Vector> x = Vector::with(1, 0, 0);
    Ref<Vector> y = Vector::with(0, 1, 0);
    // The flag asks for a result of length 1. Without it the raw product is kept; with it, (2, 0,
    // 0) x (0, 3, 0) = (0, 0, 6) is cut down to (0, 0, 1).
    Ref<Vector> z = x->cross(*y, false);
    EXPECT_EQ(z->coords(), (Vec3f{0, 0, 1}));
    EXPECT_EQ(Vector::with(2, 0, 0)->cross(*Vector::with(0, 3, 0), true)->coords(), (Vec3f{0, 0, 1}));

    Ref<Vector> a = Vector::with(1, 2, 3);
    Ref<Vector> b = Vector::with(4, -5, 6);
    EXPECT_EQ(a->substract(*b)->coords(), (Vec3f{-3, 7, -3}));
    EXPECT_EQ(a->add(*b)->coords(), (Vec3f{5, -3, 9}));
    EXPECT_EQ(a->scaleBy(-2)->coords(), (Vec3f{-2, -4, -6}));
    EXPECT_EQ(a->dot(*b), 4.0f - 10.0f + 18.0f);
    EXPECT_EQ(Vector::with(3, 4, 0)->length(), 5.0f);
    // The difference is (3, 4, 0), which has length 5.
    EXPECT_EQ(Vector::with(1, 1, 1)->distanceTo(*Vector::with(4, 5, 1)), 5.0f);
    // selfAdd changes the receiver, whereas add, substract and scaleBy above left a at (1, 2, 3).
    a->selfAdd(*b);
    EXPECT_EQ(a->coords(), (Vec3f{5, -3, 9}));

    // Four floats are written, the coordinates and a trailing 1, so a buffer of three would
    // overflow.
    float h[4];
    b->convertToFloatArray(h);
    EXPECT_EQ(h[0], 4.0f);
    EXPECT_EQ(h[1], -5.0f);
    EXPECT_EQ(h[2], 6.0f);
    EXPECT_EQ(h[3], 1.0f);

    EXPECT_EQ(Vector::scramble(b.get())->coords(), (Vec3f{0, 0, 0}));
}

TEST_F(VectorTest, NormalizeNeedsALengthAboveTheBound) {
    Ref<Vector> tiny = Vector::with(0, 0, 0.0001f);
    // A length at the bound is refused and the coordinates stay as they were, so a caller must
    // look at the answer before relying on length 1. Slightly longer, 0.00011 is accepted below.
    EXPECT_FALSE(tiny->normalize());
    EXPECT_EQ(tiny->coords(), (Vec3f{0, 0, 0.0001f}));
    Ref<Vector> zero = Vector::with(0, 0, 0);
    EXPECT_FALSE(zero->normalize());

    Ref<Vector> v = Vector::with(0, 3, 4);
    EXPECT_TRUE(v->normalize());
    EXPECT_FLOAT_EQ(v->yCoord(), 0.6f);
    EXPECT_FLOAT_EQ(v->zCoord(), 0.8f);
    Ref<Vector> justAbove = Vector::with(0, 0, 0.00011f);
    EXPECT_TRUE(justAbove->normalize());
    EXPECT_EQ(justAbove->zCoord(), 1.0f);
}

TEST_F(VectorTest, OrientReadsTheReceiverInAFrame) {
    // Frame with origin (10, 0, 0), axes rotated a quarter turn about z, scale 2.
    Ref<Vector> o = Vector::with(10, 0, 0);
    Ref<Vector> X = Vector::with(0, 1, 0);
    Ref<Vector> Y = Vector::with(-1, 0, 0);
    Ref<Vector> Z = Vector::with(0, 0, 1);
    // Each coordinate runs along its axis, then comes the scale, then the origin: 1 X + 2 Y + 3 Z
    // = (-2, 1, 3), doubled (-4, 2, 6), moved by 10 in x.
    Ref<Vector> p = Vector::with(1, 2, 3)->orientWithOrigin(*o, *X, *Y, *Z, 2);
    EXPECT_EQ(p->coords(), (Vec3f{10 - 4, 2, 6}));
}

TEST_F(VectorTest, CentreDescriptionCopyAndReading) {
    Ref<Vector> v = Vector::with(1, -2.5f, 0);
    Vec3f c;
    ASSERT_TRUE(v->center(c));
    EXPECT_EQ(c, v->coords());
    EXPECT_EQ(v->tagDescription(), "X=1.00 Y=-2.50 Z=0.00");

    v->setDateOfBirth(10.0);
    Ref<Object> copy = v->copy();
    auto* w = as<Vector>(copy.get());
    ASSERT_NE(w, nullptr);
    EXPECT_NE(w, v.get());
    EXPECT_EQ(w->coords(), v->coords());
    EXPECT_EQ(w->dateOfBirth(), 11.0);

    EXPECT_EQ(Vector::readFromData(v.get()).get(), v.get());
    // Text is refused even when it spells three numbers, whereas Parameter does read its number
    // from text.
    EXPECT_FALSE(Vector::readFromData(str("1 2 3")));
    EXPECT_FALSE(Vector::readFromData(Parameter::withValue(1).get()));
}

TEST_F(VectorTest, PickingPrefersVectorsAndLogsDepth) {
    Ref<Vector> v = Vector::with(0, 0, 0);
    EXPECT_EQ(v->pickingPriority(), 1u);
    // The capture must exist before the calls whose messages it collects.
    LogCapture logs;
    EXPECT_EQ(v->exploreStack({}, 0), v.get());
    EXPECT_TRUE(logs.lines().empty());
    // A depth above 0 does not change the answer; it only adds the log line.
    EXPECT_EQ(v->exploreStack({}, 2), v.get());
    EXPECT_TRUE(logs.contains("Picking returns Vector with depth > 0"));
}

}  // namespace
}  // namespace vx
