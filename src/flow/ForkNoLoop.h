#pragma once
// The holding rule of Fork without loop support: a copy of "Alimentation" (else "Origin"), held
// while "Trigger" is 0, reset from "Origin" while it is negative.
#include <cstdint>

#include "core/Operation.h"

namespace vx {

class ForkNoLoop : public Operation {
    VX_OBJECT(ForkNoLoop)
public:
    // Keys "Alimentation", "Origin", "Trigger"; the node is marked alwaysUpdate.
    Ref<Quelcom> initWithRepresentant(Quelcom* node) override;
    // status 1: no "Alimentation"; 1024 added: a "Trigger" that is not a parameter.
    void updateDefinition() override;
    // 0 holding or when the held value has the source's stamp, else 2 with a new copy (also when
    // there is no source at all).
    uint32_t performOperation() override;

    // Part of the family's fields; this operation does not use it.
    double currentDoB() const noexcept { return currentDoB_; }

private:
    double currentDoB_ = 0.0;
};

}  // namespace vx
