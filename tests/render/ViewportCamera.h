#pragma once
// The projection of the drawing tests' views: a default camera over the current viewport (zoom
// 1, world origin at the centre, one world unit half the view's height).
#include <GL/gl.h>

#include "platform/Ref.h"
#include "render/Camera3D.h"

namespace vxtest {

inline void useCameraOfViewport() {
    auto camera = vx::make<vx::Camera3D>();
    camera->setViewportFromCurrentContext();
    camera->updateMatrices();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    camera->useInGLView();
}

}  // namespace vxtest
