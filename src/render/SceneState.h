#pragma once
// The properties dictionary of a scene, read into a plain record: what the scene operation turns
// into OpenGL state (smoothing, fog, the light model and eight lights, the surface opacity, the
// background colour) and what shapes its camera. Absent or unreadable values take their defaults.
//
// Some settings are sticky in the context: a fog that is not given (no "FOG" dictionary, or one
// without a readable "FOG MODE") leaves the fog of the previous frame in force, and without a
// "LIGHTING" dictionary lighting is turned off while the eight lights keep their state.
#include <array>
#include <optional>

#include "collections/ColorData.h"

namespace vx {

class Data;
class Object;

struct FogSettings {
    enum class Mode { off, exp, exp2, linear };
    Mode mode = Mode::off;  // off: "NONE" or any string that is not a mode
    float density = 1.0f;
    float start = 0.0f;
    float end = 1.0f;
    DeviceColor color{1, 1, 1, 1};
};

struct LightSettings {
    DeviceColor ambient{0, 0, 0, 0};
    DeviceColor diffuse{1, 1, 1, 1};
    DeviceColor specular{1, 1, 1, 1};
    std::array<float, 4> position{0, 0, 1, 0};  // a given position is a point: w = 1
    std::array<float, 3> spotDirection{0, 0, -1};
    float spotExponent = 0.0f;
    float spotCutoffDegrees = 180.0f;
    float constantAttenuation = 1.0f;
    float linearAttenuation = 0.0f;
    float quadraticAttenuation = 0.0f;
};

struct LightingSettings {
    static constexpr int kLights = 8;
    bool localViewer = false;
    bool twoSided = false;
    bool separateSpecular = false;
    DeviceColor ambient{0.2f, 0.2f, 0.2f, 1};
    std::array<std::optional<LightSettings>, kLights> lights;  // none: the light is off
};

struct SceneState {
    std::optional<float> redisplay;  // a value <= 0 skips an unforced run
    bool landscape = false;
    bool mirror = false;
    bool localCamera = false;
    std::optional<float> perspective;  // field of view in radians
    float farPlane = 5.0f;             // a multiple of the eye-to-frame distance
    bool lineSmooth = false;
    bool polygonSmooth = false;
    std::optional<FogSettings> fog;            // none: the fog is left as it was
    std::optional<LightingSettings> lighting;  // none: lighting off
    int opacity = 1;                           // 0 or 1
    DeviceColor background{0, 0, 0, 1};

    // Whether an unforced run is skipped.
    bool skipsRun() const noexcept { return redisplay && *redisplay <= 0; }
};

// The record of a properties dictionary (a Data or a dictionary of the Data form; none gives the
// defaults).
SceneState readSceneState(Object* properties);

}  // namespace vx
