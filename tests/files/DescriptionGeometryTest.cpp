// Contours, the vector operations and the geometry operations in descriptions: a contour constant
// is written as its points (with "closed" in an object when it is closed), builds into a document
// whose first pass samples it, and describes back as written; so do joins, spheres, curves,
// tessellations, merges and subdivisions of such points.
#include "description/DescriptionFiles.h"
#include "files/DescriptionTestSupport.h"
#include "geometry/Contour.h"
#include "geometry/Surface.h"
#include "values/Vector.h"

using namespace vx;
using vxtest::Json;
using vxtest::plain;

namespace {

// Takes descriptions of contours, vectors and surfaces through build and describe, expecting the
// same description back, then loads the built bytes and checks the computed coordinates and
// counts. The numbers in the descriptions are picked up again by the checks further down, so the
// two have to be changed together. The remaining tests hand faulty geometry entries and malformed
// contour values to faultsOf and look at the first error.
class DescriptionGeometryTest : public vxtest::DescriptionTest {};

TEST_F(DescriptionGeometryTest, AContourAndThePointsComputedFromItRoundTripAndCompute) {
    // The four operations form a chain: "walker" is read from the track, "lifted" from the walker,
    // and "turned" and "aside" from lifted. The one number "along" serves as arc length, as height
    // and as angle.
    const Json d = vxtest::parsed(R"({
      "version": 1,
      "nodes": [
        {"name": "track", "class": "Contour", "value": {"points": [[0, 0, 0], [2, 0, 0], [2, 2, 0]], "closed": true}},
        {"name": "along", "class": "Parameter", "value": 3},
        {"name": "walker", "class": "Vector", "operation": "Follow", "flavour": 1,
         "operands": {"Track": "track", "Parameter": "along"}},
        {"name": "lifted", "class": "Vector", "operation": "PointOp",
         "operands": {"Reference Point": "walker", "Z component": "along"}},
        {"name": "turned", "class": "Vector", "operation": "Polar", "operands": {"Axis": "lifted", "Theta": "along"}},
        {"name": "aside", "class": "Vector", "operation": "Cross", "operands": {"Reference": "walker", "Axis": "lifted"}}
      ]
    })");
    const std::vector<uint8_t> bytes = built(d);
    const Json back = described(bytes);
    EXPECT_EQ(plain(back), plain(d)) << description::printDescription(back);

    VXDocument& doc = loaded(bytes);
    auto* track = as<Contour>(named(doc, "track"));
    ASSERT_NE(track, nullptr);
    // A closed contour constant keeps its three points as given; the closing side is told by
    // closed() and adds no point.
    EXPECT_EQ(track->segment(), 3u);
    EXPECT_TRUE(track->closed());
    // Arc length 3 on the L is (2, 1, 0); lifted by 3 in z.
    auto* lifted = as<Vector>(named(doc, "lifted"));
    ASSERT_NE(lifted, nullptr);
    // The first side, of length 2, leaves 1 to go along the second, which gives y = 1. The z of 3
    // comes from "along" as well.
    EXPECT_EQ(lifted->coords(), (Vec3f{2, 1, 3}));
}

TEST_F(DescriptionGeometryTest, AnOpenContourIsItsListOfPoints) {
    // The bare list is the form for an open contour, and the comparison requires it to come back
    // as a list, not as an object with "points".
    const Json d = vxtest::parsed(R"({"version": 1, "nodes": [{"name": "c", "class": "Contour", "value": [[1, 2, 3], [4, 5, 6]]}]})");
    const Json back = described(built(d));
    EXPECT_EQ(plain(back), plain(d)) << description::printDescription(back);
}

namespace {

// Counts the surfaces without children at any depth below the given one. A surface that has none
// counts as 1 itself, so the result is at least 1.
size_t leavesOf(const Surface& s) {
    if (s.childrenCount() == 0) return 1;
    size_t n = 0;
    for (uint32_t i = 0; i < s.childrenCount(); ++i) n += leavesOf(*s.childAtIndex(i));
    return n;
}

}  // namespace

