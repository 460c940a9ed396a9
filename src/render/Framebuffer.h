#pragma once
// A framebuffer object: 8-bit RGBA colour and 16-bit depth, of a size in device pixels. Views and
// offscreen work draw into one; its colour buffer stands for the view's front buffer. Every call
// needs the context it was made in (or one sharing with it) current on the calling thread.
#include <cstdint>
#include <vector>

namespace vx {

class Framebuffer {
public:
    Framebuffer() = default;
    ~Framebuffer();
    Framebuffer(const Framebuffer&) = delete;
    Framebuffer& operator=(const Framebuffer&) = delete;

    // Makes (or remakes at a new size) the buffers and binds them for drawing. Sizes below 1
    // are taken as 1. False when the driver reports the framebuffer incomplete.
    bool resize(int width, int height);
    // Binds it as the read and draw framebuffer.
    void bind() const;
    // Frees the GL objects; the context they were made in must be current.
    void release();

    int width() const noexcept { return width_; }
    int height() const noexcept { return height_; }
    bool valid() const noexcept { return fbo_ != 0; }

    // The colour buffer as RGBA bytes, bottom row first, rows width × 4 bytes apart.
    std::vector<uint8_t> readRGBA() const;

private:
    uint32_t fbo_ = 0;
    uint32_t colour_ = 0;
    uint32_t depth_ = 0;
    int width_ = 0;
    int height_ = 0;
};

}  // namespace vx
