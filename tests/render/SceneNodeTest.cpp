// The scene node: its archive, copies sharing the view, its picture, texts and queries, and the
// outline it draws inside another scene.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include "SceneTestSupport.h"
#include "collections/ExplicitContainer.h"
#include "core/NamedQuery.h"
#include "core/NodeCoderContext.h"
#include "geometry/Contour.h"
#include "platform/ManualMainLoop.h"
#include "platform/TypedArchiver.h"
#include "platform/TypedUnarchiver.h"
#include "render/GLContext.h"
#include "render/RenderRegistration.h"
#include "render/Scenic.h"
#include "render/VXScene.h"
#include "render/VXSceneView.h"

namespace vx::test {
namespace {

using namespace vxtest;

class SceneNodeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { registerRenderClasses(); }
    // A fixture object is made for each test, so each one has a fresh main loop that outlives the
    // nodes local to its body.
    ManualMainLoop mainLoop;
};

// Adds the points as vertices in the given order, which matters for a frame: its first three
// vertices set the origin and the two edge directions.
Ref<Contour> contour(std::initializer_list<Vec3f> points) {
    Ref<Contour> c = make<Contour>();
    for (const Vec3f& p : points) c->addVertex(Vector::with(p.x, p.y, p.z).get());
    return c;
}

// A 4 x 3 scene of 200 x 150 pixels with a line along y = 0.51 (row 25), run once.
Ref<Quelcom> drawnScene() {
    Ref<ExplicitContainer> list = make<ExplicitContainer>();
    list->addObject(contour({{0.2f, 0.51f, 0}, {3.8f, 0.51f, 0}}).get());
    Ref<Quelcom> node = Operation::makeNode<Scenic>();
    Operation* op = node->operation();
    op->connect(list.get(), "Drawing list");
    op->connect(contour({{0, 0, 0}, {4, 0, 0}, {0, 3, 0}}).get(), "Frame");
    // The scale is the view's width in pixels; the height follows from the frame, 200 x 3 / 4 =
    // 150. The line's y of 0.51 then falls at 0.51 x 50 = 25.5, the middle of row 25.
    op->connect(Parameter::withValue(200).get(), "Scale");
    // No document runs this node, so the steps of a pass are made by hand: operands are resolved
    // and the definition updated before the operation draws into the view.
    op->resolveIndirections();
    op->updateDefinition();
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that has a result.
    EXPECT_EQ(static_cast<Scenic*>(op)->performOperationWithTarget(static_cast<VXScene*>(node.get())->view(), false), 2u);
    return node;
}

TEST_F(SceneNodeTest, TheFlipStateIsArchivedAndGivenToTheView) {
    // Both states are tried, so a reader that ignored the archive and kept a default would fail on
    // one of them.
    for (bool flipped : {true, false}) {
        Ref<VXScene> scene = make<VXScene>();
        scene->setFlipped(flipped);
        NodeCoderContext out;
        const std::vector<uint8_t> bytes = TypedArchiver::archivedDataWithRootObject(scene.get(), &out);
        // Reading gets a context of its own, so nothing noted while writing can help it.
        NodeCoderContext in;
        std::string error;
        Ref<Object> read = TypedUnarchiver::unarchiveObjectWithData(bytes, &error, &in);
        ASSERT_TRUE(error.empty()) << error;
        auto* back = as<VXScene>(read.get());
        ASSERT_TRUE(back);
        EXPECT_EQ(back->flipped(), flipped);
        ASSERT_TRUE(back->view());
        // The flag is held by the scene and by its view; reading must set both, or the scene would
        // draw differently from what it reports.
        EXPECT_EQ(back->view()->flipped(), flipped);
        EXPECT_NE(back->view(), scene->view()) << "a scene read has a view of its own";
    }
}

TEST_F(SceneNodeTest, CopiesShareTheViewAndCopyTheOutline) {
    Ref<Quelcom> node = drawnScene();
    auto& scene = static_cast<VXScene&>(*node);
    Ref<Object> c = scene.copy();
    auto* copy = as<VXScene>(c.get());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->view(), scene.view());
    ASSERT_TRUE(copy->frame());
    // The outline is a separate Contour with equal coordinates, whereas the view is the same
    // object in both scenes.
    EXPECT_NE(copy->frame(), scene.frame());
    EXPECT_EQ(copy->frame()->vertex(0)->coords(), scene.frame()->vertex(0)->coords());
    // The copy is a plain value: it shows the picture through the shared view but has no operation
    // to compute it again.
    EXPECT_EQ(copy->operation(), nullptr);
}

