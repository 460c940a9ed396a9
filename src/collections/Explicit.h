#pragma once
// The operation of a container whose members are edited directly: it only places the container,
// giving it a transform turned by the "Rot0".."Rot3" attributes (angle in degrees, then the axis)
// of its "Attributes" dictionary. status 256: "Attributes" is not a dictionary value.
//
// While the container is marked for a forced update its members count as operands, so that the
// pass brings them up to date before the container.
#include "core/Operation.h"

namespace vx {

class Explicit : public Operation {
    VX_OBJECT(Explicit)
public:
    Explicit();
    Ref<Quelcom> initWithRepresentant(Quelcom* node) override;
    void updateDefinition() override;
    // Logs "Explicit performOperation was here" at every computation; 2, or 1 when irregular.
    uint32_t performOperation() override;
    const Class& expectedResult() const override;
    const std::vector<Quelcom*>& operands() override;

private:
    std::vector<Quelcom*> withMembers_;
};

}  // namespace vx
