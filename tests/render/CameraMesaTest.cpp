// The camera's matrices against those Mesa's own matrix stack computes on a real context: the
// CPU arithmetic must match the library's to about 1e-6 relative (it is meant to match it
// exactly), and the calls that work on the current context must leave its stacks as described.
#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "collections/Container.h"
#include "files/EngineRegistration.h"
#include "platform/Log.h"
#include "render/Camera3D.h"
#include "render/GLContext.h"
#include "values/Vector.h"

namespace vx {
namespace {

// Matrices compared, and those equal to the last bit.
int compared = 0, identical = 0;

class CameraMesaTest : public ::testing::Test {
protected:
    // The class alone: the view hooks of the render registration would give every view of this
    // program a camera.
    static void SetUpTestSuite() {
        registerEngineClasses();
        Camera3D::staticClass();
    }
    // The tolerance is the requirement; how many matrices came out identical is reported.
    static void TearDownTestSuite() {
        RecordProperty("matrices_compared", compared);
        RecordProperty("matrices_bit_identical", identical);
    }
    // A non-static member, so the test framework builds a new 64 by 64 context with each test's
    // fixture, and no test sees matrices left by another.
    test::GLContext gl{64, 64};
};

// Returns the matrix column by column, as OpenGL stores it, so a translation sits in elements 12
// to 14. The query names its stack itself and does not depend on the current matrix mode.
std::array<float, 16> current(GLenum which) {
    std::array<float, 16> m;
    glGetFloatv(which, m.data());
    return m;
}

// Relative to the matrix's largest element: a rotation's near-zero elements are rounding noise.
void expectSame(const float* mesa, const double* ours, const std::string& what) {
    // Counted before any check, so the reported totals include matrices that fail. Widening a
    // float to double is exact, so the equality below really tests for identical values.
    ++compared;
    bool same = true;
    for (int i = 0; i < 16; ++i) same = same && double(mesa[i]) == ours[i];
    if (same) ++identical;
    // The tolerance grows with the largest element but never drops below 1e-6: a largest element
    // of 40 allows 4e-5, one of 0.2 still allows 1e-6.
    double scale = 0;
    for (int i = 0; i < 16; ++i) scale = std::max(scale, std::fabs(double(mesa[i])));
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(ours[i], double(mesa[i]), 1e-6 * std::max(scale, 1.0)) << what << " element " << i;
}

// Widens the camera code's matrix and hands over to the other overload, so both kinds of matrix
// share one tolerance and one pair of counters.
void expectSame(const std::array<float, 16>& mesa, const FloatMatrix& ours, const std::string& what) {
    double d[16];
    ours.toDoubles(d);
    expectSame(mesa.data(), d, what);
}

TEST_F(CameraMesaTest, RotationsTranslationsScalesAndProductsMatchTheMatrixStack) {
    // The fixed seed gives the same sequence on every run with the same standard library, so a
    // failing round can be repeated.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> any(-3, 3);
    // The range goes past a full turn both ways, so angles beyond 360 degrees are compared too.
    std::uniform_real_distribution<float> angle(-400, 400);
    // Axis-aligned axes take the library's shortcuts; the others its general formula.
    const float axes[][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-1, 0, 0}, {0, -2, 0}, {0, 0, -0.5f},
                             {1, 1, 0}, {0.3f, -0.7f, 0.2f}, {0, 0, 0}, {1e-5f, 0, 1e-5f}};
    for (int round = 0; round < 40; ++round) {
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        FloatMatrix ours;
        for (int step = 0; step < 6; ++step) {
            // Six consecutive steps cover all four operations and repeat two of them, and each
            // round starts one further on. Round 0 runs rotate, translate, scale, multiply,
            // rotate, translate; round 1 starts with translate.
            switch ((round + step) % 4) {
                case 0: {
                    const float* a = axes[(round * 3 + step) % 10];
                    // Step 2 is a rotation only in rounds 2, 6, 10 and so on, and then turns by
                    // exactly zero degrees, a value the random angles could hardly be counted on
                    // to hit.
                    const float deg = step == 2 ? 0.0f : angle(random);
                    glRotatef(deg, a[0], a[1], a[2]);
                    ours.rotate(deg, a[0], a[1], a[2]);
                    break;
                }
                case 1: {
                    const float x = any(random), y = any(random), z = any(random);
                    glTranslatef(x, y, z);
                    ours.translate(x, y, z);
                    break;
                }
                case 2: {
                    const float x = any(random), y = any(random), z = any(random);
                    glScalef(x, y, z);
                    ours.scale(x, y, z);
                    break;
                }
                default: {
                    double m[16];
                    // All sixteen elements are random, the bottom row included, so the product is
                    // not limited to affine matrices. The values come from a float distribution,
                    // so storing them as doubles loses nothing.
                    for (double& v : m) v = any(random);
                    glMultMatrixd(m);
                    ours.multiplyDoubles(m);
                }
            }
        }
        // Compared only after the six steps, so rounding differences from the whole chain show up
        // in one matrix.
        expectSame(current(GL_MODELVIEW_MATRIX), ours, "round " + std::to_string(round));
    }
    EXPECT_TRUE(test::GLContext::errors().empty());
}

TEST_F(CameraMesaTest, TheCamerasModelMatrixIsTheStacksProduct) {
    auto c = make<Camera3D>();
    // Angle in degrees, then the axis, in the order glRotatef takes them. Neither axis here has
    // unit length, so both sides have to normalise it.
    const float rotation[4] = {37.5f, 0.2f, 1, -0.4f};
    const float trackball[4] = {-12, 1, 0.5f, 0};
    c->set_rotation(rotation);
    c->set_tbRot(trackball);
    c->set_xTrans(0.3f);
    c->set_yTrans(-1.25f);
    c->set_zTrans(2);
    // Column by column: the translation is (0.5, 0.25, -0.75), in elements 12 to 14.
    const double cumul[16] = {0.9, 0.1, 0, 0, -0.1, 0.9, 0.05, 0, 0, -0.05, 1, 0, 0.5, 0.25, -0.75, 1};
    for (int i = 0; i < 16; ++i) c->setCumulMatrix(i, cumul[i]);
    c->updateMatrices();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // The last matrix multiplied acts on a point first. The origin goes through the cumulated
    // matrix to (0.5, 0.25, -0.75), is translated to (0.8, -1, 1.25), then turned by the rotation
    // and last by the trackball.
    glRotatef(trackball[0], trackball[1], trackball[2], trackball[3]);
    glRotatef(rotation[0], rotation[1], rotation[2], rotation[3]);
    glTranslatef(0.3f, -1.25f, 2);
    glMultMatrixd(cumul);
    expectSame(current(GL_MODELVIEW_MATRIX).data(), c->modelMatrix(), "model");
}

TEST_F(CameraMesaTest, LookAtAndPerspectiveMatchTheUtilityLibrary) {
    struct Case {
        Vec3f eye, center, up;
        // The angle is in radians, and is converted to degrees where the utility library needs it.
        float angle, zNear, zFar;
        bool flipped;
    };
    const Case cases[] = {
        {{0, 0, 5}, {0, 0, 0}, {0, 1, 0}, std::numbers::pi_v<float> / 2, 1, 10, false},
        {{1.5f, -2, 3.25f}, {0.25f, 0.5f, -1}, {0.1f, 1, 0.2f}, std::numbers::pi_v<float> / 3, 0.5f, 40, true},
        {{-7, 3, 0.5f}, {2, 2, 2}, {0, 0, 1}, 0.3f, 2, 3, false},
    };
    for (const Case& k : cases) {
        auto c = make<Camera3D>();
        // Elements 2 and 3 are the viewport's width and height. Their ratio, 1.6, is the aspect
        // handed to gluPerspective below.
        c->setViewport(2, 320);
        c->setViewport(3, 200);
        auto eye = Vector::with(k.eye.x, k.eye.y, k.eye.z);
        auto center = Vector::with(k.center.x, k.center.y, k.center.z);
        auto up = Vector::with(k.up.x, k.up.y, k.up.z);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        c->initFromEye(eye, center, up, k.flipped, false);
        c->addPerspective(k.angle, k.zNear, k.zFar);

        // gluLookAt multiplies onto the current matrix, so it has to start from identity to give
        // the look-at alone.
        glLoadIdentity();
        gluLookAt(k.eye.x, k.eye.y, k.eye.z, k.center.x, k.center.y, k.center.z, k.up.x, k.up.y, k.up.z);
        expectSame(current(GL_MODELVIEW_MATRIX).data(), c->modelMatrix(), "look-at");

        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // The aspect is divided in float and only then widened, so it carries float rounding. An
        // angle of pi / 2 becomes 90 degrees.
        gluPerspective(double(k.angle) / std::numbers::pi * 180.0, double(320.0f / 200.0f), k.zNear, k.zFar);
        auto mesa = current(GL_PROJECTION_MATRIX);
        // A flipped camera mirrors y in the projection and not in the model matrix: for the 60
        // degree case element 5 goes from about 1.732 to -1.732.
        if (k.flipped) mesa[5] = -mesa[5];
        expectSame(mesa.data(), c->projMatrix(), "perspective");
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
    }
    EXPECT_TRUE(test::GLContext::errors().empty());
}

TEST_F(CameraMesaTest, ALocalLookAtIsMultipliedOntoTheCurrentModelView) {
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(1, 2, 3);
    glRotatef(25, 0, 1, 0);
    auto c = make<Camera3D>();
    c->initFromEye(Vector::with(1, 1, 4), Vector::with(0, 0, 0), Vector::with(0, 1, 0), false, true);
    // Must follow initFromEye: the camera starts from the current model-view matrix, and would
    // otherwise find the look-at already in it and apply it twice.
    gluLookAt(1, 1, 4, 0, 0, 0, 0, 1, 0);
    expectSame(current(GL_MODELVIEW_MATRIX).data(), c->modelMatrix(), "local look-at");
}

TEST_F(CameraMesaTest, UseInGLViewAndTheContainerPushesLeaveTheStacksAsDescribed) {
    auto c = make<Camera3D>();
    c->setViewportFromCurrentContext();
    EXPECT_EQ(c->viewport(2), 64);
    EXPECT_EQ(c->viewport(3), 64);
    c->set_zoomFactor(2);
    c->set_xBias(0.5f);
    const float rotation[4] = {30, 1, 0, 0};
    c->set_rotation(rotation);
    c->updateMatrices();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The mode is still projection at this point, so finding model-view afterwards shows that the
    // call switched it.
    c->useInGLView();
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    expectSame(current(GL_PROJECTION_MATRIX).data(), c->projMatrix(), "projection");
    expectSame(current(GL_MODELVIEW_MATRIX).data(), c->modelMatrix(), "model-view");

    // A container transform: one more model-view level, its matrix multiplied on.
    auto t = make<Camera3D>();
    t->set_zoomFactor(1.5f);
    const float tb[4] = {45, 0, 0, 1};
    t->set_tbRot(tb);
    t->set_xBias(1);
    t->set_zBias(-2);
    GLint depth = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    t->pushTransform();
    GLint pushed = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &pushed);
    EXPECT_EQ(pushed, depth + 1);
    // The model-view stack holds the first camera's model matrix at this point, so the CPU product
    // has to start from that and not from identity.
    FloatMatrix expected = FloatMatrix::fromDoubles(c->modelMatrix());
    t->applyTransform(expected);
    expectSame(current(GL_MODELVIEW_MATRIX), expected, "container");
    // pushTransform leaves its level on the stack, and the caller has to pop it.
    glPopMatrix();

