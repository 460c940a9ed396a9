#pragma once
// The geometry a scene takes from its frame contour, worked out on the CPU: the orthonormal frame
// (u along the first edge, w across it in the contour's plane), the extents of the contour in that
// frame, its centre and normal, the view size given a pixel width, the outline shown in other
// scenes, and the eye and viewing volume of a perspective camera. All in float32, as the vectors of
// a document compute.
#include <array>
#include <optional>
#include <span>
#include <vector>

#include "core/Vec3f.h"

namespace vx {

struct SceneFrame {
    Vec3f u;       // unit, along the first orientation edge
    Vec3f w;       // unit, in the plane, orthogonal to u
    Vec3f centre;  // of the rectangle spanned by the extents
    Vec3f normal;  // u x w, not normalised again
    float width = 0.0f;   // extent along u
    float height = 0.0f;  // extent along w
    // The four corners: top left, top right, bottom left, bottom right (a triangle strip).
    std::array<Vec3f, 4> corners() const;
};

// The frame of a contour's vertices; `landscape` starts the orientation vertices at 1 instead of 0.
// None when the contour has too few vertices or its orientation edges are degenerate (the first of
// zero length, or the second vertex on the first edge's line).
std::optional<SceneFrame> sceneFrameFrom(std::span<const Vec3f> vertices, bool landscape);

// The view size for a pixel width `scale`: (round(scale), round(scale x height / width)). Kept in
// double so that a size check can refuse a huge or non-finite result before it becomes an int.
struct SceneViewSize {
    double width = 0.0;
    double height = 0.0;
    // Whether both sides are positive, finite and within the library's largest viewport.
    bool fits(int maxWidth, int maxHeight) const noexcept;
};
SceneViewSize sceneViewSize(float scale, const SceneFrame& frame);

// The look-at of a camera: eye, centre and up direction.
struct SceneEye {
    Vec3f eye;
    Vec3f centre;
    Vec3f up;
    float distance = 0.0f;  // eye to centre: a perspective camera's near plane
};

// Perspective when the angle's tangent is positive (an angle stored as float32 just above pi/2
// has a negative tangent and keeps the camera orthographic).
bool isPerspectiveAngle(float angle) noexcept;
// The eye at distance d = (height / 2) / tan(angle / 2) from the centre along the normal (its
// other side when mirrored), looking at the centre, w up.
SceneEye perspectiveEye(const SceneFrame& frame, float angle, bool mirror);
// The orthographic look-at: from the centre towards centre - normal (+ normal when mirrored).
SceneEye orthographicEye(const SceneFrame& frame, bool mirror);
// The outline of a perspective scene: the four corners, the far corners at `farFactor` times their
// distance from the eye (third, fourth, first, second), then the eye: nine points.
std::vector<Vec3f> perspectiveOutline(const SceneFrame& frame, const Vec3f& eye, float farFactor);

}  // namespace vx
