#pragma once
// A path points are looked up on: by curve parameter, by arc length, by abscissa. The contour of
// the geometry layer is the one track; Follow reaches it through this interface from below.
#include "platform/Ref.h"

namespace vx {

class Vector;

class Track {
public:
    // A new point, carrying its curve parameter as the property "t", or none.
    virtual Ref<Vector> pointInContourWithT(float t) const = 0;
    virtual Ref<Vector> pointInContourWithM(float m) const = 0;
    virtual Ref<Vector> pointInContourWithX(float x) const = 0;

protected:
    ~Track() = default;
};

}  // namespace vx
