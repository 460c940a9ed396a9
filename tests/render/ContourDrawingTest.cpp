// A contour drawn into a view through its drawing context, under a Camera3D: the line strip lands
// on the pixels the orthographic camera maps its points to, unlit unless the renderer state asks
// for lit lines, with the points' (x, y) as texture coordinates and one picking name 0.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <vector>

#include "collections/Container.h"
#include "core/DrawingContext.h"
#include "core/VXRendererStack.h"
#include "files/EngineRegistration.h"
#include "geometry/Contour.h"
#include "render/Camera3D.h"
#include "render/GLContext.h"
#include "render/VXOpenGLView.h"
#include "render/ViewportCamera.h"
#include "values/Vector.h"

namespace vx {
namespace {

using RGBA = std::array<int, 4>;

// A view that draws under a camera of its own: 200 x 100 pixels, zoom 1, so that world x maps to
// pixel 100 + 50 x and world y to pixel 50 + 50 y.
class ContourView : public VXOpenGLView {
public:
    ContourView() : VXOpenGLView(200, 100) {}
    void drawContents() override {
        vxtest::useCameraOfViewport();
        if (before) before();
        if (contour && drawInFrame) contour->drawInView(this);
        if (after) after();
    }
    Ref<Contour> contour;
    bool drawInFrame = true;
    std::function<void()> before, after;
};

// World coordinates of a pixel centre.
float worldX(int px) { return (float(px) + 0.5f - 100.0f) / 50.0f; }
float worldY(int py) { return (float(py) + 0.5f - 50.0f) / 50.0f; }

// An L along row 25 from column 100 to 150, then up column 150 to row 75.
Ref<Contour> anL() {
    auto c = make<Contour>();
    c->addVertex(Vector::with(worldX(100), worldY(25), 0).get());
    c->addVertex(Vector::with(worldX(150), worldY(25), 0).get());
    c->addVertex(Vector::with(worldX(150), worldY(75), 0).get());
    return c;
}

RGBA at(const std::vector<uint8_t>& rgba, int x, int y) {
    const uint8_t* p = rgba.data() + (size_t(y) * 200 + size_t(x)) * 4;
    return {p[0], p[1], p[2], p[3]};
}

class ContourDrawingTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { registerEngineClasses(); }
};

TEST_F(ContourDrawingTest, ALineStripOnThePixelsOfItsPointsUnlit) {
    ContourView view;
    view.setBackgroundColor(0, 0, 1, 1);
    view.contour = anL();
    bool lightingAfter = false;
    view.before = [] {
        // A light that would draw the line black: no light on, no ambient.
        glEnable(GL_LIGHTING);
        const float none[4] = {0, 0, 0, 1};
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, none);
        glDisable(GL_LIGHT0);
        glColor4f(1, 0, 0, 1);
    };
    view.after = [&] { lightingAfter = glIsEnabled(GL_LIGHTING); };
    view.drawRect();
    const std::vector<uint8_t> pixels = view.readPixels();
    const RGBA red{255, 0, 0, 255}, blue{0, 0, 255, 255};
    for (auto [x, y] : {std::pair{110, 25}, {140, 25}, {150, 40}, {150, 70}})
        EXPECT_TRUE(test::near(at(pixels, x, y), red, 0)) << x << "," << y << " " << test::describe(at(pixels, x, y));
    for (auto [x, y] : {std::pair{110, 30}, {140, 50}, {90, 25}, {150, 80}, {160, 40}})
        EXPECT_TRUE(test::near(at(pixels, x, y), blue, 0)) << x << "," << y << " " << test::describe(at(pixels, x, y));
    EXPECT_TRUE(lightingAfter) << "the enable group is restored";
    EXPECT_TRUE(test::GLContext::errors().empty());
    // To look at: the L in red on blue.
    const std::string png = (std::filesystem::temp_directory_path() / "vexilo-contour-unlit.png").string();
    EXPECT_TRUE(view.frameImage().save(QString::fromStdString(png)));
}

TEST_F(ContourDrawingTest, TexturedLinesKeepTheLight) {
    ContourView view;
    view.setBackgroundColor(0, 0, 1, 1);
    view.contour = anL();
    view.before = [&] {
        glEnable(GL_LIGHTING);
        const float none[4] = {0, 0, 0, 1};
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, none);
        glDisable(GL_LIGHT0);
        glDisable(GL_COLOR_MATERIAL);
        glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, none);
        glColor4f(1, 0, 0, 1);
        view.drawingContext().state().setFlag(VXRendererStack::kTexLinesFlag, 1);
    };
    view.drawRect();
    EXPECT_TRUE(test::near(at(view.readPixels(), 120, 25), RGBA{0, 0, 0, 255}, 0))
        << test::describe(at(view.readPixels(), 120, 25));
}

