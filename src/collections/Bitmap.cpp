/*
 * Holds a pixel buffer together with the layout needed to read it, and converts, copies and
 * archives it. The constructor, make() and the archive reader all put a layout through
 * validLayout() before taking it over, so row() and the pixel loops can rely on bytesPerRow times
 * height bytes being there. The named properties have their own lock; pixels and layout have none.
 * The "argb" property decides how 32-bit pixels are read, so it has to change together with the
 * byte order.
 */
#include "collections/Bitmap.h"

#include <atomic>
#include <cstdio>

#include "platform/ArchiveError.h"
#include "platform/Class.h"
#include "platform/TypedArchiver.h"
#include "platform/TypedUnarchiver.h"

namespace vx {

VX_DEFINE_CLASS(Bitmap, Object, 0)

uint64_t Bitmap::nextId() {
    // Counting starts at 1, so 0 is never given out. Relaxed order is enough, since only the
    // uniqueness of the number matters.
    static std::atomic<uint64_t> counter{0};
    return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

Bitmap::Bitmap() : id_(nextId()) {}

Bitmap::Bitmap(uint32_t width, uint32_t height, uint32_t bitsPerPixel, uint32_t bytesPerRow) : id_(nextId()) {
    if (bytesPerRow == 0) bytesPerRow = tightRowBytes(width, bitsPerPixel);
    // Callers notice a refused layout by empty(), as no error is raised.
    if (!validLayout(width, height, bitsPerPixel, bytesPerRow)) return;  // stays empty
    width_ = width;
    height_ = height;
    bitsPerPixel_ = bitsPerPixel;
    bytesPerRow_ = bytesPerRow;
    bytes_.assign(size_t(bytesPerRow) * height, 0);
}

// Written out because a mutex cannot be copied. The properties are copied in the body, under the
// other bitmap's lock, and the copy takes an id of its own.
Bitmap::Bitmap(const Bitmap& other)
    : Object(other),
      TextureImage(other),
      width_(other.width_),
      height_(other.height_),
      bitsPerPixel_(other.bitsPerPixel_),
      bytesPerRow_(other.bytesPerRow_),
      bytes_(other.bytes_),
      flipped_(other.flipped_),
      id_(nextId()) {
    std::lock_guard lock(other.propertiesLock_);
    properties_ = other.properties_;
}

bool Bitmap::validLayout(uint32_t width, uint32_t height, uint32_t bitsPerPixel, uint32_t bytesPerRow) {
    if (bitsPerPixel != 8 && bitsPerPixel != 24 && bitsPerPixel != 32) return false;
    // Tested before the row size is worked out, so that width times bytes per pixel cannot wrap.
    // Sides of zero pass.
    if (width > kMaxSide || height > kMaxSide) return false;
    return bytesPerRow >= tightRowBytes(width, bitsPerPixel) && bytesPerRow <= tightRowBytes(kMaxSide, 32) + 64;
}

Ref<Bitmap> Bitmap::make(uint32_t width, uint32_t height, uint32_t bitsPerPixel, uint32_t bytesPerRow,
                         std::vector<uint8_t> bytes) {
    if (bytesPerRow == 0) bytesPerRow = tightRowBytes(width, bitsPerPixel);
    if (!validLayout(width, height, bitsPerPixel, bytesPerRow)) return nullptr;
    // Widened before multiplying: the largest row, 131136 bytes, times 32768 rows is more than 32
    // bits can hold.
    if (bytes.size() < size_t(bytesPerRow) * height) return nullptr;
    // The vx:: is needed, as Bitmap::make would otherwise hide the function template.
    Ref<Bitmap> b = vx::make<Bitmap>();
    b->width_ = width;
    b->height_ = height;
    b->bitsPerPixel_ = bitsPerPixel;
    b->bytesPerRow_ = bytesPerRow;
    // Drops surplus bytes, so the buffer is exactly as long as the layout says.
    bytes.resize(size_t(bytesPerRow) * height);
    b->bytes_ = std::move(bytes);
    return b;
}

std::optional<double> Bitmap::property(std::string_view key) const {
    std::lock_guard lock(propertiesLock_);
    auto it = properties_.find(key);
    if (it == properties_.end()) return std::nullopt;
    return it->second;
}

void Bitmap::setProperty(std::string_view key, double value) {
    std::lock_guard lock(propertiesLock_);
    properties_.insert_or_assign(std::string(key), value);
}

void Bitmap::removeProperty(std::string_view key) {
    std::lock_guard lock(propertiesLock_);
    if (auto it = properties_.find(key); it != properties_.end()) properties_.erase(it);
}

// Leaves out untouched when the property is missing, so a caller can set a default beforehand.
bool Bitmap::floatProperty(std::string_view key, float& out) const {
    std::optional<double> v = property(key);
    if (!v) return false;
    out = static_cast<float>(*v);
    return true;
}

bool Bitmap::isARGB() const {
    if (bitsPerPixel_ != 32) return false;
    std::optional<double> v = property("argb");
    return v && *v == 1.0;
}

bool Bitmap::argbToRGBA() {
    if (bitsPerPixel_ != 32) return false;
    // Expects pixels in A, R, G, B order and does not test the mark itself. The alpha byte is
    // saved first because the shift overwrites it: 10, 20, 30, 40 becomes 20, 30, 40, 10. Starting
    // from mutableRow() for each row skips any padding.
    for (uint32_t y = 0; y < height_; ++y) {
        uint8_t* p = mutableRow(y);
        for (uint32_t x = 0; x < width_; ++x, p += 4) {
            const uint8_t a = p[0];
            p[0] = p[1];
            p[1] = p[2];
            p[2] = p[3];
            p[3] = a;
        }
    }
    removeProperty("argb");
    return true;
}

Ref<Bitmap> Bitmap::converted(uint32_t bitsPerPixel) const {
    Ref<Bitmap> out = vx::make<Bitmap>(width_, height_, bitsPerPixel);
    // An unsupported depth leaves the new bitmap empty; that is a failure only if this one has
    // pixels.
    if (out->empty() && !empty()) return nullptr;
    const bool argb = isARGB();
    const uint32_t inStep = bytesPerPixel(), outStep = out->bytesPerPixel();
    for (uint32_t y = 0; y < height_; ++y) {
        const uint8_t* s = row(y);
        uint8_t* d = out->mutableRow(y);
        for (uint32_t x = 0; x < width_; ++x, s += inStep, d += outStep) {
            // Each pixel passes through R, G, B, A. Alpha-only pixels become white with that
            // alpha, and 24-bit pixels become opaque, so reducing those to 8 bits gives 255
            // throughout.
            uint8_t rgba[4];
            switch (bitsPerPixel_) {
            case 8: rgba[0] = rgba[1] = rgba[2] = 255; rgba[3] = s[0]; break;
            case 24: rgba[0] = s[0]; rgba[1] = s[1]; rgba[2] = s[2]; rgba[3] = 255; break;
            default:
                if (argb) {
                    rgba[0] = s[1]; rgba[1] = s[2]; rgba[2] = s[3]; rgba[3] = s[0];
                } else {
                    rgba[0] = s[0]; rgba[1] = s[1]; rgba[2] = s[2]; rgba[3] = s[3];
                }
            }
            if (outStep == 1) d[0] = rgba[3];
            else for (uint32_t i = 0; i < outStep; ++i) d[i] = rgba[i];
        }
    }
    // Rows were copied in stored order, so the new bitmap is bottom-up whenever this one is.
    out->flipped_ = flipped_;
    return out;
}

void Bitmap::encodeWithCoder(TypedArchiver& coder) const {
    // initWithCoder() reads the fields in this same order. Properties and id are not written, so
    // an "argb" mark does not survive archiving.
    coder.encodeUnsigned(width_);
    coder.encodeUnsigned(height_);
    coder.encodeUnsigned(bitsPerPixel_);
    coder.encodeUnsigned(bytesPerRow_);
    coder.encodeChar(flipped_ ? 1 : 0);
    coder.encodeDataObject(bytes_);
}

void Bitmap::initWithCoder(TypedUnarchiver& coder) {
    const uint32_t w = coder.decodeUnsigned();
    const uint32_t h = coder.decodeUnsigned();
    const uint32_t bpp = coder.decodeUnsigned();
    const uint32_t bpr = coder.decodeUnsigned();
    const bool flipped = coder.decodeChar() != 0;
    std::vector<uint8_t> bytes = coder.decodeDataObject();
    // A damaged layout leaves an empty bitmap: nothing reads past the bytes that were stored.
    if (!validLayout(w, h, bpp, bpr) || bytes.size() < size_t(bpr) * h) return;
    width_ = w;
    height_ = h;
    bitsPerPixel_ = bpp;
    bytesPerRow_ = bpr;
    bytes.resize(size_t(bpr) * h);
    bytes_ = std::move(bytes);
    flipped_ = flipped;
}

Ref<Object> Bitmap::copy() const { return Ref<Object>(new Bitmap(*this)); }

std::string Bitmap::description() const {
    // Long enough for the widest numbers, which make 69 characters.
    char text[96];
    std::snprintf(text, sizeof text, "<Bitmap %ux%u %u bpp id %llu>", width_, height_, bitsPerPixel_,
                  static_cast<unsigned long long>(id_));
    return text;
}

}  // namespace vx
