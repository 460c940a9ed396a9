#pragma once
// Colours kept in attribute dictionaries: a dictionary value with "COLOR ENCODING" ("RGB",
// "HSL", "CMYK" or "GRAYSCALE"), the components of that encoding and an optional "ALPHA",
// converted to device RGB. This is the colour reader of the colour-picker operation; containers
// use it for their "COLOR" and "MATERIAL" attributes.
#include <optional>

namespace vx {

class Object;

struct DeviceColor {
    float red = 0.0f;
    float green = 0.0f;
    float blue = 0.0f;
    float alpha = 1.0f;
    friend bool operator==(const DeviceColor&, const DeviceColor&) = default;
};

// colorFromVXData: — the colour of a Data (or a dictionary of the Data form), or none when the
// encoding is unknown or a component cannot be read.
std::optional<DeviceColor> colorFromVXData(Object* value);

// Device conversions of the platform's colour model.
DeviceColor colorFromHSB(float hue, float saturation, float brightness, float alpha);
DeviceColor colorFromCMYK(float cyan, float magenta, float yellow, float black, float alpha);

}  // namespace vx
