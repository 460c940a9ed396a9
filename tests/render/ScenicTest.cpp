// The scene operation on a real context: where the frame contour puts things on screen (the view
// size from "Scale", orthographic and perspective cameras, mirroring), worked out by hand from the
// frame's geometry, and its result codes.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "SceneTestSupport.h"
#include "collections/ExplicitContainer.h"
#include "geometry/Contour.h"
#include "platform/ManualMainLoop.h"
#include "platform/NotificationCenter.h"
#include "render/Camera3D.h"
#include "render/GLContext.h"
#include "render/RenderRegistration.h"
#include "render/Scenic.h"
#include "render/VXScene.h"
#include "render/VXSceneView.h"

namespace vx::test {
namespace {

using namespace vxtest;

Ref<Contour> contour(std::initializer_list<Vec3f> points) {
    Ref<Contour> c = make<Contour>();
    for (const Vec3f& p : points) c->addVertex(Vector::with(p.x, p.y, p.z).get());
    return c;
}

// A scene node with its operation and operands, run by hand on this thread.
struct SceneRig {
    Ref<ExplicitContainer> list = make<ExplicitContainer>();
    Ref<Contour> frame = contour({{0, 0, 0}, {4, 0, 0}, {0, 3, 0}, {4, 3, 0}});
    Ref<Parameter> scale = Parameter::withValue(400);
    Ref<Data> properties = data({{"BACKGROUND COLOR", rgb(0.2f, 0.4f, 0.6f)}});
    Ref<Quelcom> node = Operation::makeNode<Scenic>();

