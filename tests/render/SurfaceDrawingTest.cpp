// A surface drawn into a view through its drawing context, under a Camera3D: each leaf a lit
// triangle fan whose colour follows the lighting equation with the leaf's normals (a normal too
// small to mean a direction drawn as +z), a leaf without points drawing nothing, and the picking
// names of the tree: the node's name 0 loaded with each child's index, the leaf's own 0 below it.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>
#include <vector>

#include "collections/ExplicitContainer.h"
#include "core/Operation.h"
#include "files/EngineRegistration.h"
#include "geometry/CTesselate.h"
#include "geometry/Contour.h"
#include "geometry/Fan.h"
#include "geometry/Sphere.h"
#include "geometry/Surface.h"
#include "geometry/SurfaceGenerator.h"
#include "render/GLContext.h"
#include "render/VXOpenGLView.h"
#include "render/ViewportCamera.h"
#include "values/Parameter.h"
#include "values/Vector.h"

namespace vx {
namespace {

using RGBA = std::array<int, 4>;

// The plane z = 0 with (u, v) as world (x, y), and one normal everywhere.
class FlatGenerator : public Operation, public SurfaceGenerator {
public:
    explicit FlatGenerator(Vec3f n) : normal(n) {}
    Ref<Vector> pointAt(float u, float v) override { return Vector::with(u, v, 0); }
    Ref<Vector> normalAt(float, float) override { return Vector::with(normal.x, normal.y, normal.z); }
    Vec3f normal;
};

// 200 x 100 pixels under a camera of its own, zoom 1: world x maps to pixel 100 + 50 x, world y
// to 50 + 50 y. A white light shines along -z onto a red diffuse material, nothing else.
class SurfaceView : public VXOpenGLView {
public:
    SurfaceView() : VXOpenGLView(200, 100) {}
    void drawContents() override {
        vxtest::useCameraOfViewport();
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        const float dark[4] = {0, 0, 0, 1}, white[4] = {1, 1, 1, 1}, red[4] = {1, 0, 0, 1}, fromFront[4] = {0, 0, 1, 0};
        glLightfv(GL_LIGHT0, GL_POSITION, fromFront);
        glPopMatrix();
        glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
        glLightfv(GL_LIGHT0, GL_AMBIENT, dark);
        glLightfv(GL_LIGHT0, GL_SPECULAR, dark);
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, dark);
        glDisable(GL_COLOR_MATERIAL);
        glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, red);
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, dark);
        glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, dark);
        glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, dark);
        glEnable(GL_LIGHTING);
        glEnable(GL_LIGHT0);
        glEnable(GL_NORMALIZE);
        if (surface) surface->drawInView(this);
        if (after) after();
    }
    Ref<Quelcom> surface;
    std::function<void()> after;
};

RGBA at(const std::vector<uint8_t>& rgba, int x, int y) {
    const uint8_t* p = rgba.data() + (size_t(y) * 200 + size_t(x)) * 4;
    return {p[0], p[1], p[2], p[3]};
}

// After each frame of the view, draws one node again in selection mode and keeps its hit records.
struct Selection {
    Selection(SurfaceView& view, Quelcom* node, size_t size = 256) : select(size, 0) {
        view.after = [this, node, &view] {
            glSelectBuffer(GLuint(select.size()), select.data());
            glRenderMode(GL_SELECT);
            glInitNames();
            node->drawInView(&view);
            hits = glRenderMode(GL_RENDER);
        };
    }
    // The name stacks of the hits, each record being count, min depth, max depth, names.
    std::set<std::vector<GLuint>> names() const {
        std::set<std::vector<GLuint>> all;
        for (GLint h = 0, i = 0; h < hits; ++h) {
            const GLuint count = select[size_t(i)];
            all.insert(std::vector<GLuint>(select.begin() + i + 3, select.begin() + i + 3 + count));
            i += 3 + GLint(count);
        }
        return all;
    }
    std::vector<GLuint> select;
    GLint hits = -1;
};

class SurfaceDrawingTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { registerEngineClasses(); }
};

