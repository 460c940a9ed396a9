#pragma once
// Points at "Alimentation" again each time the stamp of "Trigger" changes, whatever the feed does.
#include <cstdint>

#include "core/Operation.h"

namespace vx {

class Propagate : public Operation {
    VX_OBJECT(Propagate)
public:
    Ref<Quelcom> initWithRepresentant(Quelcom* node) override;
    // status 1: "Alimentation" or "Trigger" missing.
    void updateDefinition() override;
    // 0 when the trigger's stamp is the one last seen, else 2. With debug bit 2 the two stamps are
    // written to standard output.
    uint32_t performOperation() override;

    // The stamp of the trigger last seen (0 after loading).
    double currentDoB() const noexcept { return currentDoB_; }

private:
    double currentDoB_ = 0.0;
};

}  // namespace vx
