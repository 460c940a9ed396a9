// Contours: the three samplers with their wrap-around and refusals, shared points and copies,
// the bounding sphere, queries, the explicit archive of both versions and the node frame; and
// Follow, which places a point on a contour.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "core/NamedQuery.h"
#include "geometry/Contour.h"
#include "geometry/GeometryRegistration.h"
#include "core/NodeCoderContext.h"
#include "platform/Array.h"
#include "platform/Class.h"
#include "platform/Dictionary.h"
#include "platform/Log.h"
#include "platform/Number.h"
#include "platform/String.h"
#include "platform/TypedArchiver.h"
#include "values/Follow.h"
#include "values/Parameter.h"
#include "values/ValuesTestSupport.h"
#include "values/Vector.h"

namespace vx {
namespace {

class ContourTest : public ::testing::Test {
protected:
    // GoogleTest runs this once, before the first test of the suite, so every test here finds the
    // value and geometry classes already registered.
    static void SetUpTestSuite() {
        vxtest::registerValues();
        registerGeometryClasses();
    }
};

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Each Vector is a temporary whose Ref ends with the statement, so the points live on only because
// the contour keeps its own reference to them.
Ref<Contour> contour(std::initializer_list<Vec3f> points) {
    auto c = make<Contour>();
    for (const Vec3f& p : points) c->addVertex(Vector::with(p.x, p.y, p.z).get());
    return c;
}

// Gives -1 when the point has no dictionary or no Number under "t". The expected parameters in
// these tests are all 0 or more, so a point returned without its "t" fails the comparison instead
// of passing as 0.
float parameterOf(const Vector& v) {
    const MutableDictionary* d = v.objDicIfAny();
    const auto* n = d ? as<Number>(d->objectForKey(std::string_view("t"))) : nullptr;
    return n ? float(n->doubleValue()) : -1.0f;
}

enum class By { T, M, X };

// One request to a sampler and its expected answer. When the point is empty the sampler must
// return null, and t is not looked at.
struct Sample {
    By by;
    float at;
    std::optional<Vec3f> point;  // none: no point
    float t;                     // the "t" property of the point
};

// The ASSERT leaves this helper only, not the test that called it, so a loop over samples goes on
// to the next one after a failure. The messages therefore name the sampler and its argument.
void check(const Contour& c, const Sample& s) {
    Ref<Vector> p = s.by == By::T   ? c.pointInContourWithT(s.at)
                    : s.by == By::M ? c.pointInContourWithM(s.at)
                                    : c.pointInContourWithX(s.at);
    const char* name = s.by == By::T ? "t" : s.by == By::M ? "m" : "x";
    if (!s.point) {
        EXPECT_EQ(p, nullptr) << name << " = " << s.at;
        return;
    }
    ASSERT_NE(p, nullptr) << name << " = " << s.at;
    EXPECT_NEAR(p->xCoord(), s.point->x, 1e-5) << name << " = " << s.at;
    EXPECT_NEAR(p->yCoord(), s.point->y, 1e-5) << name << " = " << s.at;
    EXPECT_NEAR(p->zCoord(), s.point->z, 1e-5) << name << " = " << s.at;
    EXPECT_NEAR(parameterOf(*p), s.t, 1e-5) << name << " = " << s.at;
}

TEST_F(ContourTest, SamplesAnL) {
    Ref<Contour> c = contour({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}});
    EXPECT_EQ(c->length(), 4.0f);
    // In t the whole part picks the segment and the fraction the place along it, so 1.75 is three
    // quarters up the second segment, and -4.5 wraps by 6 to 1.5. In m the distance is walked
    // along the contour: 3 uses up the first segment's 2 and goes 1 into the second, also of
    // length 2, giving t = 1.5; 5 wraps by the length 4 to 1. A negative t wraps, but a negative m
    // is refused.
    const Sample samples[] = {
        {By::T, 0.5f, Vec3f{1, 0, 0}, 0.5f},
        {By::T, 0, Vec3f{0, 0, 0}, 0},
        {By::T, 1.75f, Vec3f{2, 1.5f, 0}, 1.75f},
        {By::T, 2.5f, Vec3f{1, 0, 0}, 0.5f},   // wraps with period 2
        {By::T, 2, Vec3f{0, 0, 0}, 0},         // the end is the start again
        {By::T, -0.5f, Vec3f{2, 1, 0}, 1.5f},  // from below
        {By::T, -4.5f, Vec3f{2, 1, 0}, 1.5f},
        {By::T, -2, Vec3f{0, 0, 0}, 0},
        {By::M, 3, Vec3f{2, 1, 0}, 1.5f},
        {By::M, 5, Vec3f{1, 0, 0}, 0.5f},  // wraps around the length
        {By::M, 0, Vec3f{0, 0, 0}, 0},
        {By::M, -1, {}, 0},
        // Not numbers, and infinities that no wrap brings into range.
        {By::T, kNaN, {}, 0},
        {By::T, kInf, {}, 0},
        {By::T, -kInf, {}, 0},
        {By::M, kNaN, {}, 0},
        {By::M, kInf, {}, 0},
        {By::X, kInf, {}, 0},
        {By::X, -kInf, {}, 0},
    };
    for (const Sample& s : samples) check(*c, s);
    // A parameter far beyond an integer's reach still lands on the contour.
    for (float far : {-1e12f, 1e12f, -3e38f}) {
        // Near 1e12 neighbouring floats lie 65536 apart, so no fraction is left to predict. Only
        // the range is checked, with 2 itself excluded because the end wraps to the start.
        Ref<Vector> p = c->pointInContourWithT(far);
        ASSERT_NE(p, nullptr) << far;
        const float t = parameterOf(*p);
        EXPECT_GE(t, 0.0f);
        EXPECT_LT(t, 2.0f);
    }
}

TEST_F(ContourTest, SamplesByAbscissa) {
    Ref<Contour> c = contour({{1, 0, 0}, {3, 4, 0}});
    // The wrap is counted from the first point's x, not from 0: for x = 4 the offset is 4 - 1 = 3,
    // which wraps over the width 2 to 1, giving x = 2 halfway along. An x before the first point
    // is refused, not wrapped.
    const Sample samples[] = {
        {By::X, 2, Vec3f{2, 2, 0}, 0.5f},
        {By::X, 1, Vec3f{1, 0, 0}, 0},
        {By::X, 0.5f, {}, 0},                // before the first point
        {By::X, 4, Vec3f{2, 2, 0}, 0.5f},    // wraps over the x-width 2
        {By::X, 7.5f, Vec3f{1.5f, 1, 0}, 0.25f},  // 6.5 past the start: 0.5 into the width
    };
    for (const Sample& s : samples) check(*c, s);
    // Going back in x counts the width all the same.
    Ref<Contour> zigzag = contour({{0, 0, 0}, {2, 2, 0}, {1, 4, 0}});
    // The x-widths are 2 going out and 1 coming back, 3 in all. The offset 2.5 uses up the first
    // 2, and the 0.5 left is half of the returning segment, hence t = 1.5 and x = 2 - 0.5 = 1.5.
    check(*zigzag, {By::X, 2.5f, Vec3f{1.5f, 3, 0}, 1.5f});
    // A contour whose points share one x has no width.
    Ref<Contour> upright = contour({{1, 0, 0}, {1, 5, 0}, {1, 9, 0}});
    // With zero width there is nothing to wrap over or divide by, so even x = 1, which all the
    // points share, gives no point.
    for (float x : {1.0f, 2.0f, 100.0f}) check(*upright, {By::X, x, {}, 0});
}

TEST_F(ContourTest, FewerThanTwoPointsGiveNothing) {
    // Even the parameter 0 gives null for a single point: a sample needs a segment, not just a
    // vertex.
    for (Ref<Contour> c : {contour({}), contour({{1, 2, 3}})}) {
        EXPECT_EQ(c->length(), 0.0f);
        for (By by : {By::T, By::M, By::X}) check(*c, {by, 0, {}, 0});
    }
    Ref<Contour> empty = contour({});
    EXPECT_EQ(empty->lastVertex(), nullptr);
    EXPECT_EQ(empty->vertex(0), nullptr);
}

TEST_F(ContourTest, PointsAreSharedAndCopiesAreMadeOnlyWhereAsked) {
    Ref<Vector> a = Vector::with(1, 0, 0), b = Vector::with(3, 0, 0);
    auto c = make<Contour>();
    // addVertex keeps the very object it is given, which the pointer comparisons below establish;
    // an index outside the list, negative included, gives null.
    c->addVertex(a.get());
    c->addVertex(b.get());
    EXPECT_EQ(c->vertex(0), a.get());
    EXPECT_EQ(c->lastVertex(), b.get());
    EXPECT_EQ(c->vertex(2), nullptr);
    EXPECT_EQ(c->vertex(-1), nullptr);
    EXPECT_EQ(c->segment(), 2u);
    // The bounding sphere grew with each point.
    Vec3f center;
    ASSERT_TRUE(c->center(center));
    EXPECT_EQ(center, (Vec3f{2, 0, 0}));
    EXPECT_EQ(c->radius(), 1.0f);
    // Moving a shared point moves the contour.
    b->setX(3, 4, 0);
    // The length follows the point's present coordinates, from (1, 0, 0) to (3, 4, 0), so it
    // cannot be a value kept from when the points were added.
    EXPECT_FLOAT_EQ(c->length(), std::hypot(2.0f, 4.0f));

    c->setClosed(true);
    // Both kinds of copy have vectors of their own, so moving a point of the original later does
    // not move the copies. The closed flag is set beforehand to show that it is carried over.
    auto copy = Ref<Contour>(as<Contour>(c->copy().get()));
    auto deep = Ref<Contour>(as<Contour>(c->deepCopy().get()));
    for (Contour* d : {copy.get(), deep.get()}) {
        ASSERT_NE(d, nullptr);
        ASSERT_EQ(d->segment(), 2u);
        EXPECT_NE(d->vertex(0), a.get());
        EXPECT_EQ(d->vertex(1)->yCoord(), 4.0f);
        EXPECT_TRUE(d->closed());
    }
    // The deep copy computes its own sphere: it encloses the moved point.
    ASSERT_TRUE(deep->center(center));
    // Halfway between y = 0 and the moved point's y = 4; a sphere taken over from before the move
    // would still have its center at y = 0.
    EXPECT_FLOAT_EQ(center.y, 2.0f);

    // Unlike addVertex, setVertices stores copies: the count stays 2 but the first vertex is no
    // longer the object passed in.
    c->setVertices({a, b});
    EXPECT_EQ(c->segment(), 2u);
    EXPECT_NE(c->vertex(0), a.get());
    // Resetting drops the bounding sphere together with the points, so an emptied contour reports
    // no center.
    c->reset();
    EXPECT_EQ(c->segment(), 0u);
    EXPECT_FALSE(c->hasCenter());
}

TEST_F(ContourTest, QueriesAndDescription) {
    Ref<Contour> c = contour({{0, 0, 0}, {3, 4, 0}, {3, 4, 2}, {0, 0, 0}, {1, 1, 1}});
    // The number in the text, like queryCOUNT: and segment(), counts points: five points are
    // joined by only four stretches.
    EXPECT_EQ(c->tagDescription(), "5 segments");
    const QueryMethod* count = findQuery(*c, "queryCOUNT:");
    const QueryMethod* length = findQuery(*c, "queryLENGTH:");
    ASSERT_NE(count, nullptr);
    ASSERT_NE(length, nullptr);
    EXPECT_EQ((*count)(*c), 5.0f);
    // The four stretches in order: (3, 4, 0) is 5 from the origin, the rise in z is 2, the way
    // back is the root of 9 + 16 + 4, and the last is the root of 3.
    EXPECT_FLOAT_EQ((*length)(*c), 5 + 2 + std::sqrt(29.0f) + std::sqrt(3.0f));
    EXPECT_EQ(c->pickingPriority(), 2u);
    EXPECT_EQ(c->exploreStack({}, 1), c.get());
    // An object that already is of the wanted class comes back as itself, not as a copy; one of
    // another class gives null.
    EXPECT_EQ(Quelcom::readFromData(Contour::staticClass(), c.get()).get(), c.get());
    EXPECT_EQ(Quelcom::readFromData(Contour::staticClass(), Vector::with(0, 0, 0).get()), nullptr);
}

TEST_F(ContourTest, ExplicitArchiveOfBothVersions) {
    Ref<Contour> c = contour({{1, 2, 3}, {4, 5, 6}, {-1, 0.5f, 0}});
    c->setClosed(true);
    const std::vector<uint8_t> data = c->dataRepresentation();
    Ref<Quelcom> back = Quelcom::initFromData(data);
    auto* read = as<Contour>(back.get());
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->segment(), 3u);
    EXPECT_TRUE(read->closed());
    EXPECT_EQ(read->vertex(1)->coords(), (Vec3f{4, 5, 6}));
    EXPECT_EQ(read->vertex(2)->coords(), (Vec3f{-1, 0.5f, 0}));

