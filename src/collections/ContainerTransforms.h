#pragma once
// What the explicit-container operations need from the layers above them: the placement records
// (cameras) they put on containers as modelling and texture transforms, and the texture bitmaps of
// image values. The renderer registers the transform maker; the image value class registers the
// image access. Without a maker no transform is made (said once in the log); without image access
// no value reads as an image, so containers are left untextured.
#include <array>
#include <cstdint>
#include <optional>

#include "platform/Ref.h"

namespace vx {

class Object;

// The fields of a container transform: a trackball rotation (degrees, then the axis), the biases,
// the zoom and the texture stretch factors.
struct TransformSettings {
    std::optional<std::array<float, 4>> rotation;
    float xBias = 0, yBias = 0, zBias = 0;
    float zoom = 1;
    float stretchS = 1, stretchT = 1;
};

struct ImageAccess {
    // The image value that `value` reads as, or none.
    Ref<Object> (*readImage)(Object* value) = nullptr;
    // The bitmap of the image drawn as a 2-D texture, and as a rectangle texture.
    Object* (*bitmapForTexture)(Object& image) = nullptr;
    Object* (*bitmapForRectTexture)(Object& image) = nullptr;
    // The largest rectangle texture side, probing the graphics hardware when it is not known yet.
    double (*probeMaxRectangleTextureSize)() = nullptr;
};

class ContainerTransforms {
public:
    using TransformMaker = Ref<Object> (*)(const TransformSettings&);
    static void setTransformMaker(TransformMaker maker) noexcept;
    // A new transform with these settings; none without a maker.
    static Ref<Object> makeTransform(const TransformSettings& settings);

    static void setImageAccess(const ImageAccess& access) noexcept;
    static ImageAccess imageAccess() noexcept;
};

}  // namespace vx
