/*
 * Registers the scene node class, its operation class and then the scene queries, once even under
 * concurrent calls.
 */
#include "render/SceneRegistration.h"

#include <mutex>

#include "render/Scenic.h"
#include "render/VXScene.h"

namespace vx {

void registerSceneClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        VXScene::staticClass();
        Scenic::staticClass();
        VXScene::registerQueries();
    });
}

}  // namespace vx
