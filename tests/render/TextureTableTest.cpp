// The texture table's bookkeeping on a recording backend: balances, footprints, targets and
// formats, slots that never run out while few textures live, and the lock shared by threads.
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <map>
#include <mutex>
#include <thread>

#include "collections/Bitmap.h"
#include "geometry/TextureSizes.h"
#include "platform/Log.h"
#include "render/TextureTable.h"

using namespace vx;

namespace {

// Gives names the way Mesa does (never reused) and records what it is asked.
class RecordingBackend : public TextureBackend {
public:
    // The table takes ownership of the backend, so the records live in a separate object that the
    // test shares with it. The lock covers the backend's own calls from several threads. The tests
    // read the fields without it, which holds only while no other thread is using the table.
    struct Calls {
        std::mutex lock;
        // Counting starts at 1 because 0 means no texture, the answer of submitTexture for a null
        // bitmap or a full table.
        uint32_t nextName = 1;
        int uploads = 0;
        std::vector<uint32_t> destroyed;
        // A shallow copy of the newest upload for each name, kept even after the texture is
        // destroyed. Its pixel pointer may refer to a buffer that is gone, so the tests read the
        // target, the formats and the replace mark but leave the pixels alone.
        std::map<uint32_t, TextureUpload> last;
        // Holds the names generated and not yet destroyed, so its size can be set against the
        // table's own count.
        std::map<uint32_t, bool> live;
    };
    explicit RecordingBackend(std::shared_ptr<Calls> calls) : calls_(std::move(calls)) {}
    uint32_t generate() override {
        std::lock_guard g(calls_->lock);
        const uint32_t n = calls_->nextName++;
        calls_->live[n] = true;
        return n;
    }
    void upload(uint32_t name, const TextureUpload& u) override {
        std::lock_guard g(calls_->lock);
        ++calls_->uploads;
        calls_->last[name] = u;
    }
    void destroy(uint32_t name) override {
        std::lock_guard g(calls_->lock);
        calls_->destroyed.push_back(name);
        calls_->live.erase(name);
    }

private:
    std::shared_ptr<Calls> calls_;
};

class TextureTableTest : public testing::Test {
protected:
    // The limits are static and outlive a test, so they are reset first and then given by hand.
    // With 2048 for both kinds, the expected targets below do not depend on a graphics driver.
    void SetUp() override {
        TextureSizes::reset();
        TextureSizes::setMaxTextureSize(2048);
        TextureSizes::setMaxRectangleTextureSize(2048);
        calls = std::make_shared<RecordingBackend::Calls>();
        table = std::make_unique<TextureTable>(std::make_unique<RecordingBackend>(calls));
    }
    void TearDown() override { TextureSizes::reset(); }
    static Ref<Bitmap> bitmap(uint32_t w = 4, uint32_t h = 4, uint32_t bpp = 32) { return make<Bitmap>(w, h, bpp); }