TEST_F(SurfaceDrawingTest, LeavesAreLitTrianglesUnderTheirPickingNames) {
    // Left: a triangle whose normals are all but zero; right: one tilted to (0, 0.6, 0.8).
    Ref<FlatGenerator> tiny = make<FlatGenerator>(Vec3f{0.001f, 0.002f, 0});
    Ref<FlatGenerator> tilted = make<FlatGenerator>(Vec3f{0, 0.6f, 0.8f});
    Ref<Surface> root = make<Surface>();
    auto leaf = [&](FlatGenerator& g, float x0) {
        Surface* s = root->createNewChild();
        s->setGenerator(&g);
        s->setVertex(0, x0, -0.8f);
        s->setVertex(1, x0 + 1.6f, -0.8f);
        s->setVertex(2, x0 + 0.8f, 0.8f);
    };
    leaf(*tiny, -1.8f);
    leaf(*tilted, 0.2f);
    root->createNewChild();  // no generator: no points, nothing drawn

    SurfaceView view;
    view.setBackgroundColor(0, 0, 1, 1);
    view.surface = root;
    Selection picked(view, root.get());
    view.drawRect();
    const std::vector<uint8_t> pixels = view.readPixels();
    // Diffuse lighting: red x (N . L); +z for the tiny normal gives 1, the tilted one 0.8.
    const RGBA full{255, 0, 0, 255}, tiltedRed{204, 0, 0, 255}, blue{0, 0, 255, 255};
    for (auto [x, y] : {std::pair{50, 30}, {30, 15}, {70, 15}, {50, 80}})
        EXPECT_TRUE(test::near(at(pixels, x, y), full, 1)) << x << "," << y << " " << test::describe(at(pixels, x, y));
    for (auto [x, y] : {std::pair{150, 30}, {130, 15}, {170, 15}, {150, 80}})
        EXPECT_TRUE(test::near(at(pixels, x, y), tiltedRed, 1)) << x << "," << y << " " << test::describe(at(pixels, x, y));
    for (auto [x, y] : {std::pair{5, 50}, {25, 70}, {100, 50}, {195, 95}, {150, 95}})
        EXPECT_TRUE(test::near(at(pixels, x, y), blue, 0)) << x << "," << y << " " << test::describe(at(pixels, x, y));
    EXPECT_TRUE(test::GLContext::errors().empty());

    // One hit per leaf drawn, named [its index, 0]; the empty leaf gives none.
    ASSERT_EQ(picked.hits, 2);
    EXPECT_EQ(picked.names(), (std::set<std::vector<GLuint>>{{0, 0}, {1, 0}}));
    const uint32_t path[2] = {1, 0};
    EXPECT_EQ(root->exploreStack(path, 1), root.get());
    EXPECT_EQ(root->pickingPriority(), 3u);

    // To look at: a bright and a darker red triangle on blue.
    const std::string png = (std::filesystem::temp_directory_path() / "vexilo-surface.png").string();
    EXPECT_TRUE(view.frameImage().save(QString::fromStdString(png)));
}

