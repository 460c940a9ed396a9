#include "geometry/TextureSizes.h"

#include <atomic>
#include <mutex>

namespace vx {

namespace {

struct Store {
    std::mutex lock;
    TextureSizes::Probe probe;
    bool probeTried = false;
    std::atomic<uint32_t> maxTexture{0};
    std::atomic<uint32_t> maxRectangle{0};
    std::atomic<bool> rectangleKnown{false};
};

Store& store() {
    static Store s;
    return s;
}

void runProbeOnce(Store& s) {
    std::lock_guard lock(s.lock);
    if (s.probeTried || s.maxTexture.load() != 0 || !s.probe) return;
    s.probeTried = true;
    if (std::optional<TextureLimits> limits = s.probe()) {
        s.maxTexture.store(limits->maxTextureSize);
        s.maxRectangle.store(limits->maxRectangleTextureSize);
        s.rectangleKnown.store(true);
    }
}

}  // namespace

void TextureSizes::setProbe(Probe probe) {
    Store& s = store();
    std::lock_guard lock(s.lock);
    s.probe = std::move(probe);
    s.probeTried = false;
}

void TextureSizes::probeIfNeeded() { runProbeOnce(store()); }

void TextureSizes::setMaxTextureSize(uint32_t size) { store().maxTexture.store(size); }

void TextureSizes::setMaxRectangleTextureSize(uint32_t size) {
    store().maxRectangle.store(size);
    store().rectangleKnown.store(true);
}

uint32_t TextureSizes::maxTextureSize() {
    Store& s = store();
    if (uint32_t m = s.maxTexture.load()) return m;
    runProbeOnce(s);
    return s.maxTexture.load();
}

uint32_t TextureSizes::maxRectangleTextureSize() {
    Store& s = store();
    if (!s.rectangleKnown.load()) runProbeOnce(s);
    return s.maxRectangle.load();
}

void TextureSizes::reset() {
    Store& s = store();
    std::lock_guard lock(s.lock);
    s.maxTexture.store(0);
    s.maxRectangle.store(0);
    s.rectangleKnown.store(false);
    s.probeTried = false;
}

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
    return width != nextAllowedSize(width, m) || height != nextAllowedSize(height, m);
}

}  // namespace vx
