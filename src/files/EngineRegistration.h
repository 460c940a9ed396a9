#pragma once

namespace vx {

// Enters every class of the engine layers in the class registry, in the order the layers build
// on one another, and the document formats (idempotent). The player, the tool and the
// descriptions start with it.
void registerEngineClasses();

}  // namespace vx
