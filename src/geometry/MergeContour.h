#pragma once
// Joins the contours of a container into one, end to end: each contour is turned round when its
// far end is the nearer to the points so far, and the joining point is dropped when the ends meet
// closer than the tolerance. The result holds copies of the points.
#include "core/Operation.h"

namespace vx {

class MergeContour : public Operation {
    VX_OBJECT(MergeContour)
public:
    static constexpr const char* kContours = "Contours";
    static constexpr const char* kTolerance = "Tolerance";

    Ref<Quelcom> initWithRepresentant(Quelcom* node) override;
    // status 1 without "Contours"; + 256 when it is no container; + 512 when "Tolerance" is no number.
    void updateDefinition() override;
    // 2 with the merged contour; 1 when not computable.
    uint32_t performOperation() override;
    const Class& expectedResult() const override;
};

}  // namespace vx
