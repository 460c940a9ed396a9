// Contours and the vector operations in descriptions: a contour constant is written as its points
// (with "closed" in an object when it is closed), builds into a document whose first pass samples
// it, and describes back as written.
#include "description/DescriptionFiles.h"
#include "files/DescriptionTestSupport.h"
#include "geometry/Contour.h"
#include "values/Vector.h"

using namespace vx;
using vxtest::Json;
using vxtest::plain;

namespace {

class DescriptionGeometryTest : public vxtest::DescriptionTest {};

TEST_F(DescriptionGeometryTest, AContourAndThePointsComputedFromItRoundTripAndCompute) {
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
    EXPECT_EQ(track->segment(), 3u);
    EXPECT_TRUE(track->closed());
    // Arc length 3 on the L is (2, 1, 0); lifted by 3 in z.
    auto* lifted = as<Vector>(named(doc, "lifted"));
    ASSERT_NE(lifted, nullptr);
    EXPECT_EQ(lifted->coords(), (Vec3f{2, 1, 3}));
}

TEST_F(DescriptionGeometryTest, AnOpenContourIsItsListOfPoints) {
    const Json d = vxtest::parsed(R"({"version": 1, "nodes": [{"name": "c", "class": "Contour", "value": [[1, 2, 3], [4, 5, 6]]}]})");
    const Json back = described(built(d));
    EXPECT_EQ(plain(back), plain(d)) << description::printDescription(back);
}

TEST_F(DescriptionGeometryTest, AMalformedContourIsReportedAtItsPlace) {
    struct Case {
        const char* value;
        const char* where;
    };
    const Case cases[] = {
        {R"([[0, 0, 0], [1, 2]])", "/nodes/0/value"},
        {R"([[0, 0, 0], "far"])", "/nodes/0/value"},
        {R"({"points": [[0, 0, 0], [1, 2]]})", "/nodes/0/value"},
        {R"({"points": [], "closed": 1})", "/nodes/0/value"},
        {R"({"points": [], "open": true})", "/nodes/0/value"},
        {R"(5)", "/nodes/0/value"},
    };
    for (const Case& c : cases) {
        const Json d = vxtest::parsed(std::string(R"({"nodes": [{"name": "c", "class": "Contour", "value": )") + c.value + "}]}");
        const description::Errors errors = faultsOf(d);
        ASSERT_FALSE(errors.empty()) << c.value;
        EXPECT_EQ(errors.front().path, c.where) << errors.front().text();
    }
}

}  // namespace
