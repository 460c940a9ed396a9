#pragma once
// What a surface asks of the operation that generated it: the point and the normal of the
// parametric surface at (u, v). Sphere and tessellation operations implement it beside their
// Operation base.
#include "platform/Ref.h"

namespace vx {

class Vector;

class SurfaceGenerator {
public:
    virtual ~SurfaceGenerator() = default;
    // pointAtU:atV: and normalAtU:atV:, each a new vector (none when the generator has none there).
    virtual Ref<Vector> pointAt(float u, float v) = 0;
    virtual Ref<Vector> normalAt(float u, float v) = 0;
};

}  // namespace vx
