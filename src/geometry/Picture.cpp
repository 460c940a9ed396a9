/*
 * Holds a size and a list of shared bitmaps, and writes and reads both in one fixed order. Reading
 * checks the size and the count before they are used.
 */
#include "geometry/Picture.h"

#include <cmath>

#include "platform/Class.h"
#include "platform/Log.h"
#include "platform/TypedArchiver.h"
#include "platform/TypedUnarchiver.h"

namespace vx {

VX_DEFINE_CLASS(Picture, Object, 0)

Picture::Picture(Ref<Bitmap> bitmap) {
    // Without a bitmap the picture stays 0 by 0 and has no representation.
    if (!bitmap) return;
    width_ = static_cast<float>(bitmap->pixelsWide());
    height_ = static_cast<float>(bitmap->pixelsHigh());
    representations_.push_back(std::move(bitmap));
}

void Picture::addRepresentation(Ref<Bitmap> bitmap) {
    // A null bitmap, or one beyond the limit, is ignored without notice to the caller.
    if (bitmap && representations_.size() < kMaxRepresentations) representations_.push_back(std::move(bitmap));
}

void Picture::encodeWithCoder(TypedArchiver& coder) const {
    coder.encodeSize(width_, height_);
    coder.encodeUnsigned(static_cast<uint32_t>(representations_.size()));
    for (const Ref<Bitmap>& b : representations_) coder.encodeObject(b.get());
}

void Picture::initWithCoder(TypedUnarchiver& coder) {
    float w = 0.0f, h = 0.0f;
    coder.decodeSize(w, h);
    // A size that is not a number, infinite, zero or negative becomes 0.
    width_ = std::isfinite(w) && w > 0 ? w : 0.0f;
    height_ = std::isfinite(h) && h > 0 ? h : 0.0f;
    const uint32_t count = coder.decodeUnsigned();
    // Checked before the loop, so a refused count reads no object; the size already read stays.
    if (count > kMaxRepresentations) {
        logf("Picture with %u representations refused", count);
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        Ref<Object> o = coder.decodeObject();
        // Objects that are not bitmaps are skipped, so fewer than count may be kept.
        if (Bitmap* b = as<Bitmap>(o.get())) representations_.emplace_back(b);
    }
}

Ref<Object> Picture::copy() const { return Ref<Object>(new Picture(*this)); }

Ref<Picture> Picture::deepCopy() const {
    Ref<Picture> p = make<Picture>();
    p->setSize(width_, height_);
    // The temporary copy lives until the end of the statement, by when the list holds its own
    // reference.
    for (const Ref<Bitmap>& b : representations_) p->representations_.emplace_back(as<Bitmap>(b->copy().get()));
    return p;
}

}  // namespace vx
