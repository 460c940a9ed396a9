#pragma once
// What the layers below the renderer need of a view's camera record: dragged points convert
// between window and object coordinates with it. The renderer's Camera3D implements it (and
// DrawingTransform, what containers need of their transforms).
#include <cstdint>

#include "platform/Ref.h"

namespace vx {

class Vector;

class Placement {
public:
    // Window coordinates of an object point under the record's matrices and viewport, and back;
    // none when the matrices are singular for the point.
    virtual Ref<Vector> project(const Vector* point) const = 0;
    virtual Ref<Vector> unproject(const Vector* point) const = 0;
    // x, y, width, height in pixels.
    virtual int32_t viewport(int index) const = 0;

protected:
    ~Placement() = default;
};

}  // namespace vx
