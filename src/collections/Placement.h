#pragma once
// What the layers below the renderer need of a camera record: containers keep one as their
// transform and one as their texture transform (as plain objects) and push them around their
// members; dragged points convert between window and object coordinates with a view's camera.
// The renderer's Camera3D implements it.
#include <cstdint>

#include "platform/Ref.h"

namespace vx {

class Vector;

class Placement {
public:
    // Container transform on the current context: model-view mode, push, then scale by the zoom,
    // the trackball rotation and the bias as a translation. The caller pops.
    virtual void pushTransform() const = 0;
    // Texture transform: loads the texture matrix (nothing pushed), then back to model-view mode.
    virtual void pushTexTransform() const = 0;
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
