#pragma once

namespace vx {

// Enters the clock classes ("Timer", "Sequencer") in the class registry and registers their
// named queries ("queryELAPSED:", "queryINDEX:", "queryLEFT:"). Idempotent; call at start-up after
// the collections layer's registration.
void registerClockClasses();

}  // namespace vx