// All operations share a few points and numbers, so one document covers them together. Some feed
// others: "square" is the input of both tessellations, and "finer" subdivides the result of
// "fill".
TEST_F(DescriptionGeometryTest, TheGeometryOperationsRoundTripAndCompute) {
    // The number "radius" is used twice, as the ball's radius and as the tolerance of the merge,
    // so changing its 1.5 affects both.
    const Json d = vxtest::parsed(R"({
      "version": 1,
      "nodes": [
        {"name": "a", "class": "Vector", "value": [0, 0, 0]},
        {"name": "b", "class": "Vector", "value": [2, 0, 0]},
        {"name": "c", "class": "Vector", "value": [2, 2, 0]},
        {"name": "d", "class": "Vector", "value": [0, 2, 0]},
        {"name": "radius", "class": "Parameter", "value": 1.5},
        {"name": "count", "class": "Parameter", "value": 12},
        {"name": "square", "class": "Contour", "operation": "Join",
         "operands": {"List of points": ["a", "b", "c", "d"]}, "state": {"closed": true}},
        {"name": "path", "class": "Contour", "operation": "Join", "operands": {"List of points": ["a", "c", "b"]}},
        {"name": "ball", "class": "Surface", "operation": "Sphere", "operands": {"Center": "c", "Radius": "radius"}},
        {"name": "curve", "class": "Contour", "operation": "BezierCurve", "operands": {"PointTable": ["a", "b", "c", "d"]}},
        {"name": "fill", "class": "Surface", "operation": "Tesselate", "operands": {"PointTable": ["square"]}},
        {"name": "edges", "class": "Contour", "operation": "CTesselate", "flavour": 1, "operands": {"PointTable": ["square"]}},
        {"name": "finer", "class": "Surface", "operation": "Subdivide", "operands": {"Surface": "fill", "Max Count": "count"}},
        {"name": "left", "class": "Contour", "value": [[0, 0, 0], [1, 0, 0]], "father": "pieces"},
        {"name": "right", "class": "Contour", "value": [[3, 0, 0], [1, 0, 0]], "father": "pieces"},
        {"name": "pieces", "class": "ExplicitContainer", "contents": ["left", "right"]},
        {"name": "merged", "class": "Contour", "operation": "MergeContour", "operands": {"Contours": "pieces", "Tolerance": "radius"}}
      ]
    })");
    const std::vector<uint8_t> bytes = built(d);
    const Json back = described(bytes);
    EXPECT_EQ(plain(back), plain(d)) << description::printDescription(back);

    VXDocument& doc = loaded(bytes);
    auto* square = as<Contour>(named(doc, "square"));
    ASSERT_NE(square, nullptr);
    // Unlike a closed constant, a closed Join repeats its first point: 4 corners give 5 vertices,
    // with vertex 4 equal to vertex 0.
    ASSERT_EQ(square->segment(), 5u);  // the four corners and the first again
    EXPECT_EQ(square->vertex(2)->coords(), (Vec3f{2, 2, 0}));
    EXPECT_EQ(square->vertex(4)->coords(), (Vec3f{0, 0, 0}));
    auto* path = as<Contour>(named(doc, "path"));
    ASSERT_NE(path, nullptr);
    // Without the "closed" state the Join keeps just its three points, in the order of the operand
    // list: a, c, b. Vertex 1 is therefore "c".
    ASSERT_EQ(path->segment(), 3u);
    EXPECT_EQ(path->vertex(1)->coords(), (Vec3f{2, 2, 0}));

    auto* ball = as<Surface>(named(doc, "ball"));
    ASSERT_NE(ball, nullptr);
    // The leaves are counted through all levels, so the number does not depend on how the sphere
    // groups its pieces.
    EXPECT_EQ(leavesOf(*ball), 128u);
    auto* curve = as<Contour>(named(doc, "curve"));
    ASSERT_NE(curve, nullptr);
    // The number of samples is left open; more than 2 shows that the curve is more than a straight
    // line between its ends. The ends must fall on the first and last control points, "a" and "d".
    ASSERT_GT(curve->segment(), 2u);
    EXPECT_EQ(curve->vertex(0)->coords(), (Vec3f{0, 0, 0}));
    EXPECT_EQ(curve->vertex(curve->segment() - 1)->coords(), (Vec3f{0, 2, 0}));

    auto* fill = as<Surface>(named(doc, "fill"));
    ASSERT_NE(fill, nullptr);
    EXPECT_EQ(leavesOf(*fill), 2u);  // a square is two triangles
    auto* finer = as<Surface>(named(doc, "finer"));
    ASSERT_NE(finer, nullptr);
    // The result has one child, and the pieces lie below it. Their number, 12, is the value of
    // "count" given as Max Count, up from the 2 triangles of "fill".
    ASSERT_EQ(finer->childrenCount(), 1u);
    EXPECT_EQ(leavesOf(*finer->childAtIndex(0)), 12u);
    auto* merged = as<Contour>(named(doc, "merged"));
    ASSERT_NE(merged, nullptr);
    // The right piece is turned round, and its first point, within the tolerance of the left's
    // end, is dropped.
    ASSERT_EQ(merged->segment(), 3u);
    // Left is (0,0,0), (1,0,0). Right, turned round, is (1,0,0), (3,0,0), and its first point lies
    // at distance 0 from the left's end. What remains is (0,0,0), (1,0,0), (3,0,0), so vertex 2 is
    // the far end of the right piece.
    EXPECT_EQ(merged->vertex(2)->coords(), (Vec3f{3, 0, 0}));
}

