#pragma once
// The operation of a container holding copies of the members of a "Reference" container, made
// again when "Trigger" is positive or the container is forced. Its "Attributes" dictionary places
// the container (rotations in radians, offsets, zoom) and textures it (an image, its zoom,
// rotation and offsets). status +256 "Attributes" not a dictionary value, +512 "Trigger" not a
// parameter, +1024 "Reference" not a container.
#include "core/Operation.h"

namespace vx {

class Container;
class Data;
class ExplicitContainer;

class CopExplicit : public Operation {
    VX_OBJECT(CopExplicit)
public:
    static constexpr double kDegreesPerRadian = 57.29577951308232;

    Ref<Quelcom> initWithRepresentant(Quelcom* node) override;
    void updateDefinition() override;
    // 2 after placing and copying, 0 when the copies are kept, 1 when irregular.
    uint32_t performOperation() override;
    const Class& expectedResult() const override;
    // Every attribute with its default (none for the rotations and images).
    Ref<Dictionary> templateDictionary() const override;

private:
    void place(ExplicitContainer& container, Data& attributes);
};

}  // namespace vx
