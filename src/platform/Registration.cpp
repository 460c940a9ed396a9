#include "platform/Registration.h"

namespace vx {

// Placeholder so that programs link; the classes of this layer are entered here as they are written.
void registerPlatformClasses() {}

}  // namespace vx
