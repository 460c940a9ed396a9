/*
 * Converts between the engine's bitmaps and Qt images, and builds decoding, PNG encoding and
 * scaling on those two conversions. Loaded bytes or files become a QImage and go through
 * bitmapFromImage, while encoding and scaling start from imageFromBitmap. Failure is reported by
 * value: a null bitmap, or an empty byte vector from the encoder.
 */
#include "render/QtImageCodec.h"

#include <QBuffer>
#include <QImage>
#include <cstring>

namespace vx {

Ref<Bitmap> QtImageCodec::bitmapFromImage(const QImage& image) {
    if (image.isNull()) return nullptr;
    const bool alpha = image.hasAlphaChannel();
    // One of two byte-ordered formats is forced, so that palette, 16-bit or BGR sources all end up
    // as R, G, B(, A) bytes.
    const QImage converted = image.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    const auto w = static_cast<uint32_t>(converted.width()), h = static_cast<uint32_t>(converted.height());
    const auto bytesPerRow = static_cast<uint32_t>(converted.bytesPerLine());
    // The image's stride is kept, row padding included: Qt aligns the rows it allocates to 4
    // bytes, so 3 RGB pixels take 9 bytes in a row of 12.
    std::vector<uint8_t> bytes(size_t(bytesPerRow) * h);
    for (uint32_t y = 0; y < h; ++y)
        std::memcpy(bytes.data() + size_t(y) * bytesPerRow, converted.constScanLine(static_cast<int>(y)), bytesPerRow);
    return Bitmap::make(w, h, alpha ? 32 : 24, bytesPerRow, std::move(bytes));
}

QImage QtImageCodec::imageFromBitmap(const Bitmap& b) {
    if (b.empty()) return {};
    Ref<Bitmap> source(const_cast<Bitmap*>(&b));
    if (b.isARGB()) source = b.converted(32);
    if (!source) return {};
    const QImage::Format format = source->bitsPerPixel() == 32   ? QImage::Format_RGBA8888
                                  : source->bitsPerPixel() == 24 ? QImage::Format_RGB888
                                                                 : QImage::Format_Alpha8;
    // This image only borrows the bytes of `source`, which may be a temporary conversion; the copy
    // returned below owns its pixels and outlives it.
    const QImage view(source->bytes().data(), static_cast<int>(source->pixelsWide()),
                      static_cast<int>(source->pixelsHigh()), static_cast<qsizetype>(source->bytesPerRow()), format);
    return view.copy();
}

Ref<Bitmap> QtImageCodec::decode(std::span<const uint8_t> bytes) const {
    QImage image;
    // The size is clamped before the cast, since a larger one would not fit an int.
    if (!image.loadFromData(bytes.data(), static_cast<int>(std::min<size_t>(bytes.size(), INT32_MAX)))) return nullptr;
    return bitmapFromImage(image);
}

Ref<Bitmap> QtImageCodec::readFile(const std::string& path) const {
    QImage image;
    if (!image.load(QString::fromStdString(path))) return nullptr;
    return bitmapFromImage(image);
}

std::vector<uint8_t> QtImageCodec::encodePNG(const Bitmap& bitmap) const {
    const QImage image = imageFromBitmap(bitmap);
    if (image.isNull()) return {};
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) return {};
    return {out.begin(), out.end()};
}

Ref<Bitmap> QtImageCodec::scaled(const Bitmap& bitmap, uint32_t width, uint32_t height) const {
    if (width == 0 || height == 0 || width > Bitmap::kMaxSide || height > Bitmap::kMaxSide) return nullptr;
    const QImage image = imageFromBitmap(bitmap);
    if (image.isNull()) return nullptr;
    const QImage s = image.scaled(static_cast<int>(width), static_cast<int>(height), Qt::IgnoreAspectRatio,
                                  Qt::SmoothTransformation);
    // Handled apart because bitmapFromImage yields 24 or 32 bits only. Just `width` bytes are
    // copied per row, as the strides of the two sides may differ.
    if (bitmap.bitsPerPixel() == 8) {
        Ref<Bitmap> out = make<Bitmap>(width, height, 8);
        const QImage a = s.convertToFormat(QImage::Format_Alpha8);
        for (uint32_t y = 0; y < height; ++y) std::memcpy(out->mutableRow(y), a.constScanLine(static_cast<int>(y)), width);
        return out;
    }
    // The explicit format fixes the depth of the result: bitmapFromImage makes 32 bits of
    // RGBA8888, which has an alpha channel, and 24 of RGB888.
    Ref<Bitmap> out = bitmapFromImage(s.convertToFormat(bitmap.bitsPerPixel() == 32 ? QImage::Format_RGBA8888
                                                                                      : QImage::Format_RGB888));
    if (out) out->setFlipped(bitmap.isFlipped());
    return out;
}

}  // namespace vx
