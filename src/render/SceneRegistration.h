#pragma once
// Registers the scene classes (the scene node, its operation) and their queries. Programs that
// run documents with scenes call it once at start-up, after the engine's classes.
namespace vx {

void registerSceneClasses();

}  // namespace vx