    SceneRig() {
        op().connect(list.get(), "Drawing list");
        op().connect(frame.get(), "Frame");
        op().connect(scale.get(), "Scale");
        op().connect(properties.get(), "Properties");
    }
    Scenic& op() { return *static_cast<Scenic*>(node->operation()); }
    VXScene& scene() { return *static_cast<VXScene*>(node.get()); }
    VXSceneView& view() { return *scene().view(); }
    uint32_t run(bool force = false) {
        op().resolveIndirections();
        op().updateDefinition();
        return op().performOperationWithTarget(&view(), force);
    }
    RGBA pixel(int x, int y) {
        const std::vector<uint8_t> p = view().readPixels();
        const uint8_t* q = p.data() + (size_t(y) * view().pixelsWide() + x) * 4;
        return {q[0], q[1], q[2], q[3]};
    }
};

const RGBA kBackground{51, 102, 153, 255};
const RGBA kWhite{255, 255, 255, 255};

class ScenicTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { registerRenderClasses(); }
    ManualMainLoop mainLoop;
};

TEST_F(ScenicTest, AnOrthographicFrameMapsItsRectangleOntoTheView) {
    SceneRig rig;
    // A horizontal line at y = 1.505 and a vertical one at x = 1.005: 100 pixels per unit, so
    // rows and columns 150 and 100 (pixel centres).
    rig.list->addObject(contour({{0.5f, 1.505f, 0}, {3.5f, 1.505f, 0}}).get());
    rig.list->addObject(contour({{1.005f, 0.2f, 0}, {1.005f, 2.8f, 0}}).get());
    ASSERT_EQ(rig.run(), 2u);
    EXPECT_EQ(rig.view().pixelsWide(), 400);
    EXPECT_EQ(rig.view().pixelsHigh(), 300);
    EXPECT_EQ(rig.scene().tagDescription(), "400 x 300");
    EXPECT_TRUE(near(rig.pixel(200, 150), kWhite, 0)) << describe(rig.pixel(200, 150));
    EXPECT_TRUE(near(rig.pixel(100, 250), kWhite, 0)) << describe(rig.pixel(100, 250));
    EXPECT_TRUE(near(rig.pixel(200, 100), kBackground, 1)) << describe(rig.pixel(200, 100));
    EXPECT_TRUE(near(rig.pixel(300, 250), kBackground, 1)) << describe(rig.pixel(300, 250));
    // The outline: the four corners, top left first.
    ASSERT_TRUE(rig.scene().frame());
    ASSERT_EQ(rig.scene().frame()->segment(), 4u);
    EXPECT_EQ(rig.scene().frame()->vertex(0)->coords(), (Vec3f{0, 3, 0}));
    EXPECT_EQ(rig.scene().frame()->vertex(3)->coords(), (Vec3f{4, 0, 0}));

    // Seen from the other side, x runs the other way: the vertical line moves to column 300.
    rig.properties = data({{"MIRROR", number(1)}});
    rig.op().connect(rig.properties.get(), "Properties");
    ASSERT_EQ(rig.run(), 2u);
    EXPECT_TRUE(near(rig.pixel(299, 250), kWhite, 0)) << describe(rig.pixel(299, 250));
    EXPECT_TRUE(near(rig.pixel(100, 250), {0, 0, 0, 255}, 0)) << describe(rig.pixel(100, 250));
}

TEST_F(ScenicTest, APerspectiveFrameKeepsItsPlaneAndShrinksWhatLiesBehindIt) {
    SceneRig rig;
    rig.properties = data({{"PERSPECTIVE", number(float(std::numbers::pi / 3))}});
    rig.op().connect(rig.properties.get(), "Properties");
    // The near plane is the frame's own: just behind it, row 150 as in the orthographic case. One
    // unit behind it, the line at
    // x = 3.5 lies 1.5 units right of the centre at distance d + 1 from the eye, d = 1.5 sqrt 3:
    // column 200 + 150 d / (d + 1).
    rig.list->addObject(contour({{0.5f, 1.505f, -0.01f}, {3.5f, 1.505f, -0.01f}}).get());
    rig.list->addObject(contour({{3.5f, 0, -1}, {3.5f, 3, -1}}).get());
    ASSERT_EQ(rig.run(), 2u);
    EXPECT_TRUE(near(rig.pixel(250, 150), kWhite, 0)) << describe(rig.pixel(250, 150));
    const double d = 1.5 * std::sqrt(3.0);
    const int column = int(200 + 150 * d / (d + 1));
    EXPECT_TRUE(near(rig.pixel(column, 60), kWhite, 0) || near(rig.pixel(column + 1, 60), kWhite, 0))
        << describe(rig.pixel(column, 60)) << " " << describe(rig.pixel(column + 1, 60));
    EXPECT_TRUE(near(rig.pixel(349, 60), {0, 0, 0, 255}, 0)) << describe(rig.pixel(349, 60));
    // Nine outline points, the eye last.
    ASSERT_EQ(rig.scene().frame()->segment(), 9u);
    const Vec3f eye = rig.scene().frame()->vertex(8)->coords();
    EXPECT_NEAR(eye.z, d, 1e-4);
}

TEST_F(ScenicTest, ALocalCameraTakesTheFrameInTheCoordinatesOfTheContainersHoldingTheScene) {
    // The scene is drawn by a container that doubles everything: its frame, given inside it,
    // lies at (0..8, 0..6) in the world and its centre at (4, 3). The zoom still comes from the
    // frame's own height (3 units), so the view shows world y from 1.5 to 4.5.
    SceneRig rig;
    Ref<ExplicitContainer> holder = make<ExplicitContainer>();
    Ref<Camera3D> doubling = make<Camera3D>();
    doubling->set_zoomFactor(2);
    holder->setTransform(doubling.get());
    holder->addObject(rig.node.get());
    rig.node->setFather(holder.get());
    // A line at world y = 3.015, from x = 3.5 to 4.5: row 151, columns 150 to 250, seen only
    // through the local camera (the frame's own centre is at (2, 1.5)).
    rig.list->addObject(contour({{3.5f, 3.015f, 0}, {4.5f, 3.015f, 0}}).get());
    ASSERT_EQ(rig.run(), 2u);
    EXPECT_TRUE(near(rig.pixel(200, 151), kBackground, 1)) << describe(rig.pixel(200, 151));
    rig.properties = data({{"LOCAL CAMERA", number(1)}, {"BACKGROUND COLOR", rgb(0.2f, 0.4f, 0.6f)}});
    rig.op().connect(rig.properties.get(), "Properties");
    ASSERT_EQ(rig.run(), 2u);
    EXPECT_TRUE(near(rig.pixel(200, 151), kWhite, 0)) << describe(rig.pixel(200, 151));
    EXPECT_TRUE(near(rig.pixel(120, 151), kBackground, 1)) << describe(rig.pixel(120, 151));
}

TEST_F(ScenicTest, ResultCodesAndTheViewLeftAsItWasOnFailure) {
    SceneRig rig;
    ASSERT_EQ(rig.run(), 2u);
    int frames = 0;
    auto token = NotificationCenter::defaultCenter().addObserver("ViewRefreshed", &rig.view(),
                                                                 [&](const Notification&) { ++frames; });

    // "REDISPLAY" 0 skips unforced runs only.
    rig.properties = data({{"REDISPLAY", number(0)}});
    rig.op().connect(rig.properties.get(), "Properties");
    EXPECT_EQ(rig.run(), 0u);
    EXPECT_EQ(rig.run(true), 2u);

    // Too tall for the library's largest viewport: refused, the view keeps its size.
    rig.properties = data({});
    rig.op().connect(rig.properties.get(), "Properties");
    rig.scale->setValue(40000);
    EXPECT_EQ(rig.run(), 1u);
    EXPECT_EQ(rig.view().pixelsWide(), 400);
    rig.scale->setValue(std::nanf(""));
    EXPECT_EQ(rig.run(), 1u);
    rig.scale->setValue(400);

    // A degenerate frame (its second orientation vertex on the first edge's line).
    rig.frame->reset();
    for (float x : {0.0f, 2.0f, 4.0f}) rig.frame->addVertex(Vector::with(x, 0, 0).get());
    EXPECT_EQ(rig.run(), 1u);
    EXPECT_EQ(rig.view().pixelsHigh(), 300);

    // Operands of the wrong class, or missing.
    rig.op().connect(rig.scale.get(), "Frame");
    rig.op().connect(rig.list.get(), "Scale");
    EXPECT_EQ(rig.run(), 1u);
    EXPECT_EQ(rig.op().status(), Scenic::kFrameWrong | Scenic::kScaleWrong);
    rig.op().connect(nullptr, "Frame");
    rig.op().connect(rig.scale.get(), "Scale");
    rig.run();
    EXPECT_EQ(rig.op().status(), 1u);
    // A failing run draws nothing: only the forced run above drew a frame.
    NotificationCenter::defaultCenter().removeObserver(token);
    EXPECT_EQ(frames, 1);
}

}  // namespace
}  // namespace vx::test