// Covers a misspelt operand key, a list where one operand is taken, a reference to a node that
// does not exist, and a wrong and an unknown state field.
TEST_F(DescriptionGeometryTest, GeometryFaultsAreReportedAtTheirPlace) {
    struct Case {
        const char* node;
        const char* where;
        const char* says;
    };
    // Where a key is unknown, the row asks for the valid keys in the error text, so the message
    // has to list them. "q" is missing on purpose: the wrapper below adds just "p".
    const Case cases[] = {
        {R"({"name": "s", "class": "Surface", "operation": "Sphere", "operands": {"Centre": "p"}})", "/nodes/0/operands/Centre",
         "\"Center\", \"Radius\""},
        {R"({"name": "s", "class": "Surface", "operation": "Sphere", "operands": {"Center": ["p"]}})", "/nodes/0/operands/Center",
         "not a list"},
        {R"({"name": "s", "class": "Surface", "operation": "Sphere", "operands": {"Radius": "q"}})", "/nodes/0/operands/Radius",
         "\"q\""},
        {R"({"name": "j", "class": "Contour", "operation": "Join", "state": {"closed": 1}})", "/nodes/0/state/closed", "true or false"},
        {R"({"name": "j", "class": "Contour", "operation": "Join", "state": {"open": true}})", "/nodes/0/state/open", "\"closed\""},
    };
    for (const Case& c : cases) {
        // The faulty entry comes first and so stays at /nodes/0, whatever is appended after it.
        const Json d = vxtest::parsed(std::string(R"({"nodes": [)") + c.node +
                                      R"(, {"name": "p", "class": "Vector", "value": [0, 0, 0]}]})");
        const description::Errors errors = faultsOf(d);
        ASSERT_FALSE(errors.empty()) << c.node;
        // rfind from position 0 tests for a prefix: an error deeper in the same field, such as at
        // an entry of the operand list, is accepted too.
        EXPECT_EQ(errors.front().path.rfind(c.where, 0), 0u) << errors.front().text();
        EXPECT_NE(errors.front().text().find(c.says), std::string::npos) << errors.front().text();
    }
}

// Whatever is wrong inside the value, the error names the value as a whole, so the paths are
// compared in full and none of them goes down to a single point.
TEST_F(DescriptionGeometryTest, AMalformedContourIsReportedAtItsPlace) {
    struct Case {
        const char* value;
        const char* where;
    };
    // The rows vary one thing each: a point with two numbers, a point that is text, the short
    // point again inside the object form, a "closed" that is a number, an unknown field, and a
    // value that is neither list nor object.
    const Case cases[] = {
        {R"([[0, 0, 0], [1, 2]])", "/nodes/0/value"},
        {R"([[0, 0, 0], "far"])", "/nodes/0/value"},
        {R"({"points": [[0, 0, 0], [1, 2]]})", "/nodes/0/value"},
        {R"({"points": [], "closed": 1})", "/nodes/0/value"},
        {R"({"points": [], "open": true})", "/nodes/0/value"},
        {R"(5)", "/nodes/0/value"},
    };
    for (const Case& c : cases) {
        // The value is pasted into the text as raw JSON, so a row must be valid JSON by itself;
        // otherwise the parse would fail before the contour is looked at.
        const Json d = vxtest::parsed(std::string(R"({"nodes": [{"name": "c", "class": "Contour", "value": )") + c.value + "}]}");
        const description::Errors errors = faultsOf(d);
        ASSERT_FALSE(errors.empty()) << c.value;
        EXPECT_EQ(errors.front().path, c.where) << errors.front().text();
    }
}

}  // namespace
