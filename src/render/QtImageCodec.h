#pragma once
// The image codec of the process on Qt's image classes: files and bytes decoded into bitmaps of
// R, G, B(, A) bytes, PNG encoding and smooth scaling.
#include "geometry/ImageCodec.h"

class QImage;

namespace vx {

class QtImageCodec : public ImageCodec {
public:
    Ref<Bitmap> decode(std::span<const uint8_t> bytes) const override;
    Ref<Bitmap> readFile(const std::string& path) const override;
    std::vector<uint8_t> encodePNG(const Bitmap& bitmap) const override;
    Ref<Bitmap> scaled(const Bitmap& bitmap, uint32_t width, uint32_t height) const override;

    // A bitmap of the image's pixels (RGBA when it has alpha, else RGB); none for a null image.
    static Ref<Bitmap> bitmapFromImage(const QImage& image);
    // A deep copy of the bitmap's pixels as an image ("argb" pixels read as such).
    static QImage imageFromBitmap(const Bitmap& bitmap);
};

}  // namespace vx
