// The camera record on the CPU: the orthographic projection, the model matrix and the update
// modes, look-at and perspective, projection both ways, eye coordinates, morphing, re-centring
// and the archive of every version. Expectations are worked out by hand, not by the camera.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "files/EngineRegistration.h"
#include "platform/Class.h"
#include "platform/Log.h"
#include "platform/String.h"
#include "platform/TypedArchiver.h"
#include "platform/TypedUnarchiver.h"
#include "render/Camera3D.h"
#include "values/Vector.h"

namespace vx {
namespace {

// Registers the classes once for the whole suite. Each test builds its own cameras, so nothing
// else carries over from one test to the next.
class Camera3DTest : public ::testing::Test {
protected:
    // The class alone: the view hooks of the render registration would give every view of this
    // program a camera.
    static void SetUpTestSuite() {
        registerEngineClasses();
        Camera3D::staticClass();
    }
};

constexpr double kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// A tolerance of 0 demands exact equality. The expected array is fixed at 16 elements by its type,
// but the other side is a bare pointer and must point to at least 16 doubles.
void expectMatrix(const double* got, const double (&want)[16], double tolerance, const char* what) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(got[i], want[i], tolerance) << what << " element " << i;
}

// The point (x, y, z, 1) under a column-major matrix.
std::array<double, 3> apply(const double* m, double x, double y, double z) {
    // Elements 12 to 14 are the translation. The w row is ignored and nothing is divided, so this
    // holds for affine matrices only and not for a perspective projection.
    return {m[0] * x + m[4] * y + m[8] * z + m[12], m[1] * x + m[5] * y + m[9] * z + m[13],
            m[2] * x + m[6] * y + m[10] * z + m[14]};
}

// A null point ends this helper only; the calling test carries on after it.
void expectPoint(const Vector* p, double x, double y, double z, double tolerance) {
    ASSERT_NE(p, nullptr);
    EXPECT_NEAR(p->xCoord(), x, tolerance);
    EXPECT_NEAR(p->yCoord(), y, tolerance);
    EXPECT_NEAR(p->zCoord(), z, tolerance);
}

TEST_F(Camera3DTest, AFreshRecordHasIdentityMatricesAndAZeroViewport) {
    auto c = make<Camera3D>();
    expectMatrix(c->projMatrix(), kIdentity, 0, "proj");
    expectMatrix(c->modelMatrix(), kIdentity, 0, "model");
    expectMatrix(c->cumulMatrix(), kIdentity, 0, "cumul");
    for (int i = 0; i < 4; ++i) EXPECT_EQ(c->viewport(i), 0);
    EXPECT_EQ(c->zoomFactor(), 1.0f);
    EXPECT_EQ(c->depth(), 1.0f);
    // Index 0 of a rotation is the angle in degrees and 1 to 3 are the axis, so a fresh rotation
    // has the x axis ready and not a zero vector, which has no direction.
    EXPECT_EQ(c->m_rotation()[1], 1.0f);
    EXPECT_EQ(c->m_tbRot()[1], 1.0f);
    ASSERT_NE(c->cameraName(), nullptr);
    // The name starts as an empty string and not as null, unlike the thumbnail.
    EXPECT_EQ(c->cameraName()->utf8(), "");
    EXPECT_EQ(c->cameraThumbnail(), nullptr);
    EXPECT_EQ(c->camera(), c.get());
}

TEST_F(Camera3DTest, TheOrthographicProjectionOfViewportZoomAndBias) {
    for (bool flipped : {false, true}) {
        auto c = make<Camera3D>();
        c->setViewport(2, 400);
        c->setViewport(3, 200);
        c->set_zoomFactor(2);
        c->set_xBias(0.5f);
        c->set_yBias(-0.25f);
        c->setFlipped(flipped);
        c->updateMatrices();
        double want[16] = {};
        // Height over width, 200 / 400, keeps the picture undistorted in a viewport that is not
        // square.
        want[0] = 0.5;
        want[5] = flipped ? -1 : 1;
        want[10] = 0.1;
        // Zoom is held in element 15 as 1 / zoom = 0.5, and dividing by w multiplies by it. The
        // biases are stored already divided by the zoom, 0.5 / 2 = 0.25, so on screen they come
        // out as 0.5 and -0.25 whatever the zoom. Flipping changes the sign of y but not of its
        // bias.
        want[12] = 0.25;
        want[13] = -0.125;
        want[15] = 0.5;
        expectMatrix(c->projMatrix(), want, 1e-7, flipped ? "flipped" : "upright");
        // The eye-space edges of the picture: x_ndc = zoom (0.5 x) + 0.5 and y_ndc = zoom (+-y) - 0.25
        // solved for -1 and +1 (upside down the bottom edge is the larger y).
        double l, r, b, t;
        c->getOrtho(l, r, b, t);
        // For the left edge, -1 = 2 * 0.5 * x + 0.5 gives x = -1.5; for the right edge, +1 gives
        // 0.5.
        EXPECT_NEAR(l, -1.5, 1e-6);
        EXPECT_NEAR(r, 0.5, 1e-6);
        EXPECT_NEAR(b, flipped ? 0.375 : -0.375, 1e-6);
        EXPECT_NEAR(t, flipped ? -0.625 : 0.625, 1e-6);
        // The model matrix of the default rotations is the identity.
        expectMatrix(c->modelMatrix(), kIdentity, 0, "model");
    }
}

// The steps do not commute, so the points below pin down their order. Turning about x before z,
// for example, would take (1, 0, 2) to (2, 1, 0) and not to (0, -2, 1).
TEST_F(Camera3DTest, TheModelMatrixAppliesCumulThenTranslationThenRotationThenTrackball) {
    auto c = make<Camera3D>();
    const float rotation[4] = {90, 0, 0, 1};  // a quarter turn about z
    const float trackball[4] = {90, 1, 0, 0};  // then about x
    c->set_rotation(rotation);
    c->set_tbRot(trackball);
    c->set_xTrans(1);
    // cumul: a translation by (0, 0, 2), applied first.
    c->setCumulMatrix(14, 2);
    c->updateMatrices();
    // (0,0,0) -> cumul (0,0,2) -> translate (1,0,2) -> about z (0,1,2) -> about x (0,-2,1).
    auto o = apply(c->modelMatrix(), 0, 0, 0);
    EXPECT_NEAR(o[0], 0, 1e-6);
    EXPECT_NEAR(o[1], -2, 1e-6);
    EXPECT_NEAR(o[2], 1, 1e-6);
    // (0,1,0) -> (0,1,2) -> (1,1,2) -> (-1,1,2) -> (-1,-2,1).
    auto p = apply(c->modelMatrix(), 0, 1, 0);
    // Less the image of the origin this is (-1, 0, 0): the y axis ends up on -x, which checks the
    // rotation apart from the translation.
    EXPECT_NEAR(p[0], -1, 1e-6);
    EXPECT_NEAR(p[1], -2, 1e-6);
    EXPECT_NEAR(p[2], 1, 1e-6);
}

// Walks through the three modes in turn. Normally both matrices are rebuilt from the fields; with
// noUpdate the model matrix is frozen and only the projection is rebuilt; with noUpdateAtAll both
// are left alone.
TEST_F(Camera3DTest, UpdateModes) {
    auto c = make<Camera3D>();
    c->setViewport(2, 300);
    c->setViewport(3, 300);
    auto eye = Vector::with(0, 0, 5), center = Vector::with(0, 0, 0), up = Vector::with(0, 1, 0);
    // Setting the camera from an eye point writes the model matrix directly and returns the
    // receiver. It switches noUpdate on, because a rebuild from the rotation fields would
    // overwrite the result.
    EXPECT_EQ(c->initFromEye(eye, center, up, false, FloatMatrix()), c.get());
    EXPECT_TRUE(c->noUpdate());
    // The elements are copied out because modelMatrix() gives a pointer into the camera; keeping
    // the pointer would compare the matrix with itself later.
    const std::array<double, 16> lookAt = [&] {
        std::array<double, 16> m;
        std::copy(c->modelMatrix(), c->modelMatrix() + 16, m.begin());
        return m;
    }();
    // Looking down -z from (0, 0, 5): the identity rotation and a translation by -5.
    double want[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -5, 1};
    expectMatrix(lookAt.data(), want, 1e-7, "look-at");

    // A rotation no longer moves the model matrix; the projection still follows the viewport.
    const float rotation[4] = {30, 0, 1, 0};
    c->set_rotation(rotation);
    c->setViewport(2, 600);
    c->updateMatrices();
    // Compared exactly and not within a tolerance, since a frozen matrix must be untouched and not
    // merely rebuilt to nearly the same values.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(c->modelMatrix()[i], lookAt[i]);
    // The new viewport is 600 wide and 300 high, so 300 / 600 = 0.5.
    EXPECT_DOUBLE_EQ(c->projMatrix()[0], 0.5);

    // After a perspective nothing is rebuilt.
    c->addPerspective(std::numbers::pi_v<float> / 2, 1, 10);
    EXPECT_TRUE(c->noUpdateAtAll());
    const double p0 = c->projMatrix()[0];
    // A viewport of 100 by 300 would put 3 in element 0 if the projection were still being
    // rebuilt, so an unchanged value shows that the mode holds.
    c->setViewport(2, 100);
    c->set_zoomFactor(3);
    c->updateMatrices();
    EXPECT_EQ(c->projMatrix()[0], p0);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(c->modelMatrix()[i], lookAt[i]);

    // Re-centring returns to the first mode.
    c->cumulateWithNewCenter(nullptr);
    // Both flags are cleared, even though no centre was passed.
    EXPECT_FALSE(c->noUpdate());
    EXPECT_FALSE(c->noUpdateAtAll());
}

TEST_F(Camera3DTest, LookAtFromAnyEyeMapsTheEyeToTheOriginAndTheCentreOntoMinusZ) {
    struct Case {
        Vec3f eye, center, up;
    };
    // The third camera looks straight down the y axis. An up vector along y would be parallel to
    // the view and leave the picture's orientation undefined, so -z is used.
    const Case cases[] = {
        {{1, 2, 3}, {0, 0, 0}, {0, 1, 0}},
        {{-4, 0.5f, 2}, {1, 1, -1}, {0, 0, 1}},
        {{0, 10, 0}, {0, 0, 0}, {0, 0, -1}},
    };
    for (const Case& k : cases) {
        auto c = make<Camera3D>();
        auto eye = Vector::with(k.eye.x, k.eye.y, k.eye.z);
        auto center = Vector::with(k.center.x, k.center.y, k.center.z);
        auto up = Vector::with(k.up.x, k.up.y, k.up.z);
        c->initFromEye(eye, center, up, false, FloatMatrix());
        auto e = apply(c->modelMatrix(), k.eye.x, k.eye.y, k.eye.z);
        for (double v : e) EXPECT_NEAR(v, 0, 1e-5);
        // The matrix only turns and moves, so lengths survive: the centre must lie exactly as far
        // in front of the origin as it was from the eye.
        const double d = std::hypot(k.center.x - k.eye.x, k.center.y - k.eye.y, k.center.z - k.eye.z);
        auto ce = apply(c->modelMatrix(), k.center.x, k.center.y, k.center.z);
        EXPECT_NEAR(ce[0], 0, 1e-5);
        EXPECT_NEAR(ce[1], 0, 1e-5);
        EXPECT_NEAR(ce[2], -d, 1e-5);
        // The up direction lands in the upper half of the picture.
        auto u = apply(c->modelMatrix(), k.eye.x + k.up.x, k.eye.y + k.up.y, k.eye.z + k.up.z);
        // The eye maps to the origin, so this point is the turned up vector itself. Up need not be
        // perpendicular to the view, as in the first case, so only the sign of y can be checked.
        EXPECT_GT(u[1], 0);
    }
}

TEST_F(Camera3DTest, PerspectiveOfAQuarterTurnAndItsFlippedForm) {
    for (bool flipped : {false, true}) {
        auto c = make<Camera3D>();
        c->setViewport(2, 400);
        c->setViewport(3, 200);
        c->setFlipped(flipped);
        // The projection is written by this call itself, with no updateMatrices() after it. The
        // arguments are the vertical angle in radians, then the near and far distances.
        c->addPerspective(std::numbers::pi_v<float> / 2, 1, 3);
        // fovy 90 degrees: cot 45 = 1; aspect 2; depth (-(3+1)/2, -2*3*1/2).
        double want[16] = {};
        want[0] = 0.5;
        want[5] = flipped ? -1 : 1;
        // With w = -z the near plane z = -1 gives (2 - 3) / 1 = -1 and the far plane z = -3 gives
        // (6 - 3) / 3 = 1, so the depth range fills -1 to 1.
        want[10] = -2;
        want[11] = -1;
        want[14] = -3;
        expectMatrix(c->projMatrix(), want, 1e-6, flipped ? "flipped" : "upright");
    }
}

TEST_F(Camera3DTest, ProjectAndUnprojectThroughTheOrthographicCamera) {
    auto c = make<Camera3D>();
    // The origin is not zero, so a projection that forgot to add the viewport's corner would fail.
    c->setViewport(0, 10);
    c->setViewport(1, 20);
    c->setViewport(2, 400);
    c->setViewport(3, 200);
    c->updateMatrices();
    // x_ndc = (h/w) x = 0.5, y_ndc = y = 0.5, z_ndc = 0.1 z.
    auto w = c->project(Vector::with(1, 0.5f, 2));
    // Device coordinates are mapped from -1..1 to 0..1 first: 0.5 becomes 0.75, so x = 10 + 300 =
    // 310 and y = 20 + 150 = 170. Depth 0.2 becomes 0.6.
    expectPoint(w.get(), 10 + 0.75 * 400, 20 + 0.75 * 200, 0.5 + 0.5 * 0.2, 1e-4);
    auto back = c->unproject(w.get());
    expectPoint(back.get(), 1, 0.5, 2, 1e-5);
    // A singular projection gives no point.
    c->set_zoomFactor(0);
    c->setNoUpdateAtAll(false);
    // An all-zero matrix has no inverse and gives w = 0 for every point, so neither direction can
    // be computed. Callers have to be ready for a null result.
    for (int i = 0; i < 16; ++i) c->setProjMatrix(i, 0);
    EXPECT_EQ(c->project(Vector::with(1, 1, 1)), nullptr);
    EXPECT_EQ(c->unproject(Vector::with(1, 1, 1)), nullptr);
}

TEST_F(Camera3DTest, EyeCoordinatesUnderAModelViewMatrix) {
    {
        // The inner scope ends this capture before the second one starts further down, so that one
        // begins with no lines from here.
        LogCapture log;
        auto p = Camera3D::projectToEyeCoords(Vector::with(0, 0, 0), FloatMatrix());
        expectPoint(p.get(), 0, 0, 0, 0);
        EXPECT_TRUE(log.lines().empty());
    }
    FloatMatrix m;
    // The scale is added last but acts on the point first: (1, -1, 0.5) becomes (2, -2, 1) and
    // then moves by (1, 2, 3) to (3, 0, 4).
    m.translate(1, 2, 3);
    m.scale(2, 2, 2);
    auto p = Camera3D::projectToEyeCoords(Vector::with(1, -1, 0.5f), m);
    expectPoint(p.get(), 3, 0, 4, 1e-6);
    // A null point is read as (1, 0, 0) and not refused: scaled to (2, 0, 0), it moves to (3, 2,
    // 3).
    auto none = Camera3D::projectToEyeCoords(nullptr, m);  // (1, 0, 0)
    expectPoint(none.get(), 3, 2, 3, 1e-6);
    // A projective row is logged; the coordinates come back undivided.
    LogCapture log;
    FloatMatrix projective;
    projective[3] = 1;  // w = x + 1
    // Here w = 2 + 1 = 3. Dividing would give x = 0.667, so the 2 below shows that the division is
    // left out.
    auto q = Camera3D::projectToEyeCoords(Vector::with(2, 0, 0), projective);
    expectPoint(q.get(), 2, 0, 0, 0);
    EXPECT_TRUE(log.contains("t[3] not 1.0"));
}

// The two cameras differ in each field that is checked, so a value taken from the wrong one, or
// blended when it should be kept, shows up.
TEST_F(Camera3DTest, MorphingInterpolatesSomeFieldsAndKeepsTheOthers) {
    auto a = make<Camera3D>();
    auto b = make<Camera3D>();
    const float ra[4] = {10, 0, 1, 0}, rb[4] = {50, 1, 0, 0};
    const float tb[4] = {20, 0, 0, 1}, tbB[4] = {70, 1, 1, 0};
    a->set_rotation(ra);
    b->set_rotation(rb);
    a->set_tbRot(tb);
    b->set_tbRot(tbB);
    a->set_zoomFactor(1);
    b->set_zoomFactor(3);
    a->set_xBias(0);
    b->set_xBias(4);
    a->set_zBias(1);
    b->set_zBias(9);
    a->set_yTrans(-2);
    b->set_yTrans(2);
    b->setCumulMatrix(12, 8);
    a->setViewport(2, 100);
    b->setViewport(2, 200);
    a->setDepth(5);
    b->setDepth(7);
    struct Case {
        int frame, count;
        float t;
    };
    // The blend factor is frame / count, so frame 0 is the receiver's end and frame 4 of 4 the
    // other camera's: a full run has count + 1 frames.
    for (const Case& k : {Case{0, 4, 0}, Case{1, 4, 0.25f}, Case{4, 4, 1}}) {
        Ref<Camera3D> m = a->morphingTo(*b, k.frame, k.count);
        const float s = 1 - k.t;
        // Angle and axis are blended number by number and the axis is not normalised. At 0.25 the
        // rotation is {20, 0.25, 0.75, 0}.
        for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(m->m_rotation()[i], s * ra[i] + k.t * rb[i]) << k.frame;
        EXPECT_FLOAT_EQ(m->zoomFactor(), s * 1 + k.t * 3);
        EXPECT_FLOAT_EQ(m->xBias(), k.t * 4);
        EXPECT_FLOAT_EQ(m->yTrans(), -2 * s + 2 * k.t);
        // The receiver's element 12 is 0 from the identity, so at 0.25 it reaches 2.
        EXPECT_FLOAT_EQ(float(m->cumulMatrix()[12]), 8 * k.t);
        // Kept from the receiver.
        EXPECT_EQ(m->zBias(), 1.0f);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(m->m_tbRot()[i], tb[i]);
        EXPECT_EQ(m->viewport(2), 100);
        EXPECT_EQ(m->depth(), 5.0f);
        // Its matrices are brought up to date (projection of the 100 x 0 viewport: h/w = 0).
        EXPECT_EQ(m->projMatrix()[0], 0.0);
        // Shows that the projection was rebuilt from the blended zoom: at 0.25 the zoom is 1.5 and
        // the element 1 / 1.5.
        EXPECT_DOUBLE_EQ(m->projMatrix()[15], 1.0 / double(s * 1 + k.t * 3));
    }
}

TEST_F(Camera3DTest, RecentringKeepsThePictureAndLaterRotationsTurnAboutTheNewCentre) {
    auto c = make<Camera3D>();
    c->setViewport(2, 400);
    c->setViewport(3, 300);
    c->set_zoomFactor(2);
    // Zoom, both biases and a translation are all in play, so re-centring has to make up for each
    // of them to keep the picture still.
    c->set_xBias(0.1f);
    c->set_yBias(-0.2f);
    c->set_xTrans(0.5f);
    c->updateMatrices();
    auto center = Vector::with(0.7f, -0.4f, 0.3f);
    auto other = Vector::with(-1, 2, 0.5f);
    // Projected before the centre moves, as the reference for the comparison on screen.
    auto before = c->project(other);
    c->cumulateWithNewCenter(center);
    // The matrices are rebuilt from the changed fields before projecting, so that the comparison
    // sees the new centre.
    c->updateMatrices();
    auto after = c->project(other);
    // On screen the point stays; its depth moves with the centre.
    ASSERT_NE(after, nullptr);
    EXPECT_NEAR(after->xCoord(), before->xCoord(), 1e-3);
    EXPECT_NEAR(after->yCoord(), before->yCoord(), 1e-3);
    // The centre is where the cumulated matrix puts (0.7, -0.4, 0.3) minus the old translation.
    auto pivot = Vector::with(0.7f - 0.5f, -0.4f, 0.3f);
    auto fixed = c->project(pivot);
    // A turn about z moves points sideways on the screen, where the checks below can see it.
    const float turn[4] = {60, 0, 0, 1};
    c->set_rotation(turn);
    c->updateMatrices();
    auto turned = c->project(pivot);
    expectPoint(turned.get(), fixed->xCoord(), fixed->yCoord(), fixed->zCoord(), 1e-3);
    // The counterpart of the check above: a point away from the centre must move by more than a
    // pixel, or a rotation that did nothing would pass too.
    EXPECT_GT(std::fabs(c->project(other)->xCoord() - after->xCoord()), 1.0f);
}

TEST_F(Camera3DTest, CopyKeepsTheValuesButNotTheStretchOrTheModes) {
    auto c = make<Camera3D>();
    c->set_zoomFactor(3);
    c->setStretchS(2);
    c->setFlipped(true);
    c->setViewport(2, 640);
    // Written straight into the matrix and never followed by updateMatrices(), which would rebuild
    // it from the rotations and lose the 7.
    c->setModelMatrix(5, 7);
    // The temporary string reference ends with this statement, so the camera has to hold the name
    // on its own account.
    c->setCameraName(str("front").get());
    // Puts the source into the noUpdateAtAll mode, so that the check on the copy means something.
    c->addPerspective(1, 1, 2);
    Ref<Camera3D> d = c->copyCamera();
    EXPECT_EQ(d->zoomFactor(), 3.0f);
    EXPECT_TRUE(d->flipped());
    EXPECT_EQ(d->viewport(2), 640);
    EXPECT_EQ(d->modelMatrix()[5], 7.0);
    EXPECT_EQ(d->projMatrix()[0], c->projMatrix()[0]);
    EXPECT_EQ(d->cameraName()->utf8(), "front");
    EXPECT_NE(d->cameraName(), c->cameraName());  // an owned copy
    EXPECT_EQ(d->stretchS(), 0.0f);
    // The copy has the perspective matrix but not the mode that protects it, so the next
    // updateMatrices() on it puts the orthographic projection back.
    EXPECT_FALSE(d->noUpdateAtAll());
}

// Both matrices are computed from the fields when asked for, so no updateMatrices() is needed. The
// biases serve as the translation here, not the fields that move the model matrix.
TEST_F(Camera3DTest, ContainerAndTextureTransforms) {
    auto c = make<Camera3D>();
    c->set_zoomFactor(2);
    const float tb[4] = {90, 0, 0, 1};
    c->set_tbRot(tb);
    c->set_xBias(1);
    c->set_yBias(0);
    c->set_zBias(3);
    // (0,0,0) -> translate (1,0,3) -> about z (0,1,3) -> scale (0,2,6).
    const auto m = c->containerMatrix();
    auto o = apply(m.data(), 0, 0, 0);
    EXPECT_NEAR(o[0], 0, 1e-6);
    EXPECT_NEAR(o[1], 2, 1e-6);
    EXPECT_NEAR(o[2], 6, 1e-6);
    // Texture: (s, t) -> + (1, 0) -> about z -> scale (2 * 0.5, -2 * 0.25).
    c->setStretchS(0.5f);
    c->setStretchT(0.25f);
    const auto t = c->textureMatrix();
    // The negative t scale turns the texture upside down: 2 * (-2 * 0.25) = -1.
    auto st = apply(t.data(), 1, 0, 0);  // (2, 0) -> (0, 2) -> (0, -1)
    EXPECT_NEAR(st[0], 0, 1e-6);
    EXPECT_NEAR(st[1], -1, 1e-6);
    EXPECT_NEAR(st[2], 0, 1e-6);
}

// --- archive ----------------------------------------------------------------------------------

// Writes the fields of an older camera, recorded under the name "Camera3D" with `Version`.
template <int Version>
class OlderCamera : public Object {
public:
    static const Class& staticClass() {
        // The version is part of the name, so each instantiation has a class object of its own. It
        // is built once, on the first call.
        static const Class c("OlderCamera" + std::to_string(Version), &Object::staticClass(), Version, nullptr);
        return c;
    }
    const Class& isa() const override { return staticClass(); }
    // The order of these calls is the archive layout, and a reader must take the values back in
    // the same order. Later versions add their fields in the middle, before the zoom, so a reader
    // has to know the version first.
    void encodeWithCoder(TypedArchiver& coder) const override {
        coder.encodeFloat(4);      // depth
        coder.encodeFloat(0.5f);   // x bias
        coder.encodeFloat(-0.5f);  // y bias
        if (Version >= 1) coder.encodeFloat(2);  // z bias
        if (Version >= 2) {
            coder.encodeFloat(1);
            coder.encodeFloat(2);
            coder.encodeFloat(3);
            // An identity matrix except for element 12, so a matrix that was really read can be
            // told from the default.
            for (int i = 0; i < 16; ++i) coder.encodeDouble(i == 12 ? 9 : kIdentity[i]);
        }
        coder.encodeFloat(1.5f);  // zoom
        // The three arrays are interleaved, one element of each per turn: 10, 20, 100, then 11,
        // 21, 101. No two values are alike, so a reader taking whole arrays would fail.
        for (int i = 0; i < 4; ++i) {
            coder.encodeFloat(10.0f + i);
            coder.encodeFloat(20.0f + i);
            coder.encodeInt(100 + i);
        }
    }
};

template <int Version>
Ref<Camera3D> readOlder() {
    TypedArchiver archiver;
    // The substitute name must be set before the root object is written. The archive then names
    // Camera3D but carries the version number of the older class, which makes the reader take its
    // path for that version.
    archiver.encodeClassName(OlderCamera<Version>::staticClass().name(), "Camera3D");
    auto older = make<OlderCamera<Version>>();
    archiver.encodeRootObject(older.get());
    std::string error;
    Ref<Object> o = TypedUnarchiver::unarchiveObjectWithData(archiver.data(), &error);
    EXPECT_TRUE(error.empty()) << error;
    // The result is null if another class was decoded. The new reference keeps the camera alive
    // after the local one is gone.
    return Ref<Camera3D>(as<Camera3D>(o.get()));
}

// Checks what the three older versions have in common. All the values are exact in a float, so
// plain equality is right.
void expectCommonOlderFields(const Camera3D& c) {
    EXPECT_EQ(c.depth(), 4.0f);
    EXPECT_EQ(c.xBias(), 0.5f);
    EXPECT_EQ(c.yBias(), -0.5f);
    EXPECT_EQ(c.zoomFactor(), 1.5f);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(c.m_rotation()[i], 10.0f + i);
        EXPECT_EQ(c.m_tbRot()[i], 20.0f + i);
        EXPECT_EQ(c.viewport(i), 100 + i);
    }
    ASSERT_NE(c.cameraName(), nullptr);
    EXPECT_EQ(c.cameraName()->utf8(), "");
    EXPECT_EQ(c.cameraThumbnail(), nullptr);
}

