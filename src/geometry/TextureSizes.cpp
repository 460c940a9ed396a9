/*
 * Keeps the texture size limits in the application settings and derives allowed dimensions from
 * them. A lookup that finds its limit missing tries the installed probe, then reads the setting.
 * The probe state is shared process-wide under one mutex, and a probe gets one attempt until
 * setProbe or reset rearms it.
 */
#include "geometry/TextureSizes.h"

#include <mutex>

#include "platform/ApplicationSettings.h"

namespace vx {

namespace {

struct ProbeState {
    std::mutex lock;
    TextureSizes::Probe probe;
    bool tried = false;
};

ProbeState& probeState() {
    static ProbeState s;
    return s;
}

uint32_t setting(std::string_view key) {
    std::optional<double> v = ApplicationSettings::shared().number(key);
    // The negated comparison also rejects NaN, and the upper bound keeps the cast within range; 0
    // means no usable limit.
    if (!v || !(*v > 0.0) || *v > 4294967295.0) return 0;
    return static_cast<uint32_t>(*v);
}

bool known(std::string_view key) { return ApplicationSettings::shared().number(key).has_value(); }

void runProbeOnce() {
    ProbeState& s = probeState();
    std::lock_guard lock(s.lock);
    if (s.tried || known(ApplicationSettings::kMaxTextureSize) || !s.probe) return;
    // Set before the call, so a probe that returns nothing is not retried on each lookup. The lock
    // stays held meanwhile: a probe calling setProbe or reset would deadlock.
    s.tried = true;
    if (std::optional<TextureLimits> limits = s.probe()) {
        TextureSizes::setMaxTextureSize(limits->maxTextureSize);
        TextureSizes::setMaxRectangleTextureSize(limits->maxRectangleTextureSize);
    }
}

}  // namespace

void TextureSizes::setProbe(Probe probe) {
    ProbeState& s = probeState();
    std::lock_guard lock(s.lock);
    s.probe = std::move(probe);
    s.tried = false;
}

void TextureSizes::probeIfNeeded() { runProbeOnce(); }

void TextureSizes::setMaxTextureSize(uint32_t size) {
    ApplicationSettings::shared().setNumber(ApplicationSettings::kMaxTextureSize, size);
}

void TextureSizes::setMaxRectangleTextureSize(uint32_t size) {
    ApplicationSettings::shared().setNumber(ApplicationSettings::kMaxRectangleTextureSize, size);
}

uint32_t TextureSizes::maxTextureSize() {
    if (!known(ApplicationSettings::kMaxTextureSize)) runProbeOnce();
    return setting(ApplicationSettings::kMaxTextureSize);
}

uint32_t TextureSizes::maxRectangleTextureSize() {
    if (!known(ApplicationSettings::kMaxRectangleTextureSize)) runProbeOnce();
    return setting(ApplicationSettings::kMaxRectangleTextureSize);
}

void TextureSizes::reset() {
    ProbeState& s = probeState();
    std::lock_guard lock(s.lock);
    ApplicationSettings::shared().setObject(ApplicationSettings::kMaxTextureSize, nullptr);
    ApplicationSettings::shared().setObject(ApplicationSettings::kMaxRectangleTextureSize, nullptr);
    s.tried = false;
}

// Doubles from 2 until n or 16384 is reached, capped at half the maximum: with 4096, 300 gives 512
// and 3000 gives 2048. A maximum of 0 gives 0.
uint32_t TextureSizes::nextAllowedSize(uint32_t n, uint32_t maxTextureSize) {
    const uint32_t half = maxTextureSize / 2;
    if (n > half) return half;
    uint32_t p = 2;
    while (p < n && p < 16384) p <<= 1;
    return p > half ? half : p;
}

uint32_t TextureSizes::nextAllowedSize(uint32_t n) { return nextAllowedSize(n, maxTextureSize()); }

bool TextureSizes::needsRectangleTexture(uint32_t width, uint32_t height) {
    const uint32_t m = maxTextureSize();
    // With a maximum of 4096, 512 x 512 gives false; 640 x 480 gives true, as 640 would become
    // 1024.
    return width != nextAllowedSize(width, m) || height != nextAllowedSize(height, m);
}

}  // namespace vx