    // A damaged count ends with the data instead of reading on.
    std::vector<uint8_t> cut = data;
    // The cut falls at the tail of the archive, and the result must be null, not a contour holding
    // the points that were still whole.
    cut.resize(cut.size() - 6);
    EXPECT_EQ(Quelcom::initFromData(cut), nullptr);
}

// A node written as a contour of version 0 was: the count, the flag, then the points as one
// list object.
class OlderContour : public Quelcom {
public:
    static const Class& staticClass() {
        static const Class c("OlderContour", &Quelcom::staticClass(), 0, nullptr);
        return c;
    }
    const Class& isa() const override { return staticClass(); }
    // The order of these calls is the format: the reader takes the count, the flag and the list in
    // the same sequence, and the count must equal the number of vectors put in the list.
    void encodeExplicitlyWithCoder(TypedArchiver& coder) const override {
        coder.encodeUnsigned(2);
        coder.encodeChar(1);
        auto list = make<MutableArray>();
        list->addObject(Vector::with(7, 8, 9));
        list->addObject(Vector::with(1, 1, 1));
        coder.encodeObject(list.get());
    }
};

TEST_F(ContourTest, ReadsTheListOfVersionZero) {
    auto older = make<OlderContour>();
    // Declared before the archiver, which is handed its address, so that it is destroyed after it.
    NodeCoderContext context;
    TypedArchiver archiver;
    archiver.setContext(&context);
    archiver.encodeClassName("OlderContour", "Contour");
    archiver.encodeRootObject(older.get());
    Ref<Contour> c = vxtest::unarchive<Contour>(archiver.data());
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->segment(), 2u);
    EXPECT_TRUE(c->closed());
    EXPECT_EQ(c->vertex(0)->coords(), (Vec3f{7, 8, 9}));
    EXPECT_EQ(c->vertex(1)->coords(), (Vec3f{1, 1, 1}));
}

