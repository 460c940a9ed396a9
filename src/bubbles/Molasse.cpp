#include "bubbles/Molasse.h"

#include "platform/Class.h"

namespace vx {

VX_DEFINE_CLASS(Molasse, RoutingId, 0)

uint64_t Molasse::spendTime(uint32_t passes, uint32_t steps) {
    uint64_t counted = 0;
    for (uint32_t p = 0; p < passes; ++p) {
        // volatile: the countdown has no result, and would otherwise be removed by the optimiser.
        volatile uint32_t n = steps;
        while (n != 0) {
            n = n - 1;
            ++counted;
        }
    }
    return counted;
}

uint32_t Molasse::performOperation() {
    spendTime();
    return RoutingId::performOperation();
}

const Class* Molasse::vignetteClass() const { return Class::named("VMolasse"); }

}  // namespace vx
