#pragma once
// What the texture table asks of the graphics library: names, uploads and deletions. The OpenGL
// implementation (GLTextureBackend) runs on the caller's current context; tests of the table's
// bookkeeping use a recording one.
#include <cstdint>

namespace vx {

struct TextureUpload {
    uint32_t target = 0;          // GL_TEXTURE_2D or GL_TEXTURE_RECTANGLE
    int32_t internalFormat = 0;   // GL_ALPHA, GL_RGB or GL_RGBA
    uint32_t format = 0;          // GL_ALPHA, GL_RGB, GL_RGBA or GL_BGRA
    uint32_t type = 0;            // GL_UNSIGNED_BYTE or GL_UNSIGNED_INT_8_8_8_8(_REV)
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t rowLength = 0;       // pixels between row starts (0: width)
    uint32_t alignment = 1;       // unpack alignment of each row
    bool replace = false;         // overwrite the pixels of the existing level 0
    const uint8_t* pixels = nullptr;
};

class TextureBackend {
public:
    virtual ~TextureBackend() = default;
    // A new texture name; 0 when the library gives none.
    virtual uint32_t generate() = 0;
    virtual void upload(uint32_t name, const TextureUpload& upload) = 0;
    virtual void destroy(uint32_t name) = 0;
};

}  // namespace vx