TEST_F(ContourTest, NodeFrameRoundTrip) {
    Ref<Contour> c = contour({{0, 1, 2}, {3, 4, 5}});
    c->setName("track");
    // The name is checked along with the points because it belongs to the node and not to the
    // contour's own data.
    Ref<Contour> back = vxtest::roundTrip<Contour>(c.get());
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->segment(), 2u);
    EXPECT_EQ(back->vertex(1)->coords(), (Vec3f{3, 4, 5}));
    EXPECT_EQ(back->nameText(), "track");
}

// --- Follow -----------------------------------------------------------------------------------

using Following = vxtest::Computed<Follow>;

TEST_F(ContourTest, FollowPlacesAPointOnTheTrack) {
    struct Case {
        uint32_t flavor;
        float parameter;
        uint32_t code;
        Vec3f result;  // starts at (9, 9, 9)
        float parametric;
    };
    // The flavor chooses the sampler: 0 takes the parameter as t, 1 as m, 2 as x. On this L, 2.5
    // wraps to t = 0.5, a length of 3 gives t = 1.5, and x = 1.5 is 0.75 of the first segment.
    // Code 2 means that the result was placed, 1 that it was not.
    const Case cases[] = {
        {0, 2.5f, 2, {1, 0, 0}, 0.5f},  // by curve parameter
        {1, 3, 2, {2, 1, 0}, 1.5f},     // by arc length
        {2, 1.5f, 2, {1.5f, 0, 0}, 0.75f},  // by abscissa
        {1, -1, 1, {9, 9, 9}, 0},       // no point: the result is left
        {3, 1, 1, {9, 9, 9}, 0},        // no such flavor
    };
    for (const Case& k : cases) {
        // A new operation for each case, so the parametric 0 expected of a refusal cannot be a
        // leftover of the case before.
        Following f;
        f.op().setFlavor(k.flavor);
        f.result().setX(9, 9, 9);
        f.connect("Track", contour({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}}));
        f.connect("Parameter", Parameter::withValue(k.parameter));
        EXPECT_EQ(f.run(), k.code) << "flavor " << k.flavor;
        // The status stays 0 even where the run returns 1: it judges the operands, which are fine
        // here, and not whether a point was found.
        EXPECT_EQ(f.op().status(), 0u);
        EXPECT_EQ(f.result().coords(), k.result) << "flavor " << k.flavor;
        EXPECT_FLOAT_EQ(f.op().parametric(), k.parametric);
        const QueryMethod* q = findQuery(f.op(), "queryPARAMETRIC:");
        ASSERT_NE(q, nullptr);
        EXPECT_FLOAT_EQ((*q)(f.op()), k.parametric);
    }
}

