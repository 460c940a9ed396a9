/*
 * Sets up the render layer once per process: the engine's classes come first, then the camera
 * class with the factory and hooks through which views create and drive cameras, then the scene
 * classes, image support and the container transform maker. All of it runs inside one call_once,
 * so a concurrent caller returns only when the whole sequence is done.
 */
#include "render/RenderRegistration.h"

#include <mutex>

#include "collections/ContainerTransforms.h"
#include "files/EngineRegistration.h"
#include "render/Camera3D.h"
#include "render/SceneRegistration.h"
#include "render/ImageSupport.h"
#include "render/VXOpenGLView.h"

namespace vx {

void registerRenderClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        registerEngineClasses();
        Camera3D::staticClass();
        // Every view's camera is a Camera3D.
        VXOpenGLView::setCameraFactory([](VXOpenGLView& view) { return Ref<Object>(Camera3D::initWithView(view)); });
        VXOpenGLView::CameraHooks hooks;
        hooks.setViewport = [](Object& camera, VXOpenGLView& view) {
            // The hook receives a plain Object, so the cast is checked and an object of another
            // class is left alone.
            if (auto* c = as<Camera3D>(&camera)) c->setViewport(view);
        };
        hooks.updateMatrices = [](Object& camera) {
            if (auto* c = as<Camera3D>(&camera)) c->updateMatrices();
        };
        hooks.useInGLView = [](Object& camera) {
            if (const auto* c = as<Camera3D>(&camera)) c->useInGLView();
        };
        VXOpenGLView::setCameraHooks(hooks);
        registerSceneClasses();
        installImageSupport();
        // The transforms the container operations place their containers with.
        ContainerTransforms::setTransformMaker(&Camera3D::containerTransform);
    });
}

}  // namespace vx
