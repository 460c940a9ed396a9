#pragma once
// What a container needs of the cameras it keeps as its modelling and texture transforms: the
// matrices to apply around its members and while its texture is bound. The camera class
// implements it next to its Object base; the container holds its transforms as Objects and asks
// them for this interface when it draws.
#include <array>

namespace vx {

class DrawingTransform {
public:
    virtual ~DrawingTransform() = default;

    // Column-major 4 × 4 matrices, as OpenGL reads them.
    // Multiplied onto the model-view matrix around the members.
    virtual std::array<double, 16> containerMatrix() const = 0;
    // Loaded as the texture matrix while the container's texture is bound.
    virtual std::array<double, 16> textureMatrix() const = 0;
};

}  // namespace vx
