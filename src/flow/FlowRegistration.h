#pragma once

namespace vx {

// Enters every class of the flow layer in the class registry (idempotent; call at start-up after
// the values layer's registration).
void registerFlowClasses();

}  // namespace vx
