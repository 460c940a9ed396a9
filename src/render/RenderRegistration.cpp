#include "render/RenderRegistration.h"

#include <mutex>

#include "files/EngineRegistration.h"
#include "render/Camera3D.h"

namespace vx {

void registerRenderClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        registerEngineClasses();
        Camera3D::staticClass();
    });
}

}  // namespace vx
