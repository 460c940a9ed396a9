#pragma once
// Readers of what the graphics library writes during a pick: the selection buffer (hit records
// with depth ranges and name paths) and the feedback stream (the primitives drawn, with position,
// colour and texture coordinates per vertex). Both are bounded by the buffer and by the count the
// library reports, and read nothing past either; a count of -1 means the buffer overflowed.
#include <cstdint>
#include <span>
#include <vector>

namespace vx {

class Bitmap;

struct SelectionRecord {
    uint32_t minDepth = 0;
    uint32_t maxDepth = 0;
    std::span<const uint32_t> names;
};

struct SelectionRecords {
    std::vector<SelectionRecord> records;
    // The library reported an overflow: the records are those that fit whole.
    bool overflowed = false;
    // A record claimed more names than the buffer holds.
    bool truncated = false;
};

// Records of a selection buffer of which the library reported `hits` records (-1: overflow).
SelectionRecords parseSelectionBuffer(std::span<const uint32_t> buffer, int32_t hits);

// Floats per vertex of a 3-D, colour and texture feedback stream: x, y, z, r, g, b, a, s, t, r, q.
constexpr uint32_t kFeedbackVertexFloats = 11;

struct FeedbackProbe {
    // Texture coordinates of the last vertex of the last polygon.
    bool sawPolygon = false;
    float s = 0.0f;
    float t = 0.0f;
    // The name passed through right after a polygon (the texture bound while it was drawn).
    bool sawTextureName = false;
    uint32_t textureName = 0;
    // The stream held a token we do not know or ended inside a primitive: read up to there.
    bool malformed = false;
};

// Reads `count` floats of a feedback stream (-1: overflow, read what the buffer holds).
FeedbackProbe parseFeedbackStream(std::span<const float> buffer, int32_t count);

// The opacity of a texture at (s, t): the mean alpha (0..255) of the 5 x 5 texels around the
// texel of the fractional coordinates that lie inside the bitmap (0 when none does), or 1 when
// there is no bitmap or it has no alpha.
float textureOpacity(const Bitmap* bitmap, float s, float t);

}  // namespace vx
