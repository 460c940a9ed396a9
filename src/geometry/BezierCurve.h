#pragma once
// A smooth polyline through a table of anchor points: consecutive anchors are joined by cubic
// Bezier segments sampled at 16 points. Each row holds an anchor and, optionally, its handle (the
// outgoing control point; the incoming one is its mirror through the anchor). A row may hold a
// container of anchors instead, with a container of as many handles or without handles (its points
// then join the curve as they are).
#include <array>
#include <cstdint>
#include <vector>

#include "collections/Barycenter.h"

namespace vx {

class Vector;

class BezierCurve : public Barycenter {
    VX_OBJECT(BezierCurve)
public:
    static constexpr int kSamples = 16;
    // The cubic Bernstein weights at t = j / 15: row j holds the four weights of the control points.
    static const std::array<std::array<float, 4>, kSamples>& basis();

    void initClass() override;
    // 2 with the contour rebuilt; 1 when not defined (the contour untouched) or with fewer than two
    // rows (an empty contour).
    uint32_t performOperation() override;
    const Class& expectedResult() const override;

    // The curve of degree n - 1 through the n control points at `accuracy` evenly spaced parameters.
    static std::vector<Ref<Vector>> evaluateWithControlPoints(const std::vector<Vector*>& points, uint32_t accuracy);

    // The table's archive, the couples once more (they replace the first on reading), the flavor.
    void encodeWithCoder(TypedArchiver& coder) const override;
    void initWithCoder(TypedUnarchiver& coder) override;
};

}  // namespace vx
