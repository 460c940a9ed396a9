/*
 * Runs registration through call_once, so concurrent callers return only after the first has
 * finished it.
 */
#include "system/SystemRegistration.h"

#include <mutex>

#include "render/RenderRegistration.h"
#include "system/Glyph.h"

namespace vx {

void registerSystemClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        registerRenderClasses();
        Glyph::staticClass();
    });
}

}  // namespace vx