TEST_F(SceneNodeTest, PictureTextsAndQueries) {
    Ref<Quelcom> node = drawnScene();
    auto& scene = static_cast<VXScene&>(*node);
    scene.setName("sky");
    EXPECT_EQ(scene.windowTitle(), "View sky 200 x 150");
    EXPECT_EQ(scene.tagDescription(), "200 x 150");
    const QueryMethod* width = findQuery(scene, "queryWIDTH:");
    const QueryMethod* height = findQuery(scene, "queryHEIGHT:");
    // Both lookups are checked before the pointers are called through below.
    ASSERT_TRUE(width && height);
    EXPECT_EQ((*width)(scene), 200.0f);
    EXPECT_EQ((*height)(scene), 150.0f);

    // The picture has the view's size and its rows bottom-up: the line is 25 rows from the start.
    const QImage picture = scene.updatePicture();
    ASSERT_EQ(picture.size(), QSize(200, 150));
    EXPECT_EQ(picture.pixelColor(100, 25), QColor(Qt::white));
    // Row 124 is 149 - 25, where the line would be if the rows ran top-down, so black here
    // confirms the order.
    EXPECT_EQ(picture.pixelColor(100, 124), QColor(Qt::black));
    EXPECT_EQ(scene.lastPicture().size(), picture.size());

    // At texture sizes: 256 x 256, the view's 200 x 150 pixels in the first rows and columns.
    const QImage texture = scene.view()->captureIntoTextureSize(200, 150);
    // 200 and 150 both go up to 256, the next power of two.
    ASSERT_EQ(texture.size(), QSize(256, 256));
    EXPECT_EQ(texture.pixelColor(100, 25), QColor(Qt::white));
    EXPECT_EQ(texture.pixelColor(100, 124), QColor(Qt::black));
    EXPECT_EQ(texture.pixelColor(230, 25).alpha(), 0) << "beyond the view: left as it was";
}

TEST_F(SceneNodeTest, TheOutlineDrawsAFaintRectangleInAnotherScene) {
    Ref<Quelcom> node = drawnScene();
    auto& scene = static_cast<VXScene&>(*node);
    // 40 x 30 pixels for 4 x 3 units gives 10 pixels a unit, so the pixel read at (20, 15) lies in
    // the middle of the frame.
    GLContext gl(40, 30);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 4, 0, 3, -1, 1);  // the frame fills the buffer
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Without blending the alpha would have no effect and the rectangle would come out full white.
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    scene.draw();
    // White at an alpha from 0.1 to 0.43 over black.
    const RGBA inside = gl.pixel(20, 15);
    // 0.1 x 255 is 25.5 and 0.43 x 255 is about 110, so the bounds 25 and 111 leave room for
    // rounding.
    EXPECT_GE(inside[0], 25) << describe(inside);
    EXPECT_LE(inside[0], 111) << describe(inside);
    // Equal red and blue show that the rectangle has no tint between those two channels.
    EXPECT_EQ(inside[0], inside[2]);
    EXPECT_TRUE(GLContext::errors().empty());
}

}  // namespace
}  // namespace vx::test

namespace vx::test {
namespace {

TEST(SceneDrag, TheDraggedPictureIsUprightAndScaledToTheWidthAsked) {
    // A 320 x 240 capture, rows bottom-up: the first row (the bottom) red, the rest blue.
    QImage capture(320, 240, QImage::Format_RGBA8888);
    capture.fill(Qt::blue);
    for (int x = 0; x < 320; ++x) capture.setPixelColor(x, 0, Qt::red);
    // The height keeps the proportions: 320 / 64 = 5, and 240 / 5 = 48.
    const QImage small = VXSceneView::dragImage(capture, 64);
    EXPECT_EQ(small.size(), QSize(64, 48));
    // A width of 0 asks for no scaling, so the picture keeps its 320 x 240 and single rows can be
    // checked exactly.
    const QImage full = VXSceneView::dragImage(capture, 0);
    ASSERT_EQ(full.size(), QSize(320, 240));
    EXPECT_EQ(full.pixelColor(10, 239), QColor(Qt::red)) << "the bottom row comes last once upright";
    EXPECT_EQ(full.pixelColor(10, 0), QColor(Qt::blue));
}

}  // namespace
}  // namespace vx::test