TEST_F(ContourDrawingTest, PointsGiveTheirXYAsTextureCoordinatesAndTheStripOnePickingName) {
    ContourView view;
    view.contour = anL();
    std::vector<float> feedback(4096, -1.0f);
    GLint feedbackCount = 0;
    std::vector<GLuint> select(256, 0);
    GLint hits = 0;
    view.after = [&] {
        // Feedback: a line strip of 3 points gives 2 line tokens of 2 vertices each.
        glFeedbackBuffer(GLsizei(feedback.size()), GL_3D_COLOR_TEXTURE, feedback.data());
        glRenderMode(GL_FEEDBACK);
        view.contour->drawInView(&view);
        feedbackCount = glRenderMode(GL_RENDER);
        glSelectBuffer(GLuint(select.size()), select.data());
        glRenderMode(GL_SELECT);
        glInitNames();
        view.contour->drawInView(&view);
        hits = glRenderMode(GL_RENDER);
    };
    view.drawInFrame = false;  // drawn by `after` alone
    Ref<Contour> keep = view.contour;
    view.drawRect();

    // Tokens: GL_LINE_RESET_TOKEN or GL_LINE_TOKEN, then per vertex x, y, z, r, g, b, a, s, t, r, q.
    std::vector<std::array<float, 2>> texCoords;
    for (GLint i = 0; i < feedbackCount;) {
        const auto token = GLint(feedback[size_t(i)]);
        ASSERT_TRUE(token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) << token;
        for (int v = 0; v < 2; ++v) {
            const float* vertex = &feedback[size_t(i) + 1 + size_t(v) * 11];
            texCoords.push_back({vertex[7], vertex[8]});
        }
        i += 1 + 22;
    }
    ASSERT_EQ(texCoords.size(), 4u);
    const auto& points = keep->vertices();
    const size_t order[4] = {0, 1, 1, 2};
    for (size_t k = 0; k < 4; ++k) {
        EXPECT_FLOAT_EQ(texCoords[k][0], points[order[k]]->xCoord()) << k;
        EXPECT_FLOAT_EQ(texCoords[k][1], points[order[k]]->yCoord()) << k;
    }
    // One hit record: one name, 0; and the contour answers itself for it.
    ASSERT_EQ(hits, 1);
    EXPECT_EQ(select[0], 1u);
    EXPECT_EQ(select[3], 0u);
    const uint32_t names[1] = {select[3]};
    EXPECT_EQ(keep->exploreStack(names, 1), keep.get());
}

TEST_F(ContourDrawingTest, InAContainerItIsDrawnUnderTheContainersCameraTransform) {
    // The transform scales by 0.5 after turning a quarter about z after moving by the bias:
    // (x, y) -> (x + 0.2, y - 0.82) -> (0.82 - y, x + 0.2) -> (0.41 - 0.5 y, 0.5 x + 0.1).
    auto transform = make<Camera3D>();
    transform->set_zoomFactor(0.5f);
    const float quarter[4] = {90, 0, 0, 1};
    transform->set_tbRot(quarter);
    transform->set_xBias(0.2f);
    transform->set_yBias(-0.82f);
    auto folder = make<Container>();
    folder->setTransform(transform.get());
    auto segment = make<Contour>();
    segment->addVertex(Vector::with(0, 0, 0).get());
    segment->addVertex(Vector::with(0.8f, 0, 0).get());
    folder->addObject(segment.get());

    ContourView view;
    view.setBackgroundColor(0, 0, 1, 1);
    view.before = [&] {
        glDisable(GL_LIGHTING);
        glColor4f(1, 0, 0, 1);
        folder->drawInView(&view);
    };
    view.drawRect();
    // World x 0.41 is column 120; y from 0.1 to 0.5 are rows 55 to 75.
    const std::vector<uint8_t> pixels = view.readPixels();
    const RGBA red{255, 0, 0, 255}, blue{0, 0, 255, 255};
    for (int y : {58, 65, 72}) EXPECT_TRUE(test::near(at(pixels, 120, y), red, 0)) << y << " " << test::describe(at(pixels, 120, y));
    for (auto [x, y] : {std::pair{120, 50}, {120, 80}, {110, 65}, {100, 65}})
        EXPECT_TRUE(test::near(at(pixels, x, y), blue, 0)) << x << "," << y << " " << test::describe(at(pixels, x, y));
    EXPECT_TRUE(test::GLContext::errors().empty());
    folder->removeAllObjects();
}

}  // namespace
}  // namespace vx
