/*
 * Decodes what OpenGL's selection and feedback modes write, and samples a bitmap's alpha around a
 * texture coordinate. Both parsers check lengths before reading, stop at the first entry that does
 * not fit and return what they had gathered up to then, with flags telling why. The selection
 * records refer to their names inside the caller's buffer, so that buffer must outlive them.
 */
#include "render/PickBuffers.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "collections/Bitmap.h"

namespace vx {

SelectionRecords parseSelectionBuffer(std::span<const uint32_t> buffer, int32_t hits) {
    SelectionRecords out;
    out.overflowed = hits < 0;
    // A negative count means overflow and gives no number of records, so the buffer size serves as
    // a bound that cannot be reached.
    const size_t wanted = hits < 0 ? buffer.size() : static_cast<size_t>(hits);
    size_t at = 0;
    while (out.records.size() < wanted && at + 3 <= buffer.size()) {
        const uint32_t k = buffer[at];
        // The loop condition keeps this subtraction from going below zero, and comparing this way
        // avoids a sum that a huge k could wrap. For {2, 10, 20, 7, 9}, k is 2 and 2 entries
        // remain, so the names are 7 and 9 and at becomes 5.
        if (k > buffer.size() - at - 3) {
            out.truncated = true;
            break;
        }
        // After an overflow the last entries may be unwritten: every record of a pick has at
        // least the name the pick pushes first.
        if (out.overflowed && k == 0) break;
        out.records.push_back({buffer[at + 1], buffer[at + 2], buffer.subspan(at + 3, k)});
        at += 3 + size_t(k);
    }
    return out;
}

FeedbackProbe parseFeedbackStream(std::span<const float> buffer, int32_t count) {
    FeedbackProbe p;
    const size_t n = count < 0 ? buffer.size() : std::min(buffer.size(), static_cast<size_t>(count));
    size_t at = 0;
    bool afterPolygon = false;
    // Skips `vertices` vertices; false when they run past the end.
    auto skip = [&](size_t vertices) {
        const size_t need = vertices * kFeedbackVertexFloats;
        if (need > n - at) return false;
        at += need;
        return true;
    };
    while (at < n) {
        const float token = buffer[at++];
        bool ok = true;
        bool polygon = false;
        switch (static_cast<int>(token)) {
        case GL_PASS_THROUGH_TOKEN:
            if (at >= n) {
                ok = false;
                break;
            }
            // Only a pass-through value directly after a polygon is taken as a texture name;
            // others are stepped over.
            if (afterPolygon) {
                const float v = buffer[at];
                p.sawTextureName = true;
                // Converting a float outside the range of uint32_t is undefined, so such a value,
                // or NaN, gives 0.
                p.textureName = v >= 0.0f && v < 4294967296.0f ? static_cast<uint32_t>(v) : 0;
            }
            ++at;
            break;
        case GL_POINT_TOKEN:
        case GL_BITMAP_TOKEN:
        case GL_DRAW_PIXEL_TOKEN:
        case GL_COPY_PIXEL_TOKEN:
            ok = skip(1);
            break;
        case GL_LINE_TOKEN:
        case GL_LINE_RESET_TOKEN:
            ok = skip(2);
            break;
        case GL_POLYGON_TOKEN: {
            if (at >= n) {
                ok = false;
                break;
            }
            const float c = buffer[at++];
            const size_t maxVertices = (n - at) / kFeedbackVertexFloats;
            // The negated test also rejects NaN, and the count is checked while still a float,
            // before the cast below could go out of range.
            if (!(c >= 0.0f) || c > static_cast<float>(maxVertices)) {
                ok = false;
                break;
            }
            const auto vertices = static_cast<size_t>(c);
            if (vertices > 0) {
                // Each polygon overwrites s and t, so the last one in the stream wins. Its last
                // vertex is used, where the texture coordinates follow three position and four
                // colour values.
                const size_t last = at + (vertices - 1) * kFeedbackVertexFloats;
                p.sawPolygon = true;
                p.s = buffer[last + 7];
                p.t = buffer[last + 8];
            }
            at += vertices * kFeedbackVertexFloats;
            polygon = true;
            break;
        }
        default:
            ok = false;
        }
        // The switch cuts off fractions, so a token such as 1793.5 would match a case; the floor
        // test catches it.
        if (!ok || token != std::floor(token)) {
            p.malformed = true;
            break;
        }
        afterPolygon = polygon;
    }
    return p;
}

float textureOpacity(const Bitmap* b, float s, float t) {
    if (!b || !b->hasAlpha() || b->empty()) return 1.0f;
    if (b->isPlanar()) return 0.0f;
    // The casts to int below are undefined for NaN and infinity.
    if (!std::isfinite(s) || !std::isfinite(t)) return 0.0f;
    const int w = static_cast<int>(b->pixelsWide()), h = static_cast<int>(b->pixelsHigh());
    // Drops the whole part so the texture repeats: s = -0.25 at width 64 gives 0.75 * 64 = 48. A
    // tiny negative s can round up to 1 and give x = 64, which the bounds checks below allow for.
    const int x = static_cast<int>((s - std::floor(s)) * static_cast<float>(w));
    const int y = static_cast<int>((t - std::floor(t)) * static_cast<float>(h));
    // The alpha byte of a pixel: the first of A, R, G, B pixels, the last of R, G, B, A.
    const int step = static_cast<int>(b->bytesPerPixel());
    const int alpha = b->bitsPerPixel() == 8 || b->isARGB() ? 0 : 3;
    int sum = 0, samples = 0;
    for (int yy = y - 2; yy <= y + 2; ++yy) {
        // The 5 by 5 window is clipped at the edges, so the sum is divided by the pixels really
        // read: 9 when x and y are both 0.
        if (yy < 0 || yy >= h) continue;
        const uint8_t* row = b->row(static_cast<uint32_t>(yy));
        for (int xx = x - 2; xx <= x + 2; ++xx) {
            if (xx < 0 || xx >= w) continue;
            sum += row[xx * step + alpha];
            ++samples;
        }
    }
    return samples ? static_cast<float>(sum) / static_cast<float>(samples) : 0.0f;
}

}  // namespace vx
