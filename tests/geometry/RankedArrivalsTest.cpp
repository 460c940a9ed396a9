// The order worked out after the last arrival against a surface that ranks each child as it
// arrives: lengths with many ties (the places among equals are where the two could differ),
// children that never get their corners, infinite lengths, and lengths that are not numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <unordered_map>
#include <vector>

#include "core/Operation.h"
#include "geometry/GeometryRegistration.h"
#include "geometry/RankedArrivals.h"
#include "geometry/Surface.h"
#include "geometry/SurfaceGenerator.h"
#include "values/ValuesTestSupport.h"
#include "values/Vector.h"

namespace vx {
namespace {

// (u, v) as (x, y); u = -1 gives a point that is not a number.
class Plane : public Operation, public SurfaceGenerator {
public:
    Ref<Vector> pointAt(float u, float v) override {
        return Vector::with(u == -1.0f ? std::numeric_limits<float>::quiet_NaN() : u, v, 0);
    }
    Ref<Vector> normalAt(float, float) override { return Vector::with(0, 0, 1); }
};

// What an arrival is: a triangle whose longest edge is `length`, or one of the special kinds.
constexpr float kNoCorners = -2.0f, kNotANumber = -1.0f, kInfinite = -3.0f;

struct Arrivals {
    const char* what;
    std::vector<float> lengths;  // the kinds above, or a length
};

std::vector<float> randomLengths(unsigned seed, size_t n, std::vector<float> pool) {
    std::mt19937 rng(seed);
    std::vector<float> out;
    for (size_t i = 0; i < n; ++i) out.push_back(pool[rng() % pool.size()]);
    return out;
}

TEST(RankedArrivals, TheOrderIsTheOneRankingEachArrivalGives) {
    vxtest::registerValues();
    registerGeometryClasses();
    std::vector<Arrivals> runs = {
        {"a few lengths, many ties", randomLengths(1, 2000, {1, 2, 3, 2, 2})},
        {"ties at the longest and the shortest", {3, 3, 3, 1, 3, 2, 3, 1, 1, 4, 3, 4, 4, 0, 0, 2, 4}},
        {"all equal", std::vector<float>(50, 5.0f)},
        {"rising then falling", {1, 2, 3, 4, 5, 5, 4, 3, 2, 1, 1, 5, 3}},
        {"zero lengths and children without corners",
         randomLengths(2, 600, {0, 0, 1, 2, kNoCorners, 3, kNoCorners})},
        {"infinite lengths", randomLengths(3, 300, {1, kInfinite, 2, kInfinite, 0.5f})},
        {"lengths that are not numbers", randomLengths(4, 400, {1, 2, kNotANumber, 3, 2, kNoCorners})},
    };
    for (unsigned seed = 10; seed < 14; ++seed)
        runs.push_back({"random lengths", randomLengths(seed, 1500, {0.25f, 0.5f, 1, 1.5f, 2, 3, 0, 8})});

    Ref<Plane> plane = make<Plane>();
    for (const Arrivals& run : runs) {
        SCOPED_TRACE(run.what);
        Ref<Surface> parent = make<Surface>();
        parent->setGenerator(plane.get());
        RankedArrivals arrivals;
        std::unordered_map<const Surface*, uint32_t> arrival;
        for (float l : run.lengths) {
            Surface* s = parent->createNewChild();
            ASSERT_TRUE(s);
            arrival[s] = uint32_t(arrival.size());
            // Corners (0, 0), (x, 0), (0, 0): the longest edge is x.
            const float x = l == kInfinite ? 3e38f : l == kNotANumber ? -1.0f : l;
            s->setVertex(0, l == kInfinite ? -3e38f : 0.0f, 0);
            s->setVertex(1, x, 0);
            s->setVertex(2, l == kNoCorners ? std::nanf("") : 0.0f, 0);
            const bool ranked = s->vertex(0) && s->vertex(1) && s->vertex(2);
            ASSERT_EQ(ranked, l != kNoCorners);
            if (l == kInfinite) {
                ASSERT_TRUE(std::isinf(s->largestSegment()));
            }
            if (l == kNotANumber) {
                ASSERT_TRUE(std::isnan(s->largestSegment()));
            }
            arrivals.arrive(s->largestSegment(), ranked);
        }
        const std::vector<uint32_t>& order = arrivals.order();
        ASSERT_EQ(order.size(), parent->childrenCount());
        size_t differ = 0;
        for (uint32_t i = 0; i < order.size(); ++i)
            if (arrival.at(parent->childAtIndex(i)) != order[i]) ++differ;
        EXPECT_EQ(differ, 0u);
    }
}

}  // namespace
}  // namespace vx
