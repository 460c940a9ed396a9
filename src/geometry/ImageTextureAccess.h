#pragma once

namespace vx {

// Gives the container operations the image values' texture bitmaps and the probe of the
// rectangle-texture limit (ContainerTransforms::setImageAccess).
void installImageTextureAccess();

}  // namespace vx
