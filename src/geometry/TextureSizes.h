#pragma once
// The largest texture sizes of the graphics library (the application settings "Max texture size"
// and "Max rectangle texture size") and the allowed texture sides that follow from them.
// Process-wide; read from any thread.
//
// The sizes are reported by the first view that initialises its context, or found once by a
// probe that the render layer registers (a context of its own, made current and released on the
// calling thread, so that a caller's current context is kept). A failed probe is remembered: it
// is not run again on every call.
#include <cstdint>
#include <functional>
#include <optional>

namespace vx {

struct TextureLimits {
    uint32_t maxTextureSize = 0;
    // 0 when rectangle textures are not supported.
    uint32_t maxRectangleTextureSize = 0;
};

class TextureSizes {
public:
    using Probe = std::function<std::optional<TextureLimits>()>;

    // Registered by the render layer; none removes it.
    static void setProbe(Probe probe);
    // Runs the probe now if no size is known and none was tried (at start-up, on the main thread).
    static void probeIfNeeded();

    static void setMaxTextureSize(uint32_t size);
    static void setMaxRectangleTextureSize(uint32_t size);
    // The known sizes; the probe runs once when none is known. 0 when nothing is known.
    static uint32_t maxTextureSize();
    static uint32_t maxRectangleTextureSize();
    // Removes the two settings and forgets the probe's failure (tests).
    static void reset();

    // Powers of two from 2 up to half the largest texture size: the side a texture of side n is
    // given. 0 when no size is known.
    static uint32_t nextAllowedSize(uint32_t n);
    // The same rule with a given largest size.
    static uint32_t nextAllowedSize(uint32_t n, uint32_t maxTextureSize);
    // A bitmap whose sides are not allowed sizes of themselves needs a rectangle texture.
    static bool needsRectangleTexture(uint32_t width, uint32_t height);
};

}  // namespace vx