TEST_F(Camera3DTest, ReadsEveryOlderVersion) {
    Ref<Camera3D> v0 = readOlder<0>();
    ASSERT_NE(v0, nullptr);
    expectCommonOlderFields(*v0);
    // Version 0 has no z bias, translation or cumulated matrix, so these must come from defaults,
    // and the default matrix is the identity, not zeros.
    EXPECT_EQ(v0->zBias(), 0.0f);
    EXPECT_EQ(v0->xTrans(), 0.0f);
    expectMatrix(v0->cumulMatrix(), kIdentity, 0, "v0 cumul");

    Ref<Camera3D> v1 = readOlder<1>();
    ASSERT_NE(v1, nullptr);
    expectCommonOlderFields(*v1);
    EXPECT_EQ(v1->zBias(), 2.0f);
    // Version 1 adds only the z bias. A reader that went on to expect a translation would take the
    // zoom for it and shift each field after it.
    EXPECT_EQ(v1->xTrans(), 0.0f);
    EXPECT_EQ(v1->zTrans(), 0.0f);
    expectMatrix(v1->cumulMatrix(), kIdentity, 0, "v1 cumul");

    Ref<Camera3D> v2 = readOlder<2>();
    ASSERT_NE(v2, nullptr);
    expectCommonOlderFields(*v2);
    EXPECT_EQ(v2->zBias(), 2.0f);
    EXPECT_EQ(v2->xTrans(), 1.0f);
    EXPECT_EQ(v2->yTrans(), 2.0f);
    EXPECT_EQ(v2->zTrans(), 3.0f);
    EXPECT_EQ(v2->cumulMatrix()[12], 9.0);
}

