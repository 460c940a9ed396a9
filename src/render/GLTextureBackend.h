#pragma once
// The texture table's library calls on the calling thread's current OpenGL context.
#include "render/TextureBackend.h"

namespace vx {

class GLTextureBackend : public TextureBackend {
public:
    uint32_t generate() override;
    // Linear filters; rectangle textures clamp to the edge. The unpack state and the target's
    // binding are restored afterwards.
    void upload(uint32_t name, const TextureUpload& upload) override;
    void destroy(uint32_t name) override;
};

}  // namespace vx
