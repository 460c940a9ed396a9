// Bitmap records: layouts accepted from outside, the A, R, G, B conversion, properties, copies
// and the archive.
#include <gtest/gtest.h>

#include "collections/Bitmap.h"
#include "collections/CollectionRegistration.h"
#include "platform/TypedArchiver.h"
#include "platform/TypedUnarchiver.h"

using namespace vx;

namespace {

TEST(BitmapTest, OnlyConsistentLayoutsAreMade) {
    struct Case {
        const char* what;
        uint32_t w, h, bpp, bpr;
        size_t bytes;
        bool made;
    };
    // A row of pixels takes w * bpp / 8 bytes, and a stride of 0 asks for tight rows: 3 * 32 / 8 =
    // 12, times 2 rows, is the 24 bytes of the first case. The padded one needs 301 * 3 = 903 and
    // gives 904. Each refused case breaks one rule only: a stride of 11 matches its 11 bytes but
    // is below 4 * 3 = 12, and the 16-bit case would fit exactly if its depth were accepted.
    const Case cases[] = {
        {"tight RGBA", 3, 2, 32, 0, 24, true},
        {"padded RGB", 301, 2, 24, 904, 1808, true},
        {"too few bytes", 3, 2, 32, 12, 23, false},
        {"rows shorter than a row of pixels", 4, 1, 24, 11, 11, false},
        {"an unknown depth", 2, 2, 16, 4, 8, false},
        {"a side too large", Bitmap::kMaxSide + 1, 1, 8, 0, Bitmap::kMaxSide + 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Ref<Bitmap> b = Bitmap::make(c.w, c.h, c.bpp, c.bpr, std::vector<uint8_t>(c.bytes, 1));
        EXPECT_EQ(static_cast<bool>(b), c.made);
        // A refused layout comes back as an empty reference, so the size rule is read only from
        // bitmaps that were made.
        if (b) {
            EXPECT_EQ(b->bytes().size(), size_t(b->bytesPerRow()) * c.h);
        }
    }
}

TEST(BitmapTest, ArgbPixelsTurnIntoRgbaAndLoseTheirMark) {
    // Each 12-byte row holds two 4-byte pixels and four bytes of padding (the nines). Conversion
    // moves the leading alpha to the end of its pixel, so FF 10 20 30 becomes 10 20 30 FF.
    Ref<Bitmap> b = Bitmap::make(2, 2, 32, 12, {0xFF, 0x10, 0x20, 0x30, 0x80, 1, 2, 3, 9, 9, 9, 9,  //
                                                0x00, 0x40, 0x50, 0x60, 0x01, 4, 5, 6, 9, 9, 9, 9});
    ASSERT_TRUE(b);
    b->setProperty("argb", 1);
    EXPECT_TRUE(b->isARGB());
    ASSERT_TRUE(b->argbToRGBA());
    // The mark has to go with the conversion: left in place, it would describe RGBA bytes as ARGB.
    EXPECT_FALSE(b->property("argb"));
    const std::vector<uint8_t> expected = {0x10, 0x20, 0x30, 0xFF, 1, 2, 3, 0x80, 9, 9, 9, 9,  //
                                           0x40, 0x50, 0x60, 0x00, 4, 5, 6, 0x01, 9, 9, 9, 9};
    EXPECT_EQ(std::vector<uint8_t>(b->bytes().begin(), b->bytes().end()), expected);  // padding untouched
    // A 24-bit bitmap has no 4-byte pixels: its mark means nothing and nothing moves.
    Ref<Bitmap> rgb = Bitmap::make(1, 1, 24, 0, {1, 2, 3});
    rgb->setProperty("argb", 1);
    EXPECT_FALSE(rgb->isARGB());
    EXPECT_FALSE(rgb->argbToRGBA());
    EXPECT_EQ(rgb->bytes()[0], 1);
}

TEST(BitmapTest, CopiesAndArchivesKeepThePixelsUnderANewId) {
    registerCollectionClasses();
    // Two 24-bit pixels fill 6 of the 8 bytes in the row; 7 and 8 are padding, which the archive
    // must bring back as well.
    Ref<Bitmap> b = Bitmap::make(2, 1, 24, 8, {1, 2, 3, 4, 5, 6, 7, 8});
    b->setProperty("stretchS", 2.5);
    b->setFlipped(true);
    Ref<Bitmap> c = as<Bitmap>(b->copy().get());
    ASSERT_TRUE(c);
    EXPECT_NE(c->uniqueId(), b->uniqueId());
    EXPECT_EQ(c->property("stretchS"), 2.5);
    EXPECT_TRUE(c->isFlipped());

    const std::vector<uint8_t> data = TypedArchiver::archivedDataWithRootObject(b.get());
    Ref<Object> back = TypedUnarchiver::unarchiveObjectWithData(data);
    // The pointer borrows from `back`, which has to stay in scope while `r` is read.
    Bitmap* r = as<Bitmap>(back.get());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->pixelsWide(), 2u);
    EXPECT_EQ(r->bytesPerRow(), 8u);
    EXPECT_TRUE(r->isFlipped());
    EXPECT_EQ(std::vector<uint8_t>(r->bytes().begin(), r->bytes().end()), std::vector<uint8_t>({1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_NE(r->uniqueId(), b->uniqueId());
}

}  // namespace
