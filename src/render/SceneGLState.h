#pragma once
// The OpenGL state a scene's properties set in the context it draws into: line and polygon
// smoothing, fog, the light model and the eight lights. Called with the context current, before
// the frame is drawn; what it does not set stays in the context (a fog not given is kept, the
// lights keep their state while lighting is off).
//
// Light positions and spot directions are taken through the model-view matrix in force when they
// are set, as OpenGL does.
namespace vx {

struct SceneState;

void applySceneGLState(const SceneState& state);

}  // namespace vx
