/*
 * Picks or builds the bitmap a picture is drawn from as a texture, and binds it when a view draws.
 * A draw goes through setTextureMetrics, which calls bitmapForTexture if no bitmap is chosen yet,
 * then hands the view the current bitmap and the one it replaced. The choosing methods store their
 * result through setBitmapRep, so bitmapRep_ is the current bitmap and oldBmp_ the last replaced
 * one. Stretch factors travel as properties on the bitmap. Archives hold the picture and then the
 * "argb" marks, and must be read in that order.
 */
#include "geometry/VXImage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "core/DrawingContext.h"
#include "core/DrawingView.h"
#include "core/NamedQuery.h"
#include "core/SingleNodeData.h"
#include "core/VXRendererStack.h"
#include "geometry/ImageCodec.h"
#include "geometry/TextureSizes.h"
#include "platform/Class.h"
#include "platform/Dictionary.h"
#include "platform/Log.h"
#include "platform/Number.h"
#include "platform/String.h"
#include "platform/TypedArchiver.h"
#include "platform/TypedUnarchiver.h"

namespace vx {

VX_DEFINE_CLASS(VXImage, Quelcom, 1)

namespace {

// Guards the provider returned by namedPictures(); held just long enough to replace or copy it.
std::mutex namedLock;
// A function-local static, so the provider exists at its first use whatever the order of static
// initialisation. Callers hold namedLock while they touch the reference.
VXImage::NamedPictures& namedPictures() {
    static VXImage::NamedPictures provider;
    return provider;
}

bool texturable(const Bitmap& b) { return b.bitsPerPixel() == 24 || b.bitsPerPixel() == 32; }

// A missing, zero, infinite or NaN stretch counts as 1, so a bitmap that was never prepared is
// drawn unstretched and the texture matrix stays finite.
double stretchOf(const Bitmap& b, std::string_view key) {
    std::optional<double> v = b.property(key);
    return v && std::isfinite(*v) && *v != 0.0 ? *v : 1.0;
}

// The representation pictures are drawn from: the first one (texturing appends the others).
const Bitmap* sourceOf(const Picture& p) {
    for (const Ref<Bitmap>& b : p.representations())
        if (!b->empty()) return b.get();
    return nullptr;
}

// Copies `from` (any depth, "argb" read as such) as R, G, B, A at the top left of `into`.
void blitRGBA(const Bitmap& from, Bitmap& into) {
    // Without a conversion `into` keeps the pixels it had; the caller is not told.
    Ref<Bitmap> rgba = from.converted(32);
    if (!rgba) return;
    const uint32_t w = std::min(rgba->pixelsWide(), into.pixelsWide());
    const uint32_t h = std::min(rgba->pixelsHigh(), into.pixelsHigh());
    // Row by row, since the two bitmaps may have different widths; 4 bytes per pixel. What does
    // not fit in `into` is cut off at the right and bottom.
    for (uint32_t y = 0; y < h; ++y) std::memcpy(into.mutableRow(y), rgba->row(y), size_t(w) * 4);
}

}  // namespace

VXImage::VXImage() = default;
VXImage::VXImage(Ref<Picture> picture) : myImage_(std::move(picture)) {}
VXImage::~VXImage() = default;

void VXImage::setImage(Ref<Picture> picture) {
    // Setting the same picture again keeps the chosen bitmap and its texture.
    if (picture == myImage_) return;
    myImage_ = std::move(picture);
    // The bitmap drawn until now becomes the old one: its texture goes as the new one is drawn.
    if (bitmapRep_) oldBmp_ = std::move(bitmapRep_);
    bitmapRep_ = nullptr;
    state_ &= ~kRectangleChosen;
}

void VXImage::setBitmapRep(Ref<Bitmap> bitmap) {
    // Choosing the current bitmap again must not make it its own old bitmap, or the view would be
    // told to drop the texture it is about to draw.
    if (bitmap == bitmapRep_) return;
    if (bitmapRep_) oldBmp_ = bitmapRep_;
    bitmapRep_ = std::move(bitmap);
}

uint32_t VXImage::nextAllowedSize(uint32_t n) { return TextureSizes::nextAllowedSize(n); }

// Looks first for a representation that can be used as it is, and scales one only when there is
// none. The result is kept by this node; the caller gets a borrowed pointer.
Bitmap* VXImage::bitmapForTexture() {
    if (!myImage_) return nullptr;
    // Read once, so every side below is judged by the same limit.
    const uint32_t maxSize = TextureSizes::maxTextureSize();
    Ref<Bitmap> chosen;
    uint32_t lastW = 0, lastH = 0;
    for (const Ref<Bitmap>& b : myImage_->representations()) {
        lastW = b->pixelsWide();
        lastH = b->pixelsHigh();
        // Only the marked representation itself is converted, once: its mark goes with it.
        if (b->isARGB()) b->argbToRGBA();
        // A side is allowed when the rule maps it to itself. The allowed sides are powers of two,
        // so a 300 pixel side can't pass.
        if (texturable(*b) && !b->empty() && lastW == TextureSizes::nextAllowedSize(lastW, maxSize) &&
            lastH == TextureSizes::nextAllowedSize(lastH, maxSize)) {
            chosen = b;
            break;
        }
    }
    // The proportions come from the picture's own size if a representation was chosen, else from
    // the pixel size of the last representation looked at.
    float w = myImage_->width(), h = myImage_->height();
    if (!chosen && lastW > 0) {
        w = static_cast<float>(lastW);
        h = static_cast<float>(lastH);
    }
    if (!chosen) {
        // Written with a negation so that NaN is refused along with sizes below 1.
        if (!(w >= 1.0f) || !(h >= 1.0f)) return nullptr;
        // The cap at 1e9 keeps the conversion to uint32_t in range; a larger float would make it
        // undefined.
        const uint32_t W = TextureSizes::nextAllowedSize(static_cast<uint32_t>(std::min(w, 1e9f)), maxSize);
        const uint32_t H = TextureSizes::nextAllowedSize(static_cast<uint32_t>(std::min(h, 1e9f)), maxSize);
        const Bitmap* source = sourceOf(*myImage_);
        const ImageCodec* codec = ImageCodec::shared();
        if (W == 0 || H == 0 || !source) return nullptr;
        if (!codec) {
            vx::log("VXImage cannot scale a picture: no image codec");
            return nullptr;
        }
        Ref<Bitmap> from = texturable(*source) ? Ref<Bitmap>(const_cast<Bitmap*>(source)) : source->converted(32);
        chosen = from ? codec->scaled(*from, W, H) : nullptr;
        if (!chosen) return nullptr;
        // Kept in the picture so that a later call can find it in the loop above instead of
        // scaling again. Nodes made by copy() share the Picture and see it too.
        myImage_->addRepresentation(chosen);
    }
    // The longer side gets stretch 1 and the shorter one more. For 400 x 300, L is 400, stretchS
    // is 400/400 = 1 and stretchT is 400/300 = 1.33.
    const float L = std::max(w, h);
    chosen->setProperty("stretchS", L / w);
    chosen->setProperty("stretchT", L / h);
    setBitmapRep(chosen);
    return bitmapRep_.get();
}

Bitmap* VXImage::bitmapForRectTexture() {
    if (myImage_)
        for (const Ref<Bitmap>& b : myImage_->representations()) {
            if (!texturable(*b) || b->empty()) continue;
            // Overwrites a stretch that bitmapForTexture may have left on this same bitmap.
            b->setProperty("stretchS", 1.0);
            b->setProperty("stretchT", 1.0);
            setBitmapRep(b);
            state_ |= kRectangleChosen;
            return bitmapRep_.get();
        }
    vx::log("bitmapForRectTexture cannot find a bitmap representation !");
    return bitmapRep_.get();
}

// Sizes below 1 count as 0, and nothing is made while no texture size is known. A picture without
// a usable representation still gets a bitmap carrying its size.
Ref<Bitmap> VXImage::prepareForTexturing(const Picture& picture, bool fit) {
    const uint32_t pw = picture.width() >= 1.0f ? static_cast<uint32_t>(std::min(picture.width(), 1e9f)) : 0;
    const uint32_t ph = picture.height() >= 1.0f ? static_cast<uint32_t>(std::min(picture.height(), 1e9f)) : 0;
    const uint32_t W = nextAllowedSize(pw), H = nextAllowedSize(ph);
    const Bitmap* source = sourceOf(picture);
    if (W == 0 || H == 0) return nullptr;
    Ref<Bitmap> out = make<Bitmap>(W, H, 32);
    if (source) {
        if (!fit) {
            blitRGBA(*source, *out);
        } else if (const ImageCodec* codec = ImageCodec::shared(); codec && W > 1 && H > 1) {
            // Scaling to W - 1 by H - 1 leaves the last column and row uncovered: with W = 256 the
            // picture fills 255 columns. The test for sides above 1 keeps the target from being
            // empty.
            Ref<Bitmap> rgba = source->converted(32);
            if (Ref<Bitmap> s = rgba ? codec->scaled(*rgba, W - 1, H - 1) : nullptr) blitRGBA(*s, *out);
        }
    }
    // The picture's own size, even where it exceeds the bitmap: with a largest texture size of
    // 4096 a side is at most 2048, so a picture 5000 wide is cut there but REALWIDTH says 5000.
    out->setProperty("REALWIDTH", pw);
    out->setProperty("REALHEIGHT", ph);
    return out;
}

Bitmap* VXImage::bitmapForTextureNoScale() {
    if (!myImage_) return nullptr;
    // The copy is made R, G, B, A from the marked frames; the frames themselves are left as
    // they are (converting them in place and marking them again would turn them twice later).
    Ref<Bitmap> b = prepareForTexturing(*myImage_, false);
    if (!b) return nullptr;
    // Each call makes a new bitmap, so the previous one becomes oldBmp_ even if the picture is
    // unchanged.
    setBitmapRep(b);
    return bitmapRep_.get();
}

void VXImage::ARGBtoRGBA() {
    Bitmap* b = bitmapRep_.get();
    if (!b && myImage_ && !myImage_->representations().empty()) b = myImage_->representations().front().get();
    // The conversion takes the mark away, so a second call does not swap the channels back.
    if (b && b->isARGB()) b->argbToRGBA();
}

void VXImage::setTextureMetricsForBitmap(VXRendererStack& state, Object* object) {
    // Any texture picture of a container will do: a Bitmap or another TextureImage.
    const auto* b = dynamic_cast<const TextureImage*>(object);
    // A null object ends here too. Just the two sizes are written; the flag and the stretch
    // parameters keep their values.
    if (!b) {
        state.setParameter(VXRendererStack::kTextureWidthParameter, 0.0f);
        state.setParameter(VXRendererStack::kTextureHeightParameter, 0.0f);
        return;
    }
    const uint32_t w = b->pixelsWide(), h = b->pixelsHigh();
    auto stretch = [&](std::string_view key) {
        float v = 1.0f;
        return b->floatProperty(key, v) && std::isfinite(v) && v != 0.0f ? v : 1.0f;
    };
    state.setParameter(VXRendererStack::kTextureWidthParameter, static_cast<float>(w));
    state.setParameter(VXRendererStack::kTextureHeightParameter, static_cast<float>(h));
    // The same test as the texture table's choice of target.
    state.setFlag(VXRendererStack::kRectangleTextureFlag, TextureSizes::needsRectangleTexture(w, h) ? 1 : 0);
    // The state takes the reciprocal of the bitmap's stretch: for 400 x 300 that is 1 for S and
    // 0.75 for T.
    state.setParameter(VXRendererStack::kStretchSParameter, 1.0f / stretch("stretchS"));
    state.setParameter(VXRendererStack::kStretchTParameter, 1.0f / stretch("stretchT"));
}

void VXImage::setTextureMetrics(VXRendererStack& state) {
    // A bitmap chosen earlier, such as a rectangle one, is kept; the 2-D choice is made just when
    // there is none.
    if (!bitmapRep_) bitmapForTexture();
    setTextureMetricsForBitmap(state, bitmapRep_.get());
}

void VXImage::drawInView(DrawingView* view) {
    if (!view) return;
    DrawingContext& gl = view->drawingContext();
    VXRendererStack& state = gl.state();
    if (state.getFlag(VXRendererStack::kGalleryFlag) == 0) return;
    // Must come before the rectangle flag is read below, since it sets that flag for this bitmap.
    setTextureMetrics(state);
    if (!bitmapRep_) return;
    const uint32_t name = view->submitTexture(bitmapRep_.get(), oldBmp_.get());
    if (name == 0) return;
    // A fresh texture transform with the bitmap's stretch; t is mirrored so that rows stored top
    // first are the right way up.
    const double s = stretchOf(*bitmapRep_, "stretchS"), t = stretchOf(*bitmapRep_, "stretchT");
    const double m[16] = {s, 0, 0, 0, 0, -t, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    gl.matrixMode(gl::kTexture);
    gl.loadMatrix(m);
    // Back to the model view matrix, so that later transforms don't land in the texture matrix.
    gl.matrixMode(gl::kModelView);
    // Rectangle textures bind on their own target.
    const uint32_t target = state.getFlag(VXRendererStack::kRectangleTextureFlag) ? gl::kTextureRectangle : gl::kTexture2D;
    gl.bindTexture(target, name);
    gl.enable(target);
}

std::string VXImage::tagDescription() const {
    const int w = myImage_ ? static_cast<int>(myImage_->width()) : 0;
    const int h = myImage_ ? static_cast<int>(myImage_->height()) : 0;
    // Sizes are truncated first, so a picture 0.5 wide is void as well.
    if (w <= 0 || h <= 0) return "void picture";
    char text[64];
    std::snprintf(text, sizeof text, "%d x %d pixels", w, h);
    return text;
}

Ref<Object> VXImage::copy() const {
    // The copy shares the Picture but starts without a texture bitmap, and chooses one when it is
    // first needed.
    Ref<VXImage> c = make<VXImage>(myImage_);
    c->copyPropertiesFrom(*this);
    return c;
}

Ref<Quelcom> VXImage::deepCopy() const {
    Ref<VXImage> c = make<VXImage>(myImage_ ? myImage_->deepCopy() : nullptr);
    c->copyPropertiesFrom(*this);
    return c;
}

void VXImage::setNamedPictures(NamedPictures provider) {
    std::lock_guard lock(namedLock);
    namedPictures() = std::move(provider);
}

Ref<Quelcom> VXImage::readFromData(Object* object) {
    if (auto* image = as<VXImage>(object)) return Ref<Quelcom>(image);
    const auto* text = as<String>(object);
    if (!text) return nullptr;
    NamedPictures provider;
    {
        std::lock_guard lock(namedLock);
        provider = namedPictures();
    }
    // Called on a copy, outside the lock, so a slow provider does not hold up other threads and
    // one that calls setNamedPictures does not deadlock.
    Ref<Picture> picture = provider ? provider(text->utf8()) : nullptr;
    return picture ? Ref<Quelcom>(make<VXImage>(std::move(picture))) : nullptr;
}

// Keyed by the representation's index: with two representations of which the second is marked, it
// holds 0 -> 0 and 1 -> 2.
Ref<Object> VXImage::imageDictionary() const {
    Ref<MutableDictionary> d = make<MutableDictionary>();
    if (myImage_) {
        const auto& reps = myImage_->representations();
        for (size_t i = 0; i < reps.size(); ++i)
            d->setObject(Number::withInt(reps[i]->isARGB() ? 2 : 0), Number::withInt(static_cast<int32_t>(i)).get());
    }
    return d;
}

void VXImage::encodeExplicitlyWithCoder(TypedArchiver& coder) const {
    coder.encodeObject(myImage_.get());
    const Ref<Object> dic = imageDictionary();
    coder.encodeObject(dic.get());
}

void VXImage::readPicture(TypedUnarchiver& coder, int32_t version) {
    Ref<Object> o = coder.decodeObject();
    Ref<Picture> picture(as<Picture>(o.get()));
    if (o && !picture) logf("VXImage holds a %s in place of its picture", o->isa().name().c_str());
    // Version 0 data has no dictionary after the picture. From version 1 on it is decoded even if
    // the picture is unusable, which keeps the coder in step with what follows.
    if (version >= 1) {
        Ref<Object> d = coder.decodeObject();
        if (const auto* dic = as<Dictionary>(d.get()); dic && picture) {
            const auto& reps = picture->representations();
            for (size_t i = 0; i < reps.size(); ++i)
                if (const auto* n = as<Number>(dic->objectForKey(Number::withInt(static_cast<int32_t>(i)).get()));
                    n && (n->intValue() & 2))
                    reps[i]->setProperty("argb", 1);
        }
    }
    // Last, so the marks are in place before the picture becomes this node's.
    setImage(std::move(picture));
}

void VXImage::decodeExplicitlyWithCoder(TypedUnarchiver& coder) { readPicture(coder, resolveVersion(coder)); }
void VXImage::initExplicitlyWithCoder(TypedUnarchiver& coder) { readPicture(coder, resolveVersion(coder)); }

void VXImage::registerQueries() {
    auto size = [](Object& r) -> std::pair<float, float> {
        // The cast relies on the queries being registered for VXImage's own class.
        const Picture* p = static_cast<VXImage&>(r).image();
        return p ? std::make_pair(p->width(), p->height()) : std::make_pair(0.0f, 0.0f);
    };
    addQuery(VXImage::staticClass(), "WIDTH", [size](Object& r) { return size(r).first; });
    addQuery(VXImage::staticClass(), "HEIGHT", [size](Object& r) { return size(r).second; });
    addQuery(VXImage::staticClass(), "ASPECT", [size](Object& r) {
        auto [w, h] = size(r);
        return w / h;
    });
}

void registerImageClasses() {
    static std::once_flag once;
    // Repeated calls, from several threads too, register the classes and queries a single time.
    std::call_once(once, [] {
        // An image's data holds its picture and the picture's bitmaps.
        singleNodeData::addPlainValueClass(Bitmap::staticClass());
        singleNodeData::addPlainValueClass(Picture::staticClass());
        VXImage::staticClass();
        VXImage::registerQueries();
    });
}

}  // namespace vx
