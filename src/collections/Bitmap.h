#pragma once
// A bitmap image record: pixel width and height, bits per pixel (8, 24 or 32), bytes per row and
// the pixel bytes, plus named properties ("argb", "stretchS", "stretchT", "REALWIDTH",
// "REALHEIGHT"), a flipped flag (rows stored bottom-up) and a unique id.
//
// Pixels are bytes in memory order: 32-bit pixels are R, G, B, A, unless the bitmap carries
// "argb" = 1, when they are A, R, G, B (movie frames). 24-bit pixels are R, G, B; 8-bit pixels are
// one alpha (or grey) byte. Rows are bytesPerRow apart, top row first unless flipped.
//
// The id is never reused in the life of the process, so tables that remember bitmaps (the
// texture table) can tell a new bitmap from a freed one allocated at the same address.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "collections/TextureImage.h"
#include "platform/Object.h"

namespace vx {

class Bitmap : public Object, public TextureImage {
    VX_OBJECT(Bitmap)
public:
    // Largest side accepted, in pixels: larger pictures are refused rather than allocated.
    static constexpr uint32_t kMaxSide = 32768;

    // An empty (0 x 0) bitmap.
    Bitmap();
    // Zero-filled pixels; bytesPerRow 0 means rows tightly packed. Use make() for outside input.
    Bitmap(uint32_t width, uint32_t height, uint32_t bitsPerPixel, uint32_t bytesPerRow = 0);
    Bitmap(const Bitmap& other);

    // A bitmap with these pixels, or none when the layout is not one of ours or the bytes are too
    // few for it (bytesPerRow 0: tightly packed).
    static Ref<Bitmap> make(uint32_t width, uint32_t height, uint32_t bitsPerPixel, uint32_t bytesPerRow,
                            std::vector<uint8_t> bytes);
    static bool validLayout(uint32_t width, uint32_t height, uint32_t bitsPerPixel, uint32_t bytesPerRow);
    static uint32_t tightRowBytes(uint32_t width, uint32_t bitsPerPixel) { return width * (bitsPerPixel / 8); }

    uint32_t pixelsWide() const override { return width_; }
    uint32_t pixelsHigh() const override { return height_; }
    uint32_t bitsPerPixel() const noexcept { return bitsPerPixel_; }
    uint32_t bytesPerPixel() const noexcept { return bitsPerPixel_ / 8; }
    uint32_t bytesPerRow() const noexcept { return bytesPerRow_; }
    bool hasAlpha() const noexcept { return bitsPerPixel_ == 32 || bitsPerPixel_ == 8; }
    // Our bitmaps are always meshed (one plane of interleaved samples).
    bool isPlanar() const noexcept { return false; }
    bool empty() const noexcept { return width_ == 0 || height_ == 0; }

    std::span<const uint8_t> bytes() const noexcept { return bytes_; }
    std::span<uint8_t> mutableBytes() noexcept { return bytes_; }
    const uint8_t* row(uint32_t y) const noexcept { return bytes_.data() + size_t(y) * bytesPerRow_; }
    uint8_t* mutableRow(uint32_t y) noexcept { return bytes_.data() + size_t(y) * bytesPerRow_; }

    uint64_t uniqueId() const noexcept { return id_; }
    bool isFlipped() const noexcept { return flipped_; }
    void setFlipped(bool flipped) noexcept { flipped_ = flipped; }

    // Named properties; safe to read while another thread sets them.
    std::optional<double> property(std::string_view key) const;
    void setProperty(std::string_view key, double value);
    void removeProperty(std::string_view key);
    bool floatProperty(std::string_view key, float& out) const override;
    // "argb" = 1 on a 32-bit bitmap: pixels stored A, R, G, B. The mark on a bitmap of another
    // depth is ignored (its pixels are not 4 bytes).
    bool isARGB() const;

    // Moves every pixel's bytes (A, R, G, B) to (R, G, B, A) in place and removes the "argb" mark.
    // Only 32-bit bitmaps are converted; answers whether this one was.
    bool argbToRGBA();

    // The same pixels in a new bitmap of the given bits per pixel (8: alpha, 24: RGB, 32: RGBA),
    // tightly packed; "argb" pixels are read as such. Properties are not copied.
    Ref<Bitmap> converted(uint32_t bitsPerPixel) const;

    // Raw layout: I width, I height, I bits per pixel, I bytes per row, c flipped, the bytes.
    void encodeWithCoder(TypedArchiver& coder) const override;
    void initWithCoder(TypedUnarchiver& coder) override;
    // Same layout, same pixels, same properties, a new id.
    Ref<Object> copy() const override;
    std::string description() const override;

private:
    static uint64_t nextId();

    uint32_t width_ = 0;
    uint32_t height_ = 0;
    uint32_t bitsPerPixel_ = 32;
    uint32_t bytesPerRow_ = 0;
    std::vector<uint8_t> bytes_;
    bool flipped_ = false;
    uint64_t id_;
    mutable std::mutex propertiesLock_;
    std::map<std::string, double, std::less<>> properties_;
};

}  // namespace vx
