// The GL state of scene properties, seen in pixels: colours of a lit square worked out from the
// fixed-function lighting equation, a fogged square at a known eye distance, and the state a run
// leaves for the next.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>

#include "SceneTestSupport.h"
#include "render/GLContext.h"
#include "render/SceneGLState.h"
#include "render/SceneState.h"
#include "values/ValuesRegistration.h"

namespace vx::test {
namespace {

using namespace vxtest;

class SceneGLStateTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { registerValueClasses(); }
    SceneGLStateTest() : gl(32, 32) {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-1, 1, -1, 1, 0, 20);  // eye at the origin looking down -z, depths 0 to 20
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glClearColor(0, 0, 0, 1);
    }
    // A square over the whole view at depth z, facing +z, in colour c (used when unlit) with the
    // material ambient and diffuse c and no specular.
    void square(float z, float r, float g, float b) {
        glClear(GL_COLOR_BUFFER_BIT);
        const GLfloat c[4] = {r, g, b, 1}, none[4] = {0, 0, 0, 1};
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, c);
        glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, c);
        glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, none);
        glColor4f(r, g, b, 1);
        glNormal3f(0, 0, 1);
        glBegin(GL_QUADS);
        glVertex3f(-1, -1, z);
        glVertex3f(1, -1, z);
        glVertex3f(1, 1, z);
        glVertex3f(-1, 1, z);
        glEnd();
    }
    void apply(Ref<Data> properties) { applySceneGLState(readSceneState(properties)); }
    RGBA centre() { return gl.pixel(16, 16); }

    GLContext gl;
};

int channel(double v) { return int(std::lround(std::min(1.0, v) * 255)); }

TEST_F(SceneGLStateTest, LitSquaresFollowTheLightingEquation) {
    // Directional light along +z: red = model ambient 0.2 x 1 + light diffuse 0.5 x (N.L = 1) x 1.
    apply(data({{"LIGHTING", dict({{"AMBIENT COLOR", rgb(0.2f, 0.2f, 0.2f)},
                                   {"LIGHT 0", dict({{"DIFFUSE COLOR", rgb(0.5f, 0.5f, 0.5f)}})}})}}));
    square(-4, 1, 0, 0);
    EXPECT_TRUE(near(centre(), {channel(0.7), 0, 0, 255}, 3)) << describe(centre());

    // A point light at (0, 0, 1) seen from the corners at (+-1, +-1, -4): N.L = 5 / sqrt(27) at every
    // vertex, so the square is even; linear attenuation 0.25 divides by 1 + 0.25 sqrt(27).
    const double dist = std::sqrt(27.0), lambert = 5 / dist, attenuation = 1 / (1 + 0.25 * dist);
    apply(data({{"LIGHTING", dict({{"AMBIENT COLOR", rgb(0, 0, 0)},
                                   {"LIGHT 2", dict({{"POSITION", point(0, 0, 1)},
                                                     {"DIFFUSE COLOR", rgb(1, 1, 1)},
                                                     {"LINEAR ATTENUATION", number(0.25f)}})}})}}));
    square(-4, 0, 1, 0);
    EXPECT_TRUE(near(centre(), {0, channel(lambert * attenuation), 0, 255}, 3)) << describe(centre());
    EXPECT_FALSE(glIsEnabled(GL_LIGHT0)) << "a light not listed is turned off";

    // No "LIGHTING": unlit, the current colour shows; the lights keep their state.
    apply(data({}));
    square(-4, 0, 0, 1);
    EXPECT_TRUE(near(centre(), {0, 0, 255, 255}, 0)) << describe(centre());
    EXPECT_TRUE(glIsEnabled(GL_LIGHT2));
    EXPECT_TRUE(GLContext::errors().empty());
}

TEST_F(SceneGLStateTest, LinearFogBlendsByEyeDistanceAndStaysUntilTurnedOff) {
    // Start 0, end 10, white fog: at eye distance 4 the fog factor is (10 - 4) / 10.
    apply(data({{"FOG", dict({{"FOG MODE", text("LINEAR")},
                              {"FOG END", number(10)},
                              {"FOG COLOR", rgb(1, 1, 1)}})}}));
    const double f = 0.6;
    square(-4, 0, 0, 1);
    const RGBA fogged{channel(1 - f), channel(1 - f), 255, 255};
    EXPECT_TRUE(near(centre(), fogged, 3)) << describe(centre());

    // A second run whose fog has no mode keeps the fog; "NONE" turns it off.
    apply(data({{"FOG", dict({{"FOG END", number(1)}})}}));
    square(-4, 0, 0, 1);
    EXPECT_TRUE(near(centre(), fogged, 3)) << describe(centre());
    apply(data({{"FOG", dict({{"FOG MODE", text("NONE")}})}}));
    square(-4, 0, 0, 1);
    EXPECT_TRUE(near(centre(), {0, 0, 255, 255}, 0)) << describe(centre());

    // Exponential fog of density 0.1 at distance 4: f = exp(-0.4).
    apply(data({{"FOG", dict({{"FOG MODE", text("EXP")}, {"FOG DENSITY", number(0.1f)}})}}));
    square(-4, 0, 0, 0);
    const int e = channel(1 - std::exp(-0.4));
    EXPECT_TRUE(near(centre(), {e, e, e, 255}, 3)) << describe(centre());
    EXPECT_TRUE(GLContext::errors().empty());
}

TEST_F(SceneGLStateTest, SmoothingSwitchesFollowEachRun) {
    apply(data({{"LINE SMOOTH", number(0)}}));
    EXPECT_TRUE(glIsEnabled(GL_LINE_SMOOTH));
    EXPECT_FALSE(glIsEnabled(GL_POLYGON_SMOOTH));
    apply(data({{"POLYGON SMOOTH", number(1)}}));
    EXPECT_FALSE(glIsEnabled(GL_LINE_SMOOTH));
    EXPECT_TRUE(glIsEnabled(GL_POLYGON_SMOOTH));
}

}  // namespace
}  // namespace vx::test
