// The frame geometry of a scene against values worked out by hand.
#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "render/SceneFrame.h"

namespace {

using vx::Vec3f;

void expectNear(const Vec3f& got, Vec3f want, float tol = 1e-5f) {
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
    EXPECT_NEAR(got.z, want.z, tol);
}

const std::vector<Vec3f> kFourByThree{{0, 0, 0}, {4, 0, 0}, {0, 3, 0}, {4, 3, 0}};

TEST(SceneFrame, AFourByThreeFrameGivesItsCentreNormalSizeAndOutline) {
    auto f = vx::sceneFrameFrom(kFourByThree, false);
    ASSERT_TRUE(f);
    expectNear(f->u, {1, 0, 0});
    expectNear(f->w, {0, 1, 0});
    expectNear(f->centre, {2, 1.5f, 0});
    expectNear(f->normal, {0, 0, 1});
    EXPECT_FLOAT_EQ(f->width, 4);
    EXPECT_FLOAT_EQ(f->height, 3);
    auto c = f->corners();
    expectNear(c[0], {0, 3, 0});
    expectNear(c[1], {4, 3, 0});
    expectNear(c[2], {0, 0, 0});
    expectNear(c[3], {4, 0, 0});
    auto size = vx::sceneViewSize(400, *f);
    EXPECT_EQ(size.width, 400);
    EXPECT_EQ(size.height, 300);

    auto eye = vx::orthographicEye(*f, false);
    expectNear(eye.eye, {2, 1.5f, 0});
    expectNear(eye.centre, {2, 1.5f, -1});
    expectNear(eye.up, {0, 1, 0});
    expectNear(vx::orthographicEye(*f, true).centre, {2, 1.5f, 1});
}

TEST(SceneFrame, ExtentsCoverEveryVertexAndTheSecondEdgeIsMadeOrthogonal) {
    // A slanted second edge and a vertex beyond the first corner: the rectangle grows to hold it.
    std::vector<Vec3f> v{{1, 1, 0}, {3, 1, 0}, {2, 3, 0}, {-1, 2, 0}};
    auto f = vx::sceneFrameFrom(v, false);
    ASSERT_TRUE(f);
    expectNear(f->w, {0, 1, 0});
    EXPECT_FLOAT_EQ(f->width, 4);   // u from -2 (x = -1) to 2 (x = 3)
    EXPECT_FLOAT_EQ(f->height, 2);  // w from 0 to 2
    expectNear(f->centre, {1, 2, 0});
}

TEST(SceneFrame, PerspectiveEyeAndNineVertexOutline) {
    auto f = vx::sceneFrameFrom(kFourByThree, false);
    const float a = float(std::numbers::pi / 3);
    ASSERT_TRUE(vx::isPerspectiveAngle(a));
    const float d = 1.5f * std::sqrt(3.0f);  // 1.5 / tan(pi / 6)
    auto eye = vx::perspectiveEye(*f, a, false);
    expectNear(eye.eye, {2, 1.5f, d}, 1e-4f);
    EXPECT_NEAR(eye.distance, d, 1e-4f);
    expectNear(vx::perspectiveEye(*f, a, true).eye, {2, 1.5f, -d}, 1e-4f);

    auto outline = vx::perspectiveOutline(*f, eye.eye, 5);
    ASSERT_EQ(outline.size(), 9u);
    // Far corners: the eye plus five times the way to the third, fourth, first, second corner.
    expectNear(outline[4], {2 + 5 * -2.0f, 1.5f + 5 * -1.5f, d - 5 * d}, 1e-3f);
    expectNear(outline[5], {2 + 5 * 2.0f, 1.5f + 5 * -1.5f, d - 5 * d}, 1e-3f);
    expectNear(outline[6], {2 + 5 * -2.0f, 1.5f + 5 * 1.5f, d - 5 * d}, 1e-3f);
    expectNear(outline[7], {2 + 5 * 2.0f, 1.5f + 5 * 1.5f, d - 5 * d}, 1e-3f);
    expectNear(outline[8], eye.eye);
}

TEST(SceneFrame, AnglesWhoseTangentIsNotPositiveAreOrthographic) {
    EXPECT_FALSE(vx::isPerspectiveAngle(float(std::numbers::pi / 2)));  // as float32, just above pi/2
    EXPECT_FALSE(vx::isPerspectiveAngle(0));
    EXPECT_FALSE(vx::isPerspectiveAngle(-0.5f));
    EXPECT_TRUE(vx::isPerspectiveAngle(1.5f));
}

TEST(SceneFrame, LandscapeStartsTheOrientationAtVertexOne) {
    // Vertices 1, 2, 3 run along y then back along x: u = +y, w = -x.
    std::vector<Vec3f> v{{9, 9, 0}, {0, 0, 0}, {0, 2, 0}, {-1, 0, 0}};
    auto f = vx::sceneFrameFrom(v, true);
    ASSERT_TRUE(f);
    expectNear(f->u, {0, 1, 0});
    expectNear(f->w, {-1, 0, 0});
    EXPECT_FALSE(vx::sceneFrameFrom(std::span(v).first(3), true));  // needs four vertices
}

TEST(SceneFrame, DegenerateFramesAreRefused) {
    struct Case {
        const char* what;
        std::vector<Vec3f> v;
    } cases[] = {
        {"two vertices", {{0, 0, 0}, {1, 0, 0}}},
        {"first edge of zero length", {{1, 1, 0}, {1, 1, 0}, {0, 3, 0}}},
        {"second vertex on the first edge's line", {{0, 0, 0}, {2, 0, 0}, {5, 0, 0}}},
    };
    for (const Case& c : cases) EXPECT_FALSE(vx::sceneFrameFrom(c.v, false)) << c.what;
}

TEST(SceneFrame, ViewSizeCheckRefusesZeroHugeAndNonFiniteSizes) {
    auto f = vx::sceneFrameFrom(kFourByThree, false);
    struct Case {
        float scale;
        bool fits;
    } cases[] = {{400, true}, {16384, true}, {0.4f, false}, {-10, false}, {30000, false},
                 {1e30f, false}, {std::numeric_limits<float>::infinity(), false}, {std::nanf(""), false}};
    for (const Case& c : cases) EXPECT_EQ(vx::sceneViewSize(c.scale, *f).fits(16384, 16384), c.fits) << c.scale;
    // Width within the limit, height past it: a frame three times taller than wide.
    auto tall = vx::sceneFrameFrom(std::vector<Vec3f>{{0, 0, 0}, {1, 0, 0}, {0, 3, 0}}, false);
    EXPECT_FALSE(vx::sceneViewSize(6000, *tall).fits(16384, 16384));
    EXPECT_TRUE(vx::sceneViewSize(5000, *tall).fits(16384, 16384));
}

}  // namespace
