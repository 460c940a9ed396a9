#pragma once
// A triangle fan of up to 100 points with one normal per triangle, drawn lit. No operation makes
// one; documents may hold them. The points are shared; each normal is fixed when its point is
// added and does not follow later moves of the points.
#include <array>
#include <cstdint>

#include "core/Quelcom.h"

namespace vx {

class Vector;

class Fan : public Quelcom {
    VX_OBJECT(Fan)
public:
    static constexpr int32_t kMaxPoints = 100;

    Vector* vertexN(int32_t i) const noexcept { return i >= 0 && i < numv_ ? vertex_[size_t(i)].get() : nullptr; }
    // Normal of triangle t (points 0, t + 1, t + 2).
    Vector* normalN(int32_t t) const noexcept { return t >= 0 && t < numv_ - 2 ? normal_[size_t(t)].get() : nullptr; }
    int32_t numv() const noexcept { return numv_; }
    // The first triangle: three points, its normal, the bounding sphere grown by each.
    void setVertexFirstSecondThird(Vector* a, Vector* b, Vector* c);
    // One more triangle; refused (logged) past 100 points or before the first three.
    void addExtraVertex(Vector* p);
    // (a - b) x (a - c) normalised, for the last three of the first n points.
    Ref<Vector> normalTo(int32_t n) const;

    // Under two picking names 0, lit: a triangle fan, each triangle's normal before its last point.
    void draw() override;
    Quelcom* exploreStack(std::span<const uint32_t> names, uint32_t depth) override { return this; }
    uint32_t pickingPriority() const override { return 3; }

private:
    std::array<Ref<Vector>, kMaxPoints> vertex_;
    std::array<Ref<Vector>, kMaxPoints> normal_;
    int32_t numv_ = 0;
};

}  // namespace vx
