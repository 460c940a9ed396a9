#pragma once
// Reading, writing and scaling pictures. The engine has no image library of its own: the render
// layer registers one (Qt's image classes), and code here asks it through this interface.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "collections/Bitmap.h"

namespace vx {

class ImageCodec {
public:
    virtual ~ImageCodec() = default;

    // A 32-bit RGBA bitmap (24-bit when the picture has no alpha) of an image file's bytes;
    // none when they are not a picture the codec reads.
    virtual Ref<Bitmap> decode(std::span<const uint8_t> bytes) const = 0;
    virtual Ref<Bitmap> readFile(const std::string& path) const = 0;
    // PNG bytes of the bitmap; empty on failure.
    virtual std::vector<uint8_t> encodePNG(const Bitmap& bitmap) const = 0;
    // The bitmap smoothly scaled to width x height, of the same depth ("argb" pixels stay so).
    virtual Ref<Bitmap> scaled(const Bitmap& bitmap, uint32_t width, uint32_t height) const = 0;

    // The registered codec, or none. The codec lives for the rest of the process.
    static const ImageCodec* shared();
    static void setShared(const ImageCodec* codec);
};

}  // namespace vx
