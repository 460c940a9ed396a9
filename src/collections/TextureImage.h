#pragma once
// What a container needs of its texture image: its size in pixels and its stretch properties.
// Image values implement it next to their Object base; the container holds the bitmap as an
// Object and asks it for this interface when it computes its texture metrics.
#include <cstdint>
#include <string_view>

namespace vx {

class TextureImage {
public:
    virtual ~TextureImage() = default;

    virtual uint32_t pixelsWide() const = 0;
    virtual uint32_t pixelsHigh() const = 0;
    // A property of the bitmap read as a float ("stretchS", "stretchT"); false when it has none.
    virtual bool floatProperty(std::string_view key, float& out) const = 0;
};

}  // namespace vx
