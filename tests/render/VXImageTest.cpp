// Image values: the texture bitmaps chosen or made from a picture, their stretch and metrics,
// A, R, G, B frames, gallery drawing with the release of replaced textures, texts and archive.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include "core/VXRendererStack.h"
#include "files/EngineRegistration.h"
#include "geometry/ImageCodec.h"
#include "geometry/TextureSizes.h"
#include "geometry/VXImage.h"
#include "platform/Log.h"
#include "platform/String.h"
#include "platform/TypedArchiver.h"
#include "platform/TypedUnarchiver.h"
#include "render/ImageSupport.h"
#include "render/TextureTable.h"
#include "render/VXOpenGLView.h"

using namespace vx;

namespace {

class VXImageTest : public testing::Test {
protected:
    // With a maximum of 2048 the longest allowed side is 1024, half of it, which the 1500-pixel
    // case relies on.
    void SetUp() override {
        registerEngineClasses();
        installImageSupport();
        TextureSizes::setMaxTextureSize(2048);
    }
    void TearDown() override { TextureSizes::reset(); }
    // The picture starts with exactly one bitmap, so a second representation in a test is one that
    // the image has added.
    static Ref<Picture> picture(uint32_t w, uint32_t h, uint32_t bpp = 32) {
        return make<Picture>(make<Bitmap>(w, h, bpp));
    }
};

// Sides go up to the next power of two, 300 to 512 and 150 to 256, but stop at 1024. The longer
// side of the picture has a stretch of 1 and the shorter one the ratio of the two: 300 / 150 = 2
// for a wide picture, 400 / 100 = 4 for a tall one. The texture can so be nearly square while the
// picture's proportions are kept.
TEST_F(VXImageTest, TextureBitmapsAreChosenOrScaledToAllowedSides) {
    struct Case {
        const char* what;
        uint32_t w, h, bpp;
        uint32_t texW, texH;
        double stretchS, stretchT;
        bool added;
    };
    const Case cases[] = {
        {"a power of two is used as it is", 256, 256, 32, 256, 256, 1, 1, false},
        {"a wide picture is scaled and stretched", 300, 150, 32, 512, 256, 1, 2, true},
        {"a tall picture", 100, 400, 24, 128, 512, 4, 1, true},
        {"larger than half the maximum", 1500, 1024, 32, 1024, 1024, 1, 1500.0 / 1024.0, true},
        {"an alpha-only power of two is not a texture bitmap", 64, 64, 8, 64, 64, 1, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Ref<VXImage> image = make<VXImage>(picture(c.w, c.h, c.bpp));
        Bitmap* b = image->bitmapForTexture();
        ASSERT_TRUE(b);
        EXPECT_EQ(b->pixelsWide(), c.texW);
        EXPECT_EQ(b->pixelsHigh(), c.texH);
        EXPECT_DOUBLE_EQ(*b->property("stretchS"), c.stretchS);
        EXPECT_DOUBLE_EQ(*b->property("stretchT"), c.stretchT);
        // A made bitmap joins the picture's representations beside the original; one that already
        // fits is used without a copy.
        EXPECT_EQ(image->image()->representations().size(), c.added ? 2u : 1u);
        EXPECT_EQ(image->bitmapRep(), b);
        // Asked again, the bitmap made the first time is found.
        EXPECT_EQ(image->bitmapForTexture(), b);
        // A second call that made another bitmap would raise the count to 3, and every redraw
        // would then add one more.
        EXPECT_EQ(image->image()->representations().size(), c.added ? 2u : 1u);
    }
    EXPECT_EQ(make<VXImage>()->bitmapForTexture(), nullptr);
    // With a maximum of 0 no side is allowed, so nothing can be scaled and the answer is null,
    // just as for an image without a picture.
    TextureSizes::reset();
    TextureSizes::setMaxTextureSize(0);
    EXPECT_EQ(make<VXImage>(picture(300, 150))->bitmapForTexture(), nullptr);
}

TEST_F(VXImageTest, ScalingKeepsThePicture) {
    // Left half red, right half blue, 300 x 150: the 512 x 256 texture keeps the halves.
    Ref<Bitmap> b = make<Bitmap>(300, 150, 32);
    for (uint32_t y = 0; y < 150; ++y)
        for (uint32_t x = 0; x < 300; ++x) {
            uint8_t* p = b->mutableRow(y) + x * 4;
            p[0] = x < 150 ? 255 : 0, p[2] = x < 150 ? 0 : 255, p[3] = 255;
        }
    Ref<VXImage> image = make<VXImage>(make<Picture>(b));
    Bitmap* t = image->bitmapForTexture();
    ASSERT_TRUE(t);
    // Column 100 of 512 comes from about column 58 of 300, and column 400 from about 234. Both are
    // far from the border at 256, where scaling may blend the halves.
    EXPECT_EQ(t->row(100)[100 * 4], 255);
    EXPECT_EQ(t->row(100)[400 * 4 + 2], 255);
    EXPECT_EQ(t->row(100)[400 * 4], 0);
}

TEST_F(VXImageTest, ArgbFramesAreConvertedOnceAndOnlyTheMarkedOne) {
    Ref<Bitmap> frame = Bitmap::make(2, 2, 32, 0, {0xFF, 0x10, 0x20, 0x30, 0xFF, 0x10, 0x20, 0x30,  //
                                                   0xFF, 0x10, 0x20, 0x30, 0xFF, 0x10, 0x20, 0x30});
    frame->setProperty("argb", 1);
    Ref<Picture> p = make<Picture>(frame);
    Ref<VXImage> image = make<VXImage>(p);
    // The same bitmap comes back, so the bytes were reordered in place: FF 10 20 30 became 10 20
    // 30 FF.
    ASSERT_EQ(image->bitmapForTexture(), frame.get());
    const std::vector<uint8_t> rgba = {0x10, 0x20, 0x30, 0xFF};
    EXPECT_EQ(std::vector<uint8_t>(frame->bytes().begin(), frame->bytes().begin() + 4), rgba);
    // Clearing the mark is what makes the conversion happen once. The calls below would otherwise
    // turn the bytes again, to 20 30 FF 10.
    EXPECT_FALSE(frame->isARGB());
    image->bitmapForTexture();
    image->ARGBtoRGBA();
    EXPECT_EQ(std::vector<uint8_t>(frame->bytes().begin(), frame->bytes().begin() + 4), rgba);
}

TEST_F(VXImageTest, NoScaleAndRectanglePathsKeepThePictureSize) {
    Ref<Bitmap> b = make<Bitmap>(300, 200, 24);
    // Marks the very last pixel, the first to be lost if a row or a column were cut off or scaled.
    b->mutableRow(199)[299 * 3] = 77;
    Ref<VXImage> image = make<VXImage>(make<Picture>(b));
    // The sides are padded to 512 x 256 instead of being scaled, and the picture's own size is
    // kept in two properties, since it can no longer be told from the bitmap.
    Bitmap* padded = image->bitmapForTextureNoScale();
    ASSERT_TRUE(padded);
    EXPECT_EQ(padded->pixelsWide(), 512u);
    EXPECT_EQ(padded->pixelsHigh(), 256u);
    EXPECT_EQ(*padded->property("REALWIDTH"), 300);
    EXPECT_EQ(*padded->property("REALHEIGHT"), 200);
    // The pixel keeps its row and column, but the made bitmap has 4 bytes per pixel where the
    // source has 3. The alpha that the source lacks is filled in as 255.
    EXPECT_EQ(padded->row(199)[299 * 4], 77);
    EXPECT_EQ(padded->row(199)[299 * 4 + 3], 255);
    EXPECT_EQ(padded->row(200)[299 * 4 + 3], 0);  // padding is transparent

    Bitmap* rect = image->bitmapForRectTexture();
    // Rectangle textures take sides of any length, so the picture's own bitmap serves without a
    // copy and needs no stretch.
    EXPECT_EQ(rect, b.get());
    EXPECT_EQ(*rect->property("stretchS"), 1);
    EXPECT_TRUE(image->state() & VXImage::kRectangleChosen);
    LogCapture log;
    Ref<VXImage> alphaOnly = make<VXImage>(picture(4, 4, 8));
    // Eight bits per pixel do not qualify, and this path makes no substitute: it logs and returns
    // null, so a caller has to handle that.
    EXPECT_EQ(alphaOnly->bitmapForRectTexture(), nullptr);
    EXPECT_TRUE(log.contains("bitmapForRectTexture cannot find a bitmap representation !"));
}

TEST_F(VXImageTest, TextureMetricsGoIntoTheRendererState) {
    VXRendererStack state(34);
    state.resetState();
    Ref<Bitmap> square = make<Bitmap>(256, 128, 32);
    square->setProperty("stretchS", 2);
    VXImage::setTextureMetricsForBitmap(state, square.get());
    EXPECT_EQ(state.getParameter(VXRendererStack::kTextureWidthParameter), 256);
    EXPECT_EQ(state.getParameter(VXRendererStack::kTextureHeightParameter), 128);
    EXPECT_EQ(state.getFlag(VXRendererStack::kRectangleTextureFlag), 0);
    // The state holds the reciprocal of the bitmap's stretch: 2 becomes 0.5.
    EXPECT_EQ(state.getParameter(VXRendererStack::kStretchSParameter), 0.5f);
    EXPECT_EQ(state.getParameter(VXRendererStack::kStretchTParameter), 1.0f);  // none: 1
    // Neither 300 nor 200 is a power of two, so the flag goes up; it follows the bitmap's sides
    // with no context to ask.
    VXImage::setTextureMetricsForBitmap(state, make<Bitmap>(300, 200, 32).get());
    EXPECT_EQ(state.getFlag(VXRendererStack::kRectangleTextureFlag), 1);
    // A null bitmap must overwrite the 300 x 200 left by the call before, or later drawing would
    // use the metrics of a texture that is not there.
    VXImage::setTextureMetricsForBitmap(state, nullptr);
    EXPECT_EQ(state.getParameter(VXRendererStack::kTextureWidthParameter), 0);
    EXPECT_EQ(state.getParameter(VXRendererStack::kTextureHeightParameter), 0);
    state.finish();
}

TEST_F(VXImageTest, GalleryDrawingReleasesTheTextureOfAReplacedPicture) {
    VXOpenGLView view(16, 16);
    ViewLock locked(view);
    VXRendererStack& state = view.openGLContext().state();
    RendererFrame frame(state);
    Ref<VXImage> image = make<VXImage>(picture(8, 8));
    TextureTable& table = TextureTable::shared();
    // Outside a gallery nothing is submitted.
    image->drawInView(&view);
    EXPECT_EQ(table.findTextureIdenticalTo(image->bitmapRep()), 0u);

    state.setFlag(VXRendererStack::kGalleryFlag, 1);
    // Every gallery draw submits the bitmap once, so three draws leave it with a balance of 3.
    for (int i = 0; i < 3; ++i) image->drawInView(&view);
    // Holds the bitmap beyond the change of picture, so the later lookup by its address cannot
    // meet another bitmap at the same place.
    Ref<Bitmap> first = image->bitmapRep();
    const uint32_t firstName = table.findTextureIdenticalTo(first.get());
    ASSERT_NE(firstName, 0u);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<uint32_t>(bound), firstName);

    image->setImage(picture(4, 4));
    // Each draw submits the new bitmap with the old one as the one to give up: 3, 2, 1, 0. It
    // takes as many draws as the old picture had; after two it would still be in the table with a
    // balance of 1.
    for (int i = 0; i < 3; ++i) image->drawInView(&view);
    EXPECT_EQ(table.findTextureIdenticalTo(first.get()), 0u);
    const uint32_t secondName = table.findTextureIdenticalTo(image->bitmapRep());
    EXPECT_EQ(table.retainCount(secondName), 3u);
    // A picture of other proportions is bound on the rectangle target.
    image->setImage(picture(6, 4));
    // Has to come before the draw: it marks the rectangle bitmap as chosen, where the usual path
    // would scale 6 x 4 to powers of two and bind the 2-D target.
    image->bitmapForRectTexture();
    image->drawInView(&view);
    glGetIntegerv(GL_TEXTURE_BINDING_RECTANGLE, &bound);
    EXPECT_EQ(static_cast<uint32_t>(bound), table.findTextureIdenticalTo(image->bitmapRep()));
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_TEXTURE_RECTANGLE);
    // One draw can take only one of the second texture's three, so it is still live and is freed
    // by hand together with the third.
    for (uint32_t name : {secondName, table.findTextureIdenticalTo(image->bitmapRep())})
        table.registerTexture(nullptr, name, false, false);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(VXImageTest, TextsQueriesAndReadingFromData) {
    EXPECT_EQ(make<VXImage>(picture(300, 150))->tagDescription(), "300 x 150 pixels");
    Ref<Picture> flat = make<Picture>();
    // One side of 0 is enough for the text to call the picture void, the same as having no picture
    // at all.
    flat->setSize(10, 0);
    EXPECT_EQ(make<VXImage>(flat)->tagDescription(), "void picture");
    EXPECT_EQ(make<VXImage>()->tagDescription(), "void picture");

    Ref<Picture> sample = picture(2, 2);
    // The lookup function is kept outside the test and refers to the local sample, so it is taken
    // away again below, before sample goes out of scope.
    VXImage::setNamedPictures([&](std::string_view name) { return name == "Sample Picture" ? sample : nullptr; });
    Ref<Quelcom> fromText = VXImage::readFromData(str("Sample Picture").get());
    ASSERT_TRUE(as<VXImage>(fromText.get()));
    EXPECT_EQ(as<VXImage>(fromText.get())->image(), sample.get());
    EXPECT_FALSE(VXImage::readFromData(str("No such picture").get()));
    VXImage::setNamedPictures(nullptr);

    Ref<VXImage> image = make<VXImage>(picture(4, 2));
    // A copy shares the picture, so a change to its pixels shows in both images; a deep copy has a
    // picture of its own.
    EXPECT_EQ(as<VXImage>(image->copy().get())->image(), image->image());
    EXPECT_NE(as<VXImage>(image->deepCopy().get())->image(), image->image());
}

TEST_F(VXImageTest, TheArchiveKeepsPixelsAndFrameMarks) {
    Ref<Picture> p = make<Picture>();
    // The picture is made without a bitmap to take its size from, so the size is given by hand.
    p->setSize(2, 1);
    Ref<Bitmap> plain = Bitmap::make(2, 1, 24, 0, {1, 2, 3, 4, 5, 6});
    Ref<Bitmap> frame = Bitmap::make(2, 1, 32, 0, {9, 1, 2, 3, 9, 4, 5, 6});
    frame->setProperty("argb", 1);
    p->addRepresentation(plain);
    p->addRepresentation(frame);
    Ref<VXImage> image = make<VXImage>(p);
    const std::vector<uint8_t> data = image->dataRepresentation();
    Ref<Quelcom> back = Quelcom::initFromData(data);
    auto* read = as<VXImage>(back.get());
    ASSERT_TRUE(read);
    ASSERT_TRUE(read->image());
    ASSERT_EQ(read->image()->representations().size(), 2u);
    EXPECT_FLOAT_EQ(read->image()->width(), 2);
    EXPECT_FALSE(read->image()->representations()[0]->isARGB());
    EXPECT_TRUE(read->image()->representations()[1]->isARGB());
    // The second byte is still 1, so the frame was stored in its A, R, G, B order. Had it been
    // converted on the way, 9 1 2 3 would have become 1 2 3 9 and this byte would be 2. Bytes and
    // mark have to travel together, or the reader would convert wrongly.
    EXPECT_EQ(read->image()->representations()[1]->bytes()[1], 1);
}

}  // namespace

namespace {

TEST(VXImageArchiveTest, ANodeWithoutOperationKeepsItsPictureInTheNodeFrame) {
    registerEngineClasses();
    Ref<Bitmap> b = Bitmap::make(1, 1, 32, 0, {7, 8, 9, 10});
    Ref<VXImage> image = make<VXImage>(make<Picture>(b));
    // Archives the image directly as the root object, without an operation set on it, and reads it
    // back through the general unarchiver instead of the node's own data methods.
    const std::vector<uint8_t> data = TypedArchiver::archivedDataWithRootObject(image.get());
    std::string error;
    Ref<Object> back = TypedUnarchiver::unarchiveObjectWithData(data, &error);
    auto* read = as<VXImage>(back.get());
    // Shows the unarchiver's message when the object read is missing or of another class.
    ASSERT_TRUE(read) << error;
    ASSERT_TRUE(read->image());
    ASSERT_EQ(read->image()->representations().size(), 1u);
    // The last of the four bytes is checked, so pixel data cut short would be noticed.
    EXPECT_EQ(read->image()->representations()[0]->bytes()[3], 10);
}

}  // namespace
