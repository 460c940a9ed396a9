#pragma once
// The point at "Width" to the left of the segment "Reference" -> "Axis", across the point at the
// fraction "Transept" along it (both 0.5 when absent). Flavor 0 takes the width as a distance,
// any other flavor as a fraction of the segment's length. Extension 0 (and 2) take the mirror
// point on the right, extension 1 the result's. status 1 without reference or axis; +256 / 512 /
// 1024 / 2048 an operand of the wrong class. Class version 1; an archive of version 0 gives
// flavor 0.
#include "core/Operation.h"

namespace vx {

class DocumentHooks;
class Vector;
class Parameter;

class Cross : public Operation {
    VX_OBJECT(Cross)
public:
    Ref<Quelcom> initWithRepresentant(Quelcom* node) override;
    void updateDefinition() override;
    uint32_t performOperation() override;
    const Class& expectedResult() const override;
    uint32_t maxExtensionCount() const override { return 4; }
    // A cross computes alone: it belongs to no document of its own.
    DocumentHooks* document() const noexcept { return nullptr; }

    Vector* reference() const noexcept { return reference_; }
    Vector* axis() const noexcept { return axis_; }
    Parameter* transeptModif() const noexcept { return transeptModif_; }
    Parameter* widthModif() const noexcept { return widthModif_; }

    void initWithCoder(TypedUnarchiver& coder) override;

private:
    Vector* reference_ = nullptr;
    Vector* axis_ = nullptr;
    Parameter* transeptModif_ = nullptr;
    Parameter* widthModif_ = nullptr;
};

}  // namespace vx