// A node draws its leaves from what it kept of them at an earlier frame: every change made since
// must show in the next frame, a moved corner point as much as new corners and children.
TEST_F(SurfaceDrawingTest, EachFrameShowsTheChangesMadeSinceTheLastOne) {
    Ref<FlatGenerator> flat = make<FlatGenerator>(Vec3f{0, 0, 1});
    Ref<Surface> root = make<Surface>();
    root->setGenerator(flat.get());
    auto triangle = [](Surface* s, float x0) {
        s->setVertex(0, x0, -0.8f);
        s->setVertex(1, x0 + 1.6f, -0.8f);
        s->setVertex(2, x0 + 0.8f, 0.8f);
    };
    Surface* left = root->createNewChild();
    triangle(left, -1.8f);
    Surface* right = root->createNewChild();
    triangle(right, 0.2f);

    SurfaceView view;
    view.setBackgroundColor(0, 0, 1, 1);
    view.surface = root;
    Selection picked(view, root.get());
    const RGBA red{255, 0, 0, 255}, blue{0, 0, 255, 255};
    // Pixels inside each triangle near its apex, and near its base.
    struct Step {
        const char* what;
        std::function<void()> change;
        RGBA leftApex, leftBase, rightApex, rightBase;
    };
    const Step steps[] = {
        {"first frame", [] {}, red, red, red, red},
        // A shared point edited in place: the surface is not told.
        {"right apex point moved down", [&] { right->vertex(2)->setX(1.0f, -0.6f, 0); }, red, red, blue, red},
        {"left apex set anew", [&] { left->setVertex(2, -1.0f, -0.6f); }, blue, red, blue, red},
        // The four children are made from the corners' parameters: the first triangle again.
        {"right refined in four", [&] { right->refine1to4(); }, blue, red, red, red},
        {"a leaf added over the left apex", [&] { triangle(root->createNewChild(), -1.8f); }, red, red, red, red},
        {"reset", [&] { root->reset(); }, blue, blue, blue, blue},
    };
    for (const Step& step : steps) {
        step.change();
        view.drawRect();
        const std::vector<uint8_t> pixels = view.readPixels();
        const std::pair<std::pair<int, int>, RGBA> expected[] = {
            {{50, 60}, step.leftApex}, {{50, 12}, step.leftBase}, {{150, 60}, step.rightApex}, {{150, 12}, step.rightBase}};
        for (const auto& [xy, colour] : expected)
            EXPECT_TRUE(test::near(at(pixels, xy.first, xy.second), colour, 1))
                << step.what << ": " << xy.first << "," << xy.second << " " << test::describe(at(pixels, xy.first, xy.second));
    }
    EXPECT_EQ(picked.hits, 0);
    EXPECT_TRUE(test::GLContext::errors().empty());

    // The names follow the tree as it is now: the refined leaf's four children one level down.
    Surface* a = root->createNewChild();
    triangle(a, -1.8f);
    Surface* b = root->createNewChild();
    triangle(b, 0.2f);
    view.drawRect();
    b->refine1to4();
    view.drawRect();
    std::set<std::vector<GLuint>> want{{root->indexOfChild(a), 0}};
    for (GLuint j = 0; j < 4; ++j) want.insert({root->indexOfChild(b), j, 0});
    EXPECT_EQ(picked.names(), want);
    // To look at: two red triangles on blue, as in the first frame.
    const std::string png = (std::filesystem::temp_directory_path() / "vexilo-surface-changes.png").string();
    EXPECT_TRUE(view.frameImage().save(QString::fromStdString(png)));
}

TEST_F(SurfaceDrawingTest, TheUpperHalfOfASphereIsADiscLitByItsNormals) {
    Ref<Quelcom> node = Operation::makeNode<Sphere>();
    auto* sphere = as<Sphere>(node->operation());
    Ref<Vector> center = Vector::with(0, 0, 0);
    Ref<Parameter> radius = Parameter::withValue(0.8f);
    sphere->connectCenter(center.get());
    sphere->connectRadius(radius.get());
    sphere->updateDefinition();
    ASSERT_EQ(sphere->performOperation(), 2u);
    auto* surface = as<Surface>(node.get());
    Surface* upper = nullptr;
    for (uint32_t h = 0; h < surface->childrenCount(); ++h)
        if (surface->childAtIndex(h)->childAtIndex(0)->paramU(0) == 0.25f) upper = surface->childAtIndex(h);
    ASSERT_TRUE(upper);

    SurfaceView view;
    view.setBackgroundColor(0, 0, 1, 1);
    view.surface = Ref<Surface>(upper);
    view.drawRect();
    const std::vector<uint8_t> pixels = view.readPixels();
    // Red times the normal's z, sqrt(1 - d^2 / r^2) at distance d from the centre, interpolated
    // across the triangles (hence the tolerance away from the pole).
    struct Sample {
        int x, y;
        float d;  // world distance from the centre
        int tolerance;
    };
    for (const Sample& p : {Sample{100, 50, 0.0f, 2}, Sample{120, 50, 0.4f, 14}, Sample{100, 80, 0.6f, 24}, Sample{70, 50, 0.6f, 24}}) {
        const int red = int(std::lround(255 * std::sqrt(1 - (p.d / 0.8f) * (p.d / 0.8f))));
        EXPECT_TRUE(test::near(at(pixels, p.x, p.y), RGBA{red, 0, 0, 255}, p.tolerance))
            << p.x << "," << p.y << " " << test::describe(at(pixels, p.x, p.y)) << " want red " << red;
    }
    for (auto [x, y] : {std::pair{148, 50}, {100, 95}, {52, 50}, {100, 5}})
        EXPECT_TRUE(test::near(at(pixels, x, y), RGBA{0, 0, 255, 255}, 0)) << x << "," << y << " " << test::describe(at(pixels, x, y));
    EXPECT_TRUE(test::GLContext::errors().empty());
    const std::string png = (std::filesystem::temp_directory_path() / "vexilo-sphere.png").string();
    EXPECT_TRUE(view.frameImage().save(QString::fromStdString(png)));
    node->deleteQuelcomNoUpdate();
}

