#pragma once
// A base for operations defined by lists: the keys, the class each operand must have, and
// diagram positions. Its definition sums the status of missing and mistyped operands.
#include <cstdint>
#include <string>
#include <vector>

#include "core/Operation.h"

namespace vx {

class MinuteOperation : public Operation {
    VX_OBJECT(MinuteOperation)
public:
    // Empty in the base; subclasses give theirs.
    virtual std::vector<std::string> opKeys() const { return {}; }
    virtual std::vector<const Class*> opClasses() const { return {}; }
    virtual std::vector<std::pair<float, float>> opLocations() const { return {}; }

    // The base, then initOperandsWithKeys with opKeys.
    Ref<Quelcom> initWithRepresentant(Quelcom* node) override;
    // status := 0; per key i (bit b = 1 << i, 0 from 32 on): missing adds 1 when mandatory and b;
    // present of another class than opClasses[i] adds b << 8. defined := status = 0.
    void updateDefinition() override;
    // The base answer, else the class named "MinuteVignette" (none here).
    const Class* vignetteClass() const override;

    int32_t mandatory() const noexcept { return mandatory_; }
    void setMandatory(int32_t m) noexcept { mandatory_ = m; }

private:
    int32_t mandatory_ = 0;
};

}  // namespace vx
