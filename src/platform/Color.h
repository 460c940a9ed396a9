#pragma once
// Colours as the archive carries them: a kind, then its float components or, for a named colour,
// its catalog, name and fallback colour. Archived as a "c" kind group, then "ffff" (r g b a), "ff"
// (white alpha), "fffff" (c m y k alpha) or "@@@" (catalog, name, fallback) as one group.
#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "platform/Object.h"
#include "platform/String.h"

namespace vx {

class Color : public Object {
    VX_OBJECT(Color)
public:
    enum class Kind : int8_t {
        CalibratedRGB = 1,
        DeviceRGB = 2,
        CalibratedWhite = 3,
        DeviceWhite = 4,
        DeviceCMYK = 5,
        Named = 6,
    };

    Color() = default;  // opaque calibrated black
    static Ref<Color> deviceRGB(float r, float g, float b, float a = 1);
    static Ref<Color> calibratedRGB(float r, float g, float b, float a = 1);
    static Ref<Color> deviceWhite(float w, float a = 1);
    static Ref<Color> calibratedWhite(float w, float a = 1);
    static Ref<Color> deviceCMYK(float c, float m, float y, float k, float a = 1);
    static Ref<Color> named(std::string catalog, std::string name, Ref<Color> fallback);

    Kind kind() const noexcept { return kind_; }
    // The components of the kind, alpha last (none for a named colour).
    std::span<const float> components() const noexcept { return {c_.data(), componentCount(kind_)}; }
    float alpha() const noexcept;
    const std::string& catalogName() const;
    const std::string& colorName() const;
    Color* fallback() const noexcept { return fallback_.get(); }

    // The colour as device RGB (white gives grey, CMYK is converted naively, a named colour
    // gives its fallback's components or opaque black).
    std::array<float, 4> rgba() const;

    void encodeWithCoder(TypedArchiver& coder) const override;
    void initWithCoder(TypedUnarchiver& coder) override;

    bool isEqual(const Object& other) const override;
    size_t hash() const noexcept override;
    // The colour space and components, for example "NSDeviceRGBColorSpace 1 0 0 1".
    std::string description() const override;

    static size_t componentCount(Kind k) noexcept;

private:
    Kind kind_ = Kind::CalibratedWhite;
    std::array<float, 5> c_{0, 1, 0, 0, 0};
    Ref<String> catalog_, name_;
    Ref<Color> fallback_;
};

}  // namespace vx
