#pragma once

namespace vx {

// Enters the network classes (broadcasts) and their queries in the class registry.
void registerNetworkClasses();

}  // namespace vx