TEST_F(Camera3DTest, RoundTripOfTheCurrentVersionLeavesTheUnarchivedFieldsAtZero) {
    auto c = make<Camera3D>();
    const float r[4] = {33, 0, 0, 1}, tb[4] = {12, 1, 0, 0};
    c->set_rotation(r);
    c->set_tbRot(tb);
    c->set_zoomFactor(2.5f);
    c->set_xBias(0.25f);
    c->set_yBias(0.5f);
    c->set_zBias(0.75f);
    c->set_xTrans(-1);
    c->set_yTrans(-2);
    c->set_zTrans(-3);
    c->setDepth(6);
    c->setCumulMatrix(13, 0.125);
    // Gives 0, 7, 14 and 21, so elements read in the wrong order are noticed.
    for (int i = 0; i < 4; ++i) c->setViewport(i, 7 * i);
    c->setCameraName(str("overview").get());
    // The thumbnail slot takes a string here, so its contents must be archived as an object of
    // whatever class it has.
    c->setCameraThumbnail(str("picture stand-in").get());
    c->setStretchS(3);
    c->setFlipped(true);
    c->setNoUpdate(true);
    // Fills the source's matrices with values other than zero, so the zeros checked at the end
    // show that they were not carried over.
    c->updateMatrices();
    std::vector<uint8_t> bytes = TypedArchiver::archivedDataWithRootObject(c.get());
    std::string error;
    Ref<Object> o = TypedUnarchiver::unarchiveObjectWithData(bytes, &error);
    // This pointer does not own the camera; the reference above must outlive its use.
    auto* d = as<Camera3D>(o.get());
    ASSERT_NE(d, nullptr) << error;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(d->m_rotation()[i], r[i]);
        EXPECT_EQ(d->m_tbRot()[i], tb[i]);
        EXPECT_EQ(d->viewport(i), 7 * i);
    }
    EXPECT_EQ(d->zoomFactor(), 2.5f);
    EXPECT_EQ(d->xBias(), 0.25f);
    EXPECT_EQ(d->yBias(), 0.5f);
    EXPECT_EQ(d->zBias(), 0.75f);
    EXPECT_EQ(d->xTrans(), -1.0f);
    EXPECT_EQ(d->yTrans(), -2.0f);
    EXPECT_EQ(d->zTrans(), -3.0f);
    EXPECT_EQ(d->depth(), 6.0f);
    EXPECT_EQ(d->cumulMatrix()[13], 0.125);
    EXPECT_EQ(d->cameraName()->utf8(), "overview");
    auto* thumb = as<String>(d->cameraThumbnail());
    ASSERT_NE(thumb, nullptr);
    EXPECT_EQ(thumb->utf8(), "picture stand-in");
    EXPECT_EQ(d->stretchS(), 0.0f);
    EXPECT_FALSE(d->flipped());
    EXPECT_FALSE(d->noUpdate());
    // Unlike a fresh camera, a decoded one starts with all-zero matrices and not with identities.
    // It needs updateMatrices() before it can project, since a zero projection gives no point.
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(d->projMatrix()[i], 0.0) << i;
        EXPECT_EQ(d->modelMatrix()[i], 0.0) << i;
    }
}

}  // namespace
}  // namespace vx
