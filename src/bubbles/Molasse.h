#pragma once
// A routing identity whose computation is slow on purpose: it first spends a fixed amount of
// processor time (10000 passes of a 2000-step countdown) on the update thread.
#include <cstdint>

#include "bubbles/RoutingId.h"

namespace vx {

class Molasse : public RoutingId {
    VX_OBJECT(Molasse)
public:
    static constexpr uint32_t kPasses = 10000;
    static constexpr uint32_t kSteps = 2000;

    uint32_t performOperation() override;
    // The class named "VMolasse" (none in the player).
    const Class* vignetteClass() const override;

    // The countdown alone; answers the steps counted (so that the work cannot be optimised away).
    static uint64_t spendTime(uint32_t passes = kPasses, uint32_t steps = kSteps);
};

}  // namespace vx
