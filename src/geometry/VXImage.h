#pragma once
// The picture value: a node holding a Picture, and the preparation of pictures as textures. It
// finds or makes a bitmap whose sides are allowed texture sizes (with the stretch that keeps the
// picture's proportions), offers the picture as a rectangle texture or padded without scaling,
// turns A, R, G, B movie frames into R, G, B, A, and writes a bitmap's texture metrics into the
// renderer state before containers and images draw with it.
//
// When the picture changes, the bitmap drawn before is handed to the view as the old one at the
// next draws, so that its texture goes once it is no longer drawn.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "collections/Bitmap.h"
#include "core/Quelcom.h"
#include "geometry/Picture.h"

namespace vx {

class VXRendererStack;

class VXImage : public Quelcom {
    VX_OBJECT(VXImage)
public:
    // Bit of `state` set once a rectangle-texture bitmap was chosen.
    static constexpr uint32_t kRectangleChosen = 4;

    VXImage();
    explicit VXImage(Ref<Picture> picture);
    ~VXImage() override;

    Picture* image() const noexcept { return myImage_.get(); }
    // The new picture; the texture bitmap is chosen again at the next use.
    void setImage(Ref<Picture> picture);
    Bitmap* bitmapRep() const noexcept { return bitmapRep_.get(); }
    Bitmap* oldBmp() const noexcept { return oldBmp_.get(); }
    uint32_t state() const noexcept { return state_; }

    // Powers of two up to half the largest texture size (0 when no size is known).
    static uint32_t nextAllowedSize(uint32_t n);

    // The bitmap drawn as a 2-D texture: a representation of allowed sides, or one made by
    // scaling the picture; "stretchS" and "stretchT" are set on it. None without a picture or
    // without a known texture size.
    Bitmap* bitmapForTexture();
    // The first 24- or 32-bit representation, whatever its size, with stretch 1; without one the
    // previous texture bitmap (logged).
    Bitmap* bitmapForRectTexture();
    // The picture unscaled at the top left of a bitmap of allowed sides, with "REALWIDTH" and
    // "REALHEIGHT" set to the picture's size.
    Bitmap* bitmapForTextureNoScale();
    // The same for any picture (fit: scaled into one pixel less than the allowed sides); not kept.
    static Ref<Bitmap> prepareForTexturing(const Picture& picture, bool fit);
    // Converts the texture bitmap (or the first representation) when it is marked "argb".
    void ARGBtoRGBA();

    // Texture size, extents and rectangle flag of `bitmap` (none: size 0) into the top record.
    static void setTextureMetricsForBitmap(VXRendererStack& state, Object* bitmap);
    void setTextureMetrics(VXRendererStack& state);
    // In a gallery container: binds the picture's texture for what the container draws next.
    void drawInView(DrawingView* view) override;

    // "%d x %d pixels", or "void picture".
    std::string tagDescription() const override;
    Ref<Object> copy() const override;
    Ref<Quelcom> deepCopy() const override;
    // An image node itself; the text "Sample Picture" or the name of an application picture: a
    // new node holding it; else none.
    static Ref<Quelcom> readFromData(Object* object);
    // Pictures of the application by name ("Sample Picture" included); registered by the player.
    using NamedPictures = std::function<Ref<Picture>(std::string_view name)>;
    static void setNamedPictures(NamedPictures provider);

    // The picture, then per representation 2 when it is marked "argb", else 0.
    void encodeExplicitlyWithCoder(TypedArchiver& coder) const override;
    void decodeExplicitlyWithCoder(TypedUnarchiver& coder) override;
    void initExplicitlyWithCoder(TypedUnarchiver& coder) override;

    // "queryWIDTH:", "queryHEIGHT:" and "queryASPECT:".
    static void registerQueries();

private:
    void setBitmapRep(Ref<Bitmap> bitmap);
    void readPicture(TypedUnarchiver& coder, int32_t version);
    Ref<Object> imageDictionary() const;

    Ref<Bitmap> bitmapRep_;
    Ref<Bitmap> oldBmp_;
    Ref<Picture> myImage_;
    uint32_t state_ = 0;
};

void registerImageClasses();

}  // namespace vx