    std::shared_ptr<RecordingBackend::Calls> calls;
    std::unique_ptr<TextureTable> table;
};

TEST_F(TextureTableTest, ABitmapIsUploadedOnceAndCountedPerSubmission) {
    Ref<Bitmap> b = bitmap();
    // Kept for comparing addresses after b has given up its reference; it stays valid only because
    // the table holds the bitmap too.
    Bitmap* raw = b.get();
    const uint32_t name = table->submitTexture(b.get(), nullptr);
    ASSERT_NE(name, 0u);
    // Counts from 1 because the first submission is already made: 1 + 9 gives the balance of 10,
    // with a single upload.
    for (int i = 1; i < 10; ++i) EXPECT_EQ(table->submitTexture(b.get(), nullptr), name);
    EXPECT_EQ(table->retainCount(name), 10u);
    EXPECT_EQ(calls->uploads, 1);
    // The table keeps the bitmap of a live texture alive.
    b = nullptr;
    EXPECT_EQ(table->bitmapForTexture(name).get(), raw);
    EXPECT_EQ(table->submitTexture(nullptr, nullptr), 0u);
}

TEST_F(TextureTableTest, TheOldTextureGoesWhenItsBalanceReachesZero) {
    Ref<Bitmap> x = bitmap(), y = bitmap(8, 8);
    uint32_t nx = 0;
    for (int i = 0; i < 3; ++i) nx = table->submitTexture(x.get(), nullptr);
    // Each submission of y in place of x adds one to y's balance and takes one from x's. x starts
    // at 3, so it goes to 2 here, to 1 on the next line and to 0 on the third call, which is the
    // one that deletes it.
    uint32_t ny = table->submitTexture(y.get(), x.get());
    ny = table->submitTexture(y.get(), x.get());
    EXPECT_EQ(table->retainCount(nx), 1u);
    EXPECT_TRUE(calls->destroyed.empty());
    EXPECT_EQ(table->submitTexture(y.get(), x.get()), ny);
    EXPECT_EQ(calls->destroyed, std::vector<uint32_t>{nx});
    // Once deleted, the entry has to be gone both by name and by bitmap, or a later submission of
    // x would be given a dead name.
    EXPECT_EQ(table->bitmapForTexture(nx), nullptr);
    EXPECT_EQ(table->findTextureIdenticalTo(x.get()), 0u);
    EXPECT_EQ(table->retainCount(ny), 3u);
    EXPECT_EQ(table->liveCount(), 1u);
    // Only y's 256 bytes remain; the 4 * 4 * 4 = 64 bytes of x were taken off when it went.
    EXPECT_EQ(table->textureFootPrint(), 8 * 8 * 4);
    // The same bitmap as new and old keeps its count, from the very first submission on.
    Ref<Bitmap> z = bitmap();
    // The gain and the loss fall on one entry that does not exist yet. The result has to be 1:
    // taking the loss as a full release would delete the texture just made and return a dead name.
    const uint32_t nz = table->submitTexture(z.get(), z.get());
    EXPECT_EQ(table->retainCount(nz), 1u);
    EXPECT_EQ(table->submitTexture(z.get(), z.get()), nz);
    EXPECT_EQ(table->retainCount(nz), 1u);
}

// A footprint is width * height * bytes per texel: 256 * 128 * 4 = 131072, and 64 * 64 * 1 = 4096
// once only alpha is kept. The 2-D target needs both sides to be powers of two of at most 1024. So
// 300 x 200 goes to the rectangle target for its odd sides, and 2048 x 2 for its length.
TEST_F(TextureTableTest, FootprintsAndTargetsFollowTheAllowedSizes) {
    struct Case {
        uint32_t w, h, bpp;
        bool economic;
        int64_t footprint;
        uint32_t target;
    };
    const Case cases[] = {
        {256, 128, 32, false, 131072, GL_TEXTURE_2D},
        {300, 200, 32, false, 240000, GL_TEXTURE_RECTANGLE},
        {64, 64, 32, true, 4096, GL_TEXTURE_2D},
        {64, 64, 24, false, 12288, GL_TEXTURE_2D},
        // Half the largest size is the largest allowed side.
        {1024, 1024, 8, false, 1048576, GL_TEXTURE_2D},
        {2048, 2, 8, false, 4096, GL_TEXTURE_RECTANGLE},
    };
    int64_t total = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " " << c.bpp << " economic " << c.economic);
        Ref<Bitmap> b = bitmap(c.w, c.h, c.bpp);
        const uint32_t name = table->submitTexture(b.get(), nullptr);
        // Submission has no economic argument, so the same bitmap is registered again under its
        // name. The footprint falls from 16384 to 4096, and the sum after the loop holds only if
        // the first figure was taken off.
        if (c.economic) {
            ASSERT_TRUE(table->registerTexture(b.get(), name, true, false));
        }
        EXPECT_EQ(table->footprint(name), c.footprint);
        EXPECT_EQ(table->targetOf(name), c.target);
        EXPECT_EQ(calls->last[name].target, c.target);
        // Comparing two truth values checks both directions: alpha-only storage where it is due,
        // and no alpha-only storage anywhere else.
        EXPECT_EQ(calls->last[name].internalFormat == GL_ALPHA, c.economic || c.bpp == 8);
        total += c.footprint;
    }
    // The bitmaps went out of scope in the loop, but their textures were never released, so all
    // six still count.
    EXPECT_EQ(table->textureFootPrint(), total);
}

TEST_F(TextureTableTest, RegisteringAgainReplacesPixelsOfTheSameSizeOrFreesTheEntry) {
    Ref<Bitmap> b = bitmap(8, 8), same = bitmap(8, 8), other = bitmap(16, 8);
    const uint32_t name = table->submitTexture(b.get(), nullptr);
    // The last argument asks for the pixels to be replaced in place, which works here because both
    // bitmaps are 8 x 8. The entry then belongs to the new bitmap, and a lookup by the old one
    // finds nothing.
    ASSERT_TRUE(table->registerTexture(same.get(), name, false, true));
    EXPECT_TRUE(calls->last[name].replace);
    EXPECT_EQ(table->bitmapForTexture(name).get(), same.get());
    EXPECT_EQ(table->findTextureIdenticalTo(b.get()), 0u);
    // Another size cannot replace pixels: the level is defined anew.
    ASSERT_TRUE(table->registerTexture(other.get(), name, false, true));
    EXPECT_FALSE(calls->last[name].replace);
    // The entry's size is exchanged, not added to: 512 bytes for 16 x 8, with the former 256 gone.
    EXPECT_EQ(table->textureFootPrint(), 16 * 8 * 4);
    // A name the table has not given out is refused, and the checks after it show that the real
    // entry is untouched.
    EXPECT_FALSE(table->registerTexture(other.get(), name + 1000, false, false));
    // A null bitmap frees the entry without any submission that names an old bitmap. Other tests
    // use this call to clean up the shared table.
    ASSERT_TRUE(table->registerTexture(nullptr, name, false, false));
    EXPECT_EQ(calls->destroyed, std::vector<uint32_t>{name});
    EXPECT_EQ(table->liveCount(), 0u);
    EXPECT_EQ(table->textureFootPrint(), 0);
}

