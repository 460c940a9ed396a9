/*
 * Reads a scene's properties into a SceneState, with one Reader for each dictionary level.
 * readSceneState takes the top level and passes the nested "FOG" and "LIGHTING" levels to readFog
 * and readLighting; the latter calls readLight for each light present. A Reader over an unreadable
 * object yields null for every key, so a missing level needs no special case beyond exists().
 */
#include "render/SceneState.h"

#include <cstdio>
#include <numbers>

#include "platform/String.h"
#include "values/Data.h"
#include "values/Vector.h"

namespace vx {
namespace {

// The keys of one dictionary level, read with the typed readers of Data.
class Reader {
public:
    explicit Reader(Object* object) : data_(Data::readFromData(object)) {}
    bool exists() const { return bool(data_); }
    // Null for a missing key or an empty Reader; it goes straight to the typed readers, which
    // therefore have to accept null.
    Object* value(const char* key) const { return data_ ? data_->valueForKey(key) : nullptr; }

    std::optional<float> number(const char* key) const {
        float f;
        if (Data::readFloatFromData(value(key), f)) return f;
        return std::nullopt;
    }
    float number(const char* key, float fallback) const { return number(key).value_or(fallback); }
    // A switch is on when its key holds a readable number, whatever the number.
    bool on(const char* key) const { return number(key).has_value(); }
    DeviceColor color(const char* key, DeviceColor fallback) const {
        return colorFromVXData(value(key)).value_or(fallback);
    }
    std::optional<Vec3f> vector(const char* key) const {
        if (Ref<Vector> v = Vector::readFromData(value(key))) return v->coords();
        return std::nullopt;
    }
    Reader dictionary(const char* key) const { return Reader(value(key)); }
    std::optional<std::string> string(const char* key) const {
        Ref<String> s;
        // Both tests are needed: the read must succeed and also leave a string to dereference.
        if (Data::readStringFromData(value(key), s) && s) return s->utf8();
        return std::nullopt;
    }

private:
    Ref<Data> data_;
};

std::optional<FogSettings> readFog(const Reader& fog) {
    if (!fog.exists()) return std::nullopt;
    const std::optional<std::string> mode = fog.string("FOG MODE");
    // No record at all differs from a record whose mode is off: the first leaves the context's fog
    // alone, the second disables it.
    if (!mode) return std::nullopt;
    FogSettings f;
    // The match is exact and case-sensitive, so "exp" counts as unknown and turns fog off.
    if (*mode == "EXP")
        f.mode = FogSettings::Mode::exp;
    else if (*mode == "EXP2")
        f.mode = FogSettings::Mode::exp2;
    else if (*mode == "LINEAR")
        f.mode = FogSettings::Mode::linear;
    else
        return f;  // "NONE" or unknown: fog off
    f.density = fog.number("FOG DENSITY", 1.0f);
    f.start = fog.number("FOG START", 0.0f);
    f.end = fog.number("FOG END", 1.0f);
    f.color = fog.color("FOG COLOR", {1, 1, 1, 1});
    return f;
}

LightSettings readLight(const Reader& r) {
    LightSettings l;
    l.ambient = r.color("AMBIENT COLOR", l.ambient);
    l.diffuse = r.color("DIFFUSE COLOR", l.diffuse);
    l.specular = r.color("SPECULAR COLOR", l.specular);
    // A given (1, 2, 3) becomes (1, 2, 3, 1), a point; without one the default stays (0, 0, 1, 0),
    // a light direction.
    if (std::optional<Vec3f> p = r.vector("POSITION")) l.position = {p->x, p->y, p->z, 1.0f};
    if (std::optional<Vec3f> d = r.vector("SPOTLIGHT DIRECTION")) l.spotDirection = {d->x, d->y, d->z};
    l.spotExponent = r.number("SPOTLIGHT EXPONENT", 0.0f);
    // The dictionary holds radians and OpenGL wants degrees: pi / 4 becomes 45. Without the key
    // the cutoff stays 180, which OpenGL takes as a light shining in all directions.
    if (std::optional<float> a = r.number("SPOTLIGHT CUTOFF ANGLE"))
        l.spotCutoffDegrees = *a / float(std::numbers::pi) * 180.0f;
    l.constantAttenuation = r.number("CONSTANT ATTENUATION", 1.0f);
    l.linearAttenuation = r.number("LINEAR ATTENUATION", 0.0f);
    l.quadraticAttenuation = r.number("QUADRATIC ATTENUATION", 0.0f);
    return l;
}

std::optional<LightingSettings> readLighting(const Reader& r) {
    if (!r.exists()) return std::nullopt;
    LightingSettings s;
    s.localViewer = r.on("LOCAL VIEWER");
    s.twoSided = r.on("TWO SIDED");
    s.separateSpecular = r.on("SEPARATE SPECULAR COLOR");
    s.ambient = r.color("AMBIENT COLOR", s.ambient);
    for (int i = 0; i < LightingSettings::kLights; ++i) {
        // Keys run from "LIGHT 0" to "LIGHT 7", 7 characters and a terminator, well within the 16
        // bytes.
        char key[16];
        std::snprintf(key, sizeof key, "LIGHT %d", i);
        // A readable dictionary is enough to switch the light on, even if it holds none of the
        // known keys; its settings are then the defaults.
        if (Reader light = r.dictionary(key); light.exists()) s.lights[i] = readLight(light);
    }
    return s;
}

}  // namespace

SceneState readSceneState(Object* properties) {
    const Reader r(properties);
    SceneState s;
    // Kept optional because absence and zero differ: skipsRun() is true for 0 and false when the
    // key is missing.
    s.redisplay = r.number("REDISPLAY");
    s.landscape = r.on("LANDSCAPE");
    s.mirror = r.on("MIRROR");
    s.localCamera = r.on("LOCAL CAMERA");
    s.perspective = r.number("PERSPECTIVE");
    s.farPlane = r.number("FAR PLANE", 5.0f);
    s.lineSmooth = r.on("LINE SMOOTH");
    s.polygonSmooth = r.on("POLYGON SMOOTH");
    s.fog = readFog(r.dictionary("FOG"));
    s.lighting = readLighting(r.dictionary("LIGHTING"));
    // Opacity is a switch, not a blend factor: 0 gives 0, while 0.3 gives 1, as does a missing
    // value.
    const float o = r.number("OPACITY", 1.0f);
    s.opacity = o == 0.0f ? 0 : 1;
    s.background = r.color("BACKGROUND COLOR", {0, 0, 0, 1});
    return s;
}

}  // namespace vx
