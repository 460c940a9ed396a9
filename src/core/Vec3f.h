#pragma once
// A point of the bounding-sphere arithmetic, in float32 as vectors compute.
namespace vx {

struct Vec3f {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    friend bool operator==(const Vec3f&, const Vec3f&) = default;
};

}  // namespace vx
