#pragma once
// A contour with the vertices of "Source" (a contour, mandatory) in reverse order.
#include "core/MinuteOperation.h"

namespace vx {

class Reverse : public MinuteOperation {
    VX_OBJECT(Reverse)
public:
    Reverse();
    std::vector<std::string> opKeys() const override { return {"Source"}; }
    std::vector<const Class*> opClasses() const override;
    // Half way along the top edge of its vignette ("0.5N").
    std::vector<std::pair<float, float>> opLocations() const override { return {{0.5f, 1.0f}}; }
    uint32_t performOperation() override;
    const Class& expectedResult() const override;
};

}  // namespace vx
