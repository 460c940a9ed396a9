// Reading a scene's properties dictionary into its record.
#include <numbers>

#include <gtest/gtest.h>

#include "SceneTestSupport.h"
#include "render/SceneState.h"
#include "values/ValuesRegistration.h"

namespace {

using namespace vxtest;
using vx::DeviceColor;
using vx::FogSettings;

// Value classes are registered once, before the first test of the suite, since the tests build
// their properties from Parameter, Vector and Data objects.
class SceneStateTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { vx::registerValueClasses(); }
};

TEST_F(SceneStateTest, NoPropertiesGiveTheDefaults) {
    // A null dictionary is valid input and yields a complete record, so the caller needs no check
    // of its own.
    vx::SceneState s = vx::readSceneState(nullptr);
    EXPECT_FALSE(s.redisplay);
    EXPECT_FALSE(s.skipsRun());
    EXPECT_FALSE(s.perspective);
    EXPECT_EQ(s.farPlane, 5.0f);
    EXPECT_FALSE(s.fog);
    EXPECT_FALSE(s.lighting);
    EXPECT_EQ(s.opacity, 1);
    EXPECT_EQ(s.background, (DeviceColor{0, 0, 0, 1}));
}

TEST_F(SceneStateTest, SwitchesAreOnForAnyReadableNumberAndOffOtherwise) {
    // What counts is whether the value reads as a number, not what the number is: 0 and -1 both
    // switch on. A vector does not read as one, so LOCAL CAMERA ends up off, just like
    // polygonSmooth, which has no entry here.
    auto s = vx::readSceneState(data({{"LANDSCAPE", number(0)},
                                      {"MIRROR", text("no")},  // a text reads as a number too
                                      {"LOCAL CAMERA", point(1, 2, 3)},
                                      {"LINE SMOOTH", number(-1)}}));
    EXPECT_TRUE(s.landscape);
    EXPECT_TRUE(s.mirror);
    EXPECT_FALSE(s.localCamera);
    EXPECT_TRUE(s.lineSmooth);
    EXPECT_FALSE(s.polygonSmooth);
}

// Opacity comes out as a flag, not a blend factor: 0 gives 0 and any other number tried gives 1,
// so 0.5 is not truncated to 0 and -3 is not clamped to it.
TEST_F(SceneStateTest, RedisplayOpacityBackgroundAndPerspective) {
    struct Case {
        float opacity;
        int expected;
    } cases[] = {{0, 0}, {1, 1}, {0.5f, 1}, {-3, 1}};
    for (const Case& c : cases) EXPECT_EQ(vx::readSceneState(data({{"OPACITY", number(c.opacity)}})).opacity, c.expected);

    auto s = vx::readSceneState(data({{"REDISPLAY", number(0)},
                                      {"PERSPECTIVE", number(1)},
                                      {"FAR PLANE", number(8)},
                                      {"BACKGROUND COLOR", rgb(0.2f, 0.4f, 0.6f)}}));
    // Unlike the switches above, REDISPLAY depends on its value: 0 skips the run, while 0.5 below
    // does not, so the number must not be cut to an integer before the comparison.
    EXPECT_TRUE(s.skipsRun());
    EXPECT_EQ(s.perspective, 1.0f);
    EXPECT_EQ(s.farPlane, 8.0f);
    EXPECT_EQ(s.background, (DeviceColor{0.2f, 0.4f, 0.6f, 1}));
    EXPECT_FALSE(vx::readSceneState(data({{"REDISPLAY", number(0.5f)}})).skipsRun());
    // An unreadable colour falls back to opaque black.
    EXPECT_EQ(vx::readSceneState(data({{"BACKGROUND COLOR", text("red")}})).background, (DeviceColor{0, 0, 0, 1}));
}