TEST_F(SurfaceDrawingTest, ATessellatedSquareAndAFan) {
    // Left: a square from -1.8 to -0.2 filled by Tesselate; right: a fan of four points.
    Ref<Quelcom> node = Operation::makeNode<Tesselate>();
    auto* tess = as<Tesselate>(node->operation());
    Ref<Contour> outline = make<Contour>();
    for (auto [x, y] : {std::pair{-1.8f, -0.8f}, {-0.2f, -0.8f}, {-0.2f, 0.8f}, {-1.8f, 0.8f}, {-1.8f, -0.8f}})
        outline->addVertex(Vector::with(x, y, 0).get());
    tess->resolveIndirections();
    tess->updateDefinition();
    tess->connectPoint(outline.get(), 0);
    tess->resolveIndirections();
    tess->updateDefinition();
    ASSERT_EQ(tess->performOperation(), 2u);
    Ref<Fan> fan = make<Fan>();
    Ref<Vector> p[4] = {Vector::with(1, 0, 0), Vector::with(1.8f, -0.8f, 0), Vector::with(1.8f, 0.8f, 0), Vector::with(0.2f, 0.8f, 0)};
    fan->setVertexFirstSecondThird(p[0].get(), p[1].get(), p[2].get());
    fan->addExtraVertex(p[3].get());
    Ref<ExplicitContainer> both = make<ExplicitContainer>();
    both->addObject(node.get());
    both->addObject(fan.get());

    SurfaceView view;
    view.setBackgroundColor(0, 0, 1, 1);
    view.surface = both;
    Selection picked(view, fan.get(), 64);
    view.drawRect();
    const std::vector<uint8_t> pixels = view.readPixels();
    const RGBA red{255, 0, 0, 255}, blue{0, 0, 255, 255};
    for (auto [x, y] : {std::pair{15, 15}, {85, 85}, {50, 50}, {15, 85}, {170, 60}, {150, 80}, {130, 85}})
        EXPECT_TRUE(test::near(at(pixels, x, y), red, 1)) << x << "," << y << " " << test::describe(at(pixels, x, y));
    for (auto [x, y] : {std::pair{5, 50}, {95, 50}, {120, 20}, {195, 50}, {150, 95}})
        EXPECT_TRUE(test::near(at(pixels, x, y), blue, 0)) << x << "," << y << " " << test::describe(at(pixels, x, y));
    // The fan: one hit under its two names 0.
    ASSERT_EQ(picked.hits, 1);
    EXPECT_EQ(picked.select[0], 2u);
    EXPECT_EQ(picked.select[3], 0u);
    EXPECT_EQ(picked.select[4], 0u);
    EXPECT_TRUE(test::GLContext::errors().empty());
    const std::string png = (std::filesystem::temp_directory_path() / "vexilo-tessellation-fan.png").string();
    EXPECT_TRUE(view.frameImage().save(QString::fromStdString(png)));
    both->removeAllObjects();
    node->deleteQuelcomNoUpdate();
}

}  // namespace
}  // namespace vx