TEST_F(TextureTableTest, FormatsFollowTheBytesInMemoryAndRowsKeepTheirPadding) {
    struct Case {
        const char* what;
        uint32_t w, bpp, bytesPerRow;
        bool argb;
        uint32_t format, type;
        bool repacked;
    };
    // GL_BGRA with 8_8_8_8 puts blue in the highest byte of a 32-bit word and alpha in the lowest.
    // On a little-endian machine the lowest byte comes first in memory, which gives A, R, G, B. A
    // big-endian machine needs the reversed type for the same byte order.
    const uint32_t argbType = std::endian::native == std::endian::little ? GL_UNSIGNED_INT_8_8_8_8
                                                                          : GL_UNSIGNED_INT_8_8_8_8_REV;
    const Case cases[] = {
        {"RGBA bytes", 4, 32, 16, false, GL_RGBA, GL_UNSIGNED_BYTE, false},
        {"RGBA, rows with a pixel of padding", 4, 32, 20, false, GL_RGBA, GL_UNSIGNED_BYTE, false},
        {"A, R, G, B bytes", 4, 32, 16, true, GL_BGRA, argbType, false},
        {"a mark on 24 bits is ignored", 4, 24, 12, true, GL_RGB, GL_UNSIGNED_BYTE, false},
        {"24 bits, rows padded to 4 bytes", 301, 24, 904, false, GL_RGB, GL_UNSIGNED_BYTE, false},
        {"24 bits, a whole pixel of padding", 301, 24, 906, false, GL_RGB, GL_UNSIGNED_BYTE, false},
        {"24 bits, odd padding", 301, 24, 907, false, GL_RGB, GL_UNSIGNED_BYTE, true},
        {"alpha bytes, rows padded to 8", 5, 8, 8, false, GL_ALPHA, GL_UNSIGNED_BYTE, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Rows 301 pixels wide hold 903 bytes. A stride of 904 is reached by an alignment of 4,
        // and 906 by a row length of 302 pixels. No row length and alignment give 907, so those
        // rows must be copied together.
        Ref<Bitmap> b = make<Bitmap>(c.w, 3, c.bpp, c.bytesPerRow);
        ASSERT_EQ(b->bytesPerRow(), c.bytesPerRow);
        // A stripe in column 1 of every row, to see where the repacked rows start.
        for (uint32_t y = 0; y < 3; ++y) b->mutableRow(y)[b->bytesPerPixel()] = static_cast<uint8_t>(10 + y);
        if (c.argb) b->setProperty("argb", 1);
        // When rows are repacked the upload's pixel pointer refers to this vector, so it has to
        // outlive the upload.
        std::vector<uint8_t> repacked;
        const TextureUpload u = TextureTable::uploadFor(*b, false, repacked);
        EXPECT_EQ(u.format, c.format);
        EXPECT_EQ(u.type, c.type);
        EXPECT_EQ(!repacked.empty(), c.repacked);
        // The library's row stride from the row length and the alignment must be the rows' own.
        const uint32_t pixelBytes = b->bytesPerPixel();
        // A row length of 0 means the image's own width, as in OpenGL.
        const uint32_t packed = (u.rowLength ? u.rowLength : c.w) * pixelBytes;
        // Rounds up to the next multiple of the alignment: 903 bytes at an alignment of 4 give
        // (903 + 3) / 4 * 4 = 904.
        const uint32_t stride = (packed + u.alignment - 1) / u.alignment * u.alignment;
        EXPECT_EQ(stride, c.repacked ? c.w * pixelBytes : c.bytesPerRow);
        if (c.repacked) {
            const uint32_t tight = c.w * b->bytesPerPixel();
            ASSERT_EQ(repacked.size(), size_t(tight) * 3);
            // Tight rows start 903 bytes apart, so the stripe of row 2 is at 2 * 903 + 3. A copy
            // that kept the 907-byte stride would put it elsewhere.
            for (uint32_t y = 0; y < 3; ++y) EXPECT_EQ(repacked[y * tight + b->bytesPerPixel()], 10 + y);
            EXPECT_EQ(u.pixels, repacked.data());
        }
    }
}

// Five bitmaps take turns being replaced, so at most five entries are in use while ten thousand
// names go by. A table that did not take back the slots of deleted textures would run full.
TEST_F(TextureTableTest, TenThousandReplacementsWithAFewLiveTexturesNeverOverflow) {
    LogCapture log;
    constexpr int kLive = 5;
    std::vector<Ref<Bitmap>> current(kLive);
    for (int cycle = 0; cycle < 10000; ++cycle) {
        const int i = cycle % kLive;
        // Widths run through 2, 4 and 6, so a replacement often differs from the old texture in
        // footprint, and for width 6 in target as well.
        Ref<Bitmap> next = bitmap(2 + (cycle % 3) * 2, 4);
        // The old bitmap is null in the first five cycles, which fill the places. Later it is the
        // one to give up, so current[i] may change only after the call.
        ASSERT_NE(table->submitTexture(next.get(), current[i].get()), 0u) << "cycle " << cycle;
        current[i] = next;
    }
    EXPECT_FALSE(log.contains("overflow"));
    EXPECT_EQ(table->liveCount(), uint32_t(kLive));
    // Summed anew from the five survivors, so an error left behind by any replacement would show
    // in the running total.
    int64_t expected = 0;
    for (const Ref<Bitmap>& b : current) expected += TextureTable::footprintOf(*b, false);
    EXPECT_EQ(table->textureFootPrint(), expected);
    EXPECT_EQ(calls->live.size(), size_t(kLive));
    EXPECT_GT(calls->nextName, 10000u);  // the names themselves were never reused
}

TEST_F(TextureTableTest, AFullTableDrawsUntexturedAndRecoversWhenATextureGoes) {
    std::vector<Ref<Bitmap>> held;
    // The bitmaps look alike but are separate objects, and each takes an entry of its own.
    for (uint32_t i = 0; i < TextureTable::kCapacity; ++i) {
        held.push_back(bitmap());
        ASSERT_NE(table->submitTexture(held.back().get(), nullptr), 0u);
    }
    // Capturing starts after the table is filled, so the message found below comes from the extra
    // submission.
    LogCapture log;
    Ref<Bitmap> extra = bitmap();
    const uint32_t namesBefore = calls->nextName;
    EXPECT_EQ(table->submitTexture(extra.get(), nullptr), 0u);
    EXPECT_TRUE(log.contains("Texture table overflow"));
    EXPECT_EQ(calls->nextName, namesBefore);  // no name used up for nothing
    // Replacing a live texture frees its slot in the same call.
    EXPECT_NE(table->submitTexture(extra.get(), held[0].get()), 0u);
    EXPECT_EQ(table->liveCount(), TextureTable::kCapacity);
}

TEST_F(TextureTableTest, ThreadsSharingTheTableKeepEveryBalance) {
    constexpr int kThreads = 4, kCycles = 2000;
    // One bitmap drawn by every thread, plus each thread's own changing one.
    Ref<Bitmap> common = bitmap();
    // Holds the threads until all four have started; otherwise the first could finish before the
    // last begins and the lock would hardly be contended.
    std::barrier start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            start.arrive_and_wait();
            Ref<Bitmap> mine;
            for (int c = 0; c < kCycles; ++c) {
                Ref<Bitmap> next = bitmap();
                // In the first cycle mine is null and nothing is released, so each thread deletes
                // 1999 of its 2000 textures.
                table->submitTexture(next.get(), mine.get());
                mine = next;
                table->submitTexture(common.get(), nullptr);
            }
        });
    // Joining comes before the checks because they read the records without a lock, and because
    // the threads use the test's local variables by reference.
    for (std::thread& t : threads) t.join();
    const uint32_t shared = table->findTextureIdenticalTo(common.get());
    EXPECT_EQ(table->retainCount(shared), uint32_t(kThreads * kCycles));
    // The common texture and each thread's last one live; every other one was made and deleted once.
    EXPECT_EQ(table->liveCount(), uint32_t(kThreads + 1));
    // The 8000 own bitmaps are uploaded once each and the common one once in total, however many
    // threads submit it first at the same moment: 8001.
    EXPECT_EQ(calls->uploads, kThreads * kCycles + 1);
    EXPECT_EQ(calls->destroyed.size(), size_t(kThreads * (kCycles - 1)));
}

}  // namespace
