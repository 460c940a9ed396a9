#pragma once

namespace vx {

// Registers the render layer's classes, then the system layer's (Glyph). Once per process.
void registerSystemClasses();

}  // namespace vx
