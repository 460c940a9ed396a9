#pragma once
// What a surface asks of the operation that generated it: the point and the normal of the
// parametric surface at (u, v). Sphere and tessellation operations implement it beside their
// Operation base.
#include "platform/Ref.h"
#include "values/Vector.h"

namespace vx {

class SurfaceGenerator {
public:
    virtual ~SurfaceGenerator() = default;
    // pointAtU:atV: and normalAtU:atV:, each a new vector (none when the generator has none there).
    virtual Ref<Vector> pointAt(float u, float v) = 0;
    virtual Ref<Vector> normalAt(float u, float v) = 0;
    // Another reference to a normal that a corner shares with a neighbour's corner (a generator
    // that hands one normal to all its corners may keep references to it at hand).
    virtual Ref<Vector> shareNormal(Vector* normal) { return Ref<Vector>(normal); }
};

}  // namespace vx
