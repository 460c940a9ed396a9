/*
 * Turns colour dictionaries into device RGB. colorFromVXData reads the encoding name, then the
 * numbers that encoding needs, and hands hue and ink colours to the two converters. Those clamp
 * their components to 0..1, while RGB components, grey levels and alpha pass through as they were
 * read.
 */
#include "collections/ColorData.h"

#include <algorithm>
#include <cmath>

#include "platform/String.h"
#include "values/Data.h"

namespace vx {

namespace {

// NaN needs its own test because std::clamp would hand it back, and the cast to a sector number
// would then be undefined.
float clamp01(float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); }

bool readFloat(const Data& d, const char* key, float& out) { return Data::readFloatFromData(d.valueForKey(key), out); }

}  // namespace

DeviceColor colorFromHSB(float hue, float saturation, float brightness, float alpha) {
    const float h = clamp01(hue), s = clamp01(saturation), v = clamp01(brightness);
    if (s == 0.0f) return {v, v, v, alpha};
    // A hue of 1 is the same red as 0 and would otherwise give a seventh sector. Hue 0.5 at full
    // saturation and brightness gives sector 3, f 0, p 0 and q 1, hence {0, 1, 1}, cyan.
    const float sector = (h >= 1.0f ? 0.0f : h) * 6.0f;
    const int i = static_cast<int>(std::floor(sector));
    const float f = sector - static_cast<float>(i);
    const float p = v * (1.0f - s), q = v * (1.0f - s * f), t = v * (1.0f - s * (1.0f - f));
    switch (i) {
        case 0: return {v, t, p, alpha};
        case 1: return {q, v, p, alpha};
        case 2: return {p, v, t, alpha};
        case 3: return {p, q, v, alpha};
        case 4: return {t, p, v, alpha};
        default: return {v, p, q, alpha};
    }
}

DeviceColor colorFromCMYK(float cyan, float magenta, float yellow, float black, float alpha) {
    // Black scales what each ink leaves: cyan 0.25 with black 0.5 gives red 0.75 * 0.5 = 0.375.
    const float k = clamp01(black);
    return {(1.0f - clamp01(cyan)) * (1.0f - k), (1.0f - clamp01(magenta)) * (1.0f - k),
            (1.0f - clamp01(yellow)) * (1.0f - k), alpha};
}

std::optional<DeviceColor> colorFromVXData(Object* value) {
    Ref<Data> d = Data::readFromData(value);
    if (!d) return std::nullopt;
    Ref<String> encoding;
    if (!Data::readStringFromData(d->valueForKey("COLOR ENCODING"), encoding) || !encoding) return std::nullopt;
    float alpha = 1.0f;
    readFloat(*d, "ALPHA", alpha);
    const std::string& e = encoding->utf8();
    float a = 0, b = 0, c = 0, k = 0;
    if (e == "RGB" && readFloat(*d, "RED", a) && readFloat(*d, "GREEN", b) && readFloat(*d, "BLUE", c))
        return DeviceColor{a, b, c, alpha};
    if (e == "HSL" && readFloat(*d, "HUE", a) && readFloat(*d, "SATURATION", b) && readFloat(*d, "BRIGHTNESS", c))
        return colorFromHSB(a, b, c, alpha);
    if (e == "CMYK" && readFloat(*d, "CYAN", a) && readFloat(*d, "MAGENTA", b) && readFloat(*d, "YELLOW", c) &&
        readFloat(*d, "BLACK", k))
        return colorFromCMYK(a, b, c, k, alpha);
    if (e == "GRAYSCALE" && readFloat(*d, "BRIGHTNESS", a)) return DeviceColor{a, a, a, alpha};
    return std::nullopt;
}

}  // namespace vx
