#pragma once
// Puts the render layer's texture and image services in place for the layers below: the texture
// table behind every view's submitTexture, the image class's texture metrics in every context,
// Qt's image codec, and the probe of the library's texture limits. The player and the tool call it
// at start; calling it again puts them back (after a test installed others).
namespace vx {

void installImageSupport();

}  // namespace vx
