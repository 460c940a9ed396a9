// Reading selection buffers and feedback streams as the library writes them, overflows and
// damaged streams included, and the alpha average under a texture coordinate.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "collections/Bitmap.h"
#include "render/PickBuffers.h"

using namespace vx;

namespace {

// Copies the names into a vector so that a test can compare them with a literal list. The record's
// own names point into the parsed buffer, so that buffer must outlive the record.
std::vector<uint32_t> names(const SelectionRecord& r) { return {r.names.begin(), r.names.end()}; }

TEST(SelectionBufferTest, RecordsAreReadUpToTheReportedCount) {
    // Each record is a name count, the least and greatest depth, then that many names: 2, 100,
    // 200, 0, 3 is one record of two names in five entries. The trailing 9s would read as the
    // header of a fourth record, so only the hit count of 3 keeps them out.
    const std::vector<uint32_t> buffer = {2, 100, 200, 0, 3, /**/ 1, 50, 60, 0, /**/ 3, 7, 8, 0, 1, 2, /**/ 9, 9, 9};
    SelectionRecords r = parseSelectionBuffer(buffer, 3);
    ASSERT_EQ(r.records.size(), 3u);
    EXPECT_FALSE(r.overflowed);
    EXPECT_EQ(r.records[0].minDepth, 100u);
    EXPECT_EQ(r.records[0].maxDepth, 200u);
    EXPECT_EQ(names(r.records[0]), (std::vector<uint32_t>{0, 3}));
    EXPECT_EQ(names(r.records[2]), (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_EQ(parseSelectionBuffer(buffer, 1).records.size(), 1u);
    EXPECT_TRUE(parseSelectionBuffer(buffer, 0).records.empty());
}

TEST(SelectionBufferTest, OverflowsAndDamagedCountsNeverReadPastTheBuffer) {
    struct Case {
        const char* what;
        std::vector<uint32_t> buffer;
        // Negative when the selection buffer overflowed, as glRenderMode reports it; the reader
        // then has no count to go by and must find the end from the data.
        int32_t hits;
        size_t records;
        bool overflowed, truncated;
    };
    // In the first case four entries make a whole record, then a count of 2 has only one name
    // left, so one record is kept and truncated is set. In the second the zeros after the record
    // must neither count as a hit nor as a cut. The count 0xffffffff plus a three-entry header
    // wraps to 2 in 32 bits, so a length check done in that width would let it through.
    const Case cases[] = {
        {"overflow: the last record is cut", {1, 5, 6, 0, 2, 5, 6, 0}, -1, 1, true, true},
        {"overflow: unwritten entries after the last record", {1, 5, 6, 0, 0, 0, 0, 0}, -1, 1, true, false},
        {"more records reported than written", {1, 5, 6, 0}, 4, 1, false, false},
        {"a name count past the end", {0xffffffff, 5, 6, 0}, 1, 0, false, true},
        {"a header cut short", {1, 5}, 1, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SelectionRecords r = parseSelectionBuffer(c.buffer, c.hits);
        EXPECT_EQ(r.records.size(), c.records);
        EXPECT_EQ(r.overflowed, c.overflowed);
        EXPECT_EQ(r.truncated, c.truncated);
        for (const SelectionRecord& rec : r.records) {
            // Compares addresses, not values: the names must lie inside the case's own buffer, and
            // their end may at most equal its end.
            EXPECT_GE(rec.names.data(), c.buffer.data());
            EXPECT_LE(rec.names.data() + rec.names.size(), c.buffer.data() + c.buffer.size());
        }
    }
}

// Appends one vertex of 11 floats with texture coordinates (s, t) and x = the given value.
void vertex(std::vector<float>& out, float s, float t, float x = 10.0f) {
    // The layout is x, y, z, four colour values, then s, t, r, q, so s is at index 7 and t at
    // index 8 of each vertex.
    const float v[11] = {x, 20.0f, 0.5f, 1, 1, 1, 1, s, t, 0, 1};
    out.insert(out.end(), v, v + 11);
}

TEST(FeedbackStreamTest, TheLastPolygonVertexAndThePassedTextureNameAreKept) {
    std::vector<float> f;
    f.push_back(GL_POLYGON_TOKEN);
    f.push_back(3);
    vertex(f, 0.1f, 0.2f);
    vertex(f, 0.3f, 0.4f);
    vertex(f, 0.6f, 0.7f);
    f.push_back(GL_PASS_THROUGH_TOKEN);
    f.push_back(5);
    const FeedbackProbe p = parseFeedbackStream(f, static_cast<int32_t>(f.size()));
    EXPECT_FALSE(p.malformed);
    EXPECT_TRUE(p.sawPolygon);
    EXPECT_FLOAT_EQ(p.s, 0.6f);
    EXPECT_FLOAT_EQ(p.t, 0.7f);
    EXPECT_TRUE(p.sawTextureName);
    EXPECT_EQ(p.textureName, 5u);
}

TEST(FeedbackStreamTest, LinesAndPointsKeepTheReaderInStep) {
    // Line vertices whose x reads as a polygon token if a line were taken for one vertex.
    std::vector<float> f;
    f.push_back(GL_LINE_RESET_TOKEN);
    vertex(f, 0, 0, GL_POLYGON_TOKEN);
    vertex(f, 0, 0, GL_POLYGON_TOKEN);
    f.push_back(GL_LINE_TOKEN);
    // Taken for a token, 1e9 is unknown, so losing step here would show as malformed, where the
    // reset line above would show a false polygon.
    vertex(f, 0, 0, 1e9f);
    vertex(f, 0, 0, 1e9f);
    f.push_back(GL_POINT_TOKEN);
    vertex(f, 0, 0);
    f.push_back(GL_PASS_THROUGH_TOKEN);  // after a point: not a texture name
    f.push_back(8);
    const FeedbackProbe p = parseFeedbackStream(f, static_cast<int32_t>(f.size()));
    EXPECT_FALSE(p.malformed);
    EXPECT_FALSE(p.sawPolygon);
    EXPECT_FALSE(p.sawTextureName);
}

TEST(FeedbackStreamTest, DamagedOrCutStreamsStopWhereTheyGoWrong) {
    std::vector<float> poly;
    poly.push_back(GL_POLYGON_TOKEN);
    poly.push_back(3);
    vertex(poly, 0.25f, 0.5f);
    vertex(poly, 0.25f, 0.5f);
    vertex(poly, 0.25f, 0.5f);
    struct Case {
        const char* what;
        std::vector<float> stream;
        int32_t count;
        bool malformed, sawPolygon;
    };
    // 1e9 vertices of 11 floats are 1.1e10 floats, more than 32 bits can count.
    std::vector<float> huge = {GL_POLYGON_TOKEN, 1e9f, 0, 0};
    std::vector<float> unknown = {1234.5f, 0, 0};
    std::vector<float> withTail = poly;
    withTail.push_back(999);  // the count below stops before it
    // The polygon takes 2 + 3 x 11 = 35 floats. A count of 20 ends inside its second vertex, so no
    // polygon may be reported; 100000 and -1 both come down to the 35 floats present.
    const Case cases[] = {
        {"a vertex count past the end", huge, 4, true, false},
        {"an unknown token", unknown, 3, true, false},
        {"a count shorter than the polygon", poly, 20, true, false},
        {"a count past the buffer", poly, 100000, false, true},
        {"overflow: read the whole buffer", poly, -1, false, true},
        {"the count ends before a bad token", withTail, static_cast<int32_t>(poly.size()), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const FeedbackProbe p = parseFeedbackStream(c.stream, c.count);
        EXPECT_EQ(p.malformed, c.malformed);
        EXPECT_EQ(p.sawPolygon, c.sawPolygon);
    }
}

TEST(TextureOpacityTest, TheMeanAlphaOfTheTexelsAroundTheCoordinate) {
    // Alpha = 10 x + y on a 16 x 8 RGBA bitmap.
    Ref<Bitmap> b = make<Bitmap>(16, 8, 32);
    // The largest alpha is 10 x 15 + 7 = 157, so no value wraps in its byte.
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 16; ++x) b->mutableRow(y)[x * 4 + 3] = static_cast<uint8_t>(10 * x + y);
    // Works out the expected mean over 5 x 5 texels; those outside the bitmap are left out of the
    // count as well as the sum, so mean(0, 0) is 99 / 9 = 11.
    auto mean = [&](int cx, int cy) {
        int sum = 0, n = 0;
        for (int y = cy - 2; y <= cy + 2; ++y)
            for (int x = cx - 2; x <= cx + 2; ++x)
                if (x >= 0 && x < 16 && y >= 0 && y < 8) sum += 10 * x + y, ++n;
        return float(sum) / float(n);
    };
    EXPECT_FLOAT_EQ(textureOpacity(b.get(), 0.5f, 0.5f), mean(8, 4));
    EXPECT_FLOAT_EQ(textureOpacity(b.get(), 0.0f, 0.0f), mean(0, 0));    // a corner: 9 texels inside
    // 2.75 keeps 0.75, column 12 of 16; -0.25 wraps up to 0.75, row 6 of 8, and not to 0.25, row
    // 2.
    EXPECT_FLOAT_EQ(textureOpacity(b.get(), 2.75f, -0.25f), mean(12, 6));  // fractional parts
    // A, R, G, B pixels keep their alpha in the first byte.
    Ref<Bitmap> argb = make<Bitmap>(4, 4, 32);
    argb->setProperty("argb", 1);
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x) argb->mutableRow(y)[x * 4] = 200, argb->mutableRow(y)[x * 4 + 3] = 7;
    // The other end of each pixel holds 7, so reading alpha from the usual fourth byte would give
    // 7 here.
    EXPECT_FLOAT_EQ(textureOpacity(argb.get(), 0.5f, 0.5f), 200.0f);
    // No bitmap, or one without alpha: opaque.
    EXPECT_EQ(textureOpacity(nullptr, 0.5f, 0.5f), 1.0f);
    EXPECT_EQ(textureOpacity(make<Bitmap>(4, 4, 24).get(), 0.5f, 0.5f), 1.0f);
    // NaN names no texel, and converting it to an integer index is undefined, so the answer must
    // be settled before any lookup.
    EXPECT_EQ(textureOpacity(b.get(), std::nanf(""), 0.5f), 0.0f);
}

}  // namespace