// Two results must stay distinct: a fog record whose mode is off, which is a setting to apply, and
// no fog record at all. Any string as FOG MODE gives a record. The match is case-sensitive, so
// "linear" falls to off just as "NONE" does.
TEST_F(SceneStateTest, FogModesAndTheFogLeftAsItWas) {
    struct Case {
        const char* mode;
        FogSettings::Mode expected;
    } cases[] = {{"EXP", FogSettings::Mode::exp},
                 {"EXP2", FogSettings::Mode::exp2},
                 {"LINEAR", FogSettings::Mode::linear},
                 {"NONE", FogSettings::Mode::off},
                 {"linear", FogSettings::Mode::off}};
    for (const Case& c : cases) {
        auto s = vx::readSceneState(data({{"FOG", dict({{"FOG MODE", text(c.mode)}})}}));
        // The assertion guards the dereference on the next line; the streamed mode tells which
        // case failed.
        ASSERT_TRUE(s.fog) << c.mode;
        EXPECT_EQ(s.fog->mode, c.expected) << c.mode;
    }
    // The fog is copied out of the temporary record, so it can still be read after this statement.
    auto given = vx::readSceneState(data({{"FOG", dict({{"FOG MODE", text("LINEAR")},
                                                        {"FOG START", number(2)},
                                                        {"FOG END", number(10)},
                                                        {"FOG COLOR", rgb(0.5f, 0.5f, 1)}})}}))
                     .fog;
    EXPECT_EQ(given->start, 2.0f);
    EXPECT_EQ(given->end, 10.0f);
    // FOG DENSITY was not given, so this is the default, kept beside the given values.
    EXPECT_EQ(given->density, 1.0f);
    EXPECT_EQ(given->color, (DeviceColor{0.5f, 0.5f, 1, 1}));
    // No mode, or a mode that is not a string: nothing to apply, the context keeps its fog.
    EXPECT_FALSE(vx::readSceneState(data({{"FOG", dict({{"FOG END", number(3)}})}})).fog);
    EXPECT_FALSE(vx::readSceneState(data({{"FOG", dict({{"FOG MODE", point(0, 0, 0)}})}})).fog);
    // A bare string in place of the sub-dictionary is not taken as the mode.
    EXPECT_FALSE(vx::readSceneState(data({{"FOG", text("LINEAR")}})).fog);
}

TEST_F(SceneStateTest, LightingModelAndLightsWithTheirDefaults) {
    // LIGHT 0 is an empty dictionary and must still produce a light made of defaults. LIGHT 8 lies
    // past the last slot checked, 7, and must not land in another one.
    auto s = vx::readSceneState(data(
        {{"LIGHTING",
          dict({{"TWO SIDED", number(0)},
                {"AMBIENT COLOR", rgb(0.1f, 0.1f, 0.1f)},
                {"LIGHT 0", dict({})},
                {"LIGHT 3", dict({{"POSITION", point(1, 2, 3)},
                                  {"DIFFUSE COLOR", rgb(1, 0, 0)},
                                  {"SPOTLIGHT DIRECTION", point(0, -1, 0)},
                                  {"SPOTLIGHT CUTOFF ANGLE", number(float(std::numbers::pi / 4))},
                                  {"LINEAR ATTENUATION", number(0.5f)}})},
                {"LIGHT 8", dict({})}})}}));
    ASSERT_TRUE(s.lighting);
    const vx::LightingSettings& l = *s.lighting;
    // TWO SIDED was given as 0, yet it is on: the rule for the scene's switches holds here too.
    EXPECT_TRUE(l.twoSided);
    EXPECT_FALSE(l.localViewer);
    EXPECT_FALSE(l.separateSpecular);
    EXPECT_EQ(l.ambient, (DeviceColor{0.1f, 0.1f, 0.1f, 1}));
    for (int i : {1, 2, 4, 5, 6, 7}) EXPECT_FALSE(l.lights[i]) << i;
    ASSERT_TRUE(l.lights[0]);
    const vx::LightSettings& d = *l.lights[0];
    EXPECT_EQ(d.position, (std::array<float, 4>{0, 0, 1, 0}));  // directional along +z
    EXPECT_EQ(d.ambient, (DeviceColor{0, 0, 0, 0}));
    EXPECT_EQ(d.diffuse, (DeviceColor{1, 1, 1, 1}));
    // In OpenGL a cutoff of 180 means no cone, so the default light shines in all directions and
    // its spot direction has no effect.
    EXPECT_EQ(d.spotCutoffDegrees, 180.0f);
    EXPECT_EQ(d.spotDirection, (std::array<float, 3>{0, 0, -1}));
    ASSERT_TRUE(l.lights[3]);
    const vx::LightSettings& g = *l.lights[3];
    EXPECT_EQ(g.position, (std::array<float, 4>{1, 2, 3, 1}));  // a given position is a point
    EXPECT_EQ(g.diffuse, (DeviceColor{1, 0, 0, 1}));
    EXPECT_EQ(g.spotDirection, (std::array<float, 3>{0, -1, 0}));
    // The angle is given in radians and stored in degrees: pi/4 becomes 45, with a tolerance for
    // float rounding.
    EXPECT_NEAR(g.spotCutoffDegrees, 45.0f, 1e-4f);
    EXPECT_EQ(g.linearAttenuation, 0.5f);
    EXPECT_EQ(g.constantAttenuation, 1.0f);
}

}  // namespace