TEST_F(ContourTest, FollowStatuses) {
    struct Case {
        bool track, trackIsContour, parameter, parameterIsNumber;
        uint32_t status;
    };
    // The status is a sum: 1 for a missing operand, whichever it is, 256 for a track that is not a
    // contour, 512 for a parameter that is not a number. A track of the wrong kind with no
    // parameter gives 256 + 1 = 257. The second flag of each pair counts only when the operand is
    // connected.
    const Case cases[] = {
        {false, false, true, true, 1},
        {true, false, true, true, 256},
        {true, true, false, false, 1},
        {true, false, false, false, 257},
        {true, true, true, false, 512},
        {false, false, true, false, 513},
    };
    for (const Case& k : cases) {
        Following f;
        // Both branches are converted to Ref<Quelcom> because a conditional expression needs one
        // common type, and the two Refs made here differ.
        if (k.track) f.connect("Track", k.trackIsContour ? Ref<Quelcom>(contour({{0, 0, 0}, {1, 0, 0}})) : Ref<Quelcom>(Vector::with(0, 0, 0)));
        if (k.parameter) f.connect("Parameter", k.parameterIsNumber ? Ref<Quelcom>(Parameter::withValue(0)) : Ref<Quelcom>(Vector::with(0, 0, 0)));
        EXPECT_EQ(f.run(), 1u);
        EXPECT_EQ(f.op().status(), k.status);
        EXPECT_FALSE(f.op().defined());
    }
}

}  // namespace
}  // namespace vx
