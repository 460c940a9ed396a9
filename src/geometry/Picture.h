#pragma once
// A picture: a size in points and one or more representations, each a bitmap. Image values hold
// one; texturing adds bitmaps of allowed texture sizes to its representations.
//
// Archived as: ff size, I count, then each representation as an object (bitmaps keep their raw
// layout, so nothing is lost and no codec is needed to read a document).
#include <cstdint>
#include <vector>

#include "collections/Bitmap.h"
#include "platform/Object.h"

namespace vx {

class Picture : public Object {
    VX_OBJECT(Picture)
public:
    // Representations kept at most: a damaged file cannot make a picture of millions of them.
    static constexpr uint32_t kMaxRepresentations = 64;

    Picture() = default;
    // A picture of the bitmap's pixel size holding it.
    explicit Picture(Ref<Bitmap> bitmap);

    float width() const noexcept { return width_; }
    float height() const noexcept { return height_; }
    void setSize(float width, float height) noexcept { width_ = width, height_ = height; }

    const std::vector<Ref<Bitmap>>& representations() const noexcept { return representations_; }
    void addRepresentation(Ref<Bitmap> bitmap);

    void encodeWithCoder(TypedArchiver& coder) const override;
    void initWithCoder(TypedUnarchiver& coder) override;
    // Shares the representations.
    Ref<Object> copy() const override;
    // Copies the representations too.
    Ref<Picture> deepCopy() const;

private:
    float width_ = 0.0f;
    float height_ = 0.0f;
    std::vector<Ref<Bitmap>> representations_;
};

}  // namespace vx
