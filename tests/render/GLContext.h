#pragma once
// The fixture of pixel tests: a surfaceless EGL compatibility context of the process's share
// group, current on the constructing thread, drawing into a framebuffer object of the given size
// with the viewport set to all of it. Read pixels back, check for GL errors, save a PNG to look
// at.
//
// The rasteriser is pinned to two threads before the first context is made, so that results do
// not depend on the machine's core count.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "render/EglContext.h"
#include "render/Framebuffer.h"

namespace vx::test {

using RGBA = std::array<int, 4>;

class GLContext {
public:
    GLContext(int width, int height);
    ~GLContext();
    GLContext(const GLContext&) = delete;
    GLContext& operator=(const GLContext&) = delete;

    int width() const { return framebuffer_.width(); }
    int height() const { return framebuffer_.height(); }
    EglContext& context() { return *context_; }
    Framebuffer& framebuffer() { return framebuffer_; }

    // Makes this context current on the calling thread again (after another one was).
    void makeCurrent();
    // Releases it from the calling thread (so that another thread can make it current).
    void doneCurrent();

    // Finishes drawing and reads the pixel at (x, y), y counted from the bottom row.
    RGBA pixel(int x, int y);
    // The whole buffer, bottom row first, 4 bytes per pixel.
    std::vector<uint8_t> pixels();
    // Every pending GL error code (empty when none), draining the driver's flag.
    static std::vector<uint32_t> errors();
    // Writes the buffer as a PNG, top row first; false on failure.
    bool savePNG(const std::string& path);

private:
    std::unique_ptr<EglContext> context_;
    Framebuffer framebuffer_;
};

// Whether each channel of `got` is within `tolerance` of `want`.
bool near(const RGBA& got, const RGBA& want, int tolerance);
std::string describe(const RGBA& colour);

}  // namespace vx::test