    // The texture transform is loaded, not pushed, and model-view mode is restored.
    t->setStretchS(0.5f);
    t->setStretchT(2);
    t->pushTexTransform();
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    GLint textureDepth = 0;
    glGetIntegerv(GL_TEXTURE_STACK_DEPTH, &textureDepth);
    EXPECT_EQ(textureDepth, 1);
    expectSame(current(GL_TEXTURE_MATRIX), t->texTransformMatrix(), "texture");
    EXPECT_TRUE(test::GLContext::errors().empty());
}

TEST_F(CameraMesaTest, CumulatedTransformsFromTheOutermostContainerDown) {
    auto outer = make<Container>();
    auto middle = make<Container>();
    auto inner = make<Container>();
    middle->setFather(outer.get());
    inner->setFather(middle.get());
    auto a = make<Camera3D>(), b = make<Camera3D>();
    a->set_zoomFactor(2);
    a->set_xBias(1);
    const float tb[4] = {90, 0, 0, 1};
    b->set_tbRot(tb);
    b->set_yBias(3);
    outer->setTransform(a.get());
    inner->setTransform(b.get());  // the middle one has none
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    Camera3D::loadCumulatedTransformsTo(inner.get());
    const auto mesa = current(GL_MODELVIEW_MATRIX);
    FloatMatrix ours;
    Camera3D::cumulatedTransformsOnto(ours, inner.get());
    expectSame(mesa, ours, "cumulated");
    // Outer first: (0,0,0) -> b: (0,3,0) turned to (-3,0,0) -> a: (1-3, 0, 0) * 2.
    EXPECT_NEAR(mesa[12], -4, 1e-6);
    EXPECT_NEAR(mesa[13], 0, 1e-6);

    // Eye coordinates read the context's model-view matrix.
    auto p = Camera3D::projectToEyeCoords(Vector::with(1, 0, 0));
    // The point (1, 0, 0) is biased to (1, 3, 0), turned to (-3, 1, 0), biased to (-2, 1, 0) and
    // doubled to (-4, 2, 0).
    EXPECT_NEAR(p->xCoord(), -4, 1e-5);
    EXPECT_NEAR(p->yCoord(), 2, 1e-5);
    // The links are cut while all three containers are still alive.
    inner->setFather(nullptr);
    middle->setFather(nullptr);
}

TEST_F(CameraMesaTest, DumpsTheProjectionMatrixRowByRow) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glTranslatef(1, 2, 3);
    LogCapture log;
    Camera3D::dumpProjectionMatrix();
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "{ 1.000000 , 0.000000 , 0.000000 , 0.000000 }");
    // Each line prints four consecutive elements of the column-ordered matrix, so the translation
    // appears in the last line and not down the right-hand side.
    EXPECT_EQ(lines[3], "{ 1.000000 , 2.000000 , 3.000000 , 1.000000 }");
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
}

}  // namespace
}  // namespace vx
