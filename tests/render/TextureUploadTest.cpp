// Texture uploads through the shared table on a real context, checked by the pixels of a
// textured quad: byte orders, rectangle textures, padded rows and alpha-only textures.
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include "collections/Bitmap.h"
#include "geometry/TextureSizes.h"
#include "render/GLContext.h"
#include "render/ImageSupport.h"
#include "render/TextureTable.h"
#include "render/VXOpenGLView.h"

using namespace vx;
using vx::test::GLContext;
using vx::test::RGBA;

namespace {

// Draws the texture over the whole viewport: the bitmap's first row at the bottom.
void drawTexture(uint32_t name, uint32_t target, uint32_t w, uint32_t h) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_LIGHTING);
    glDisable(GL_BLEND);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(target);
    glBindTexture(target, name);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    const float s = target == GL_TEXTURE_RECTANGLE ? float(w) : 1.0f, t = target == GL_TEXTURE_RECTANGLE ? float(h) : 1.0f;
    glColor4f(1, 1, 1, 1);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0), glVertex2f(-1, -1);
    glTexCoord2f(s, 0), glVertex2f(1, -1);
    glTexCoord2f(s, t), glVertex2f(1, 1);
    glTexCoord2f(0, t), glVertex2f(-1, 1);
    glEnd();
    glDisable(target);
    glBindTexture(target, 0);
}

class TextureUploadTest : public testing::Test {
protected:
    void SetUp() override {
        installImageSupport();
        GLint maxTexture = 0;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
        TextureSizes::setMaxTextureSize(static_cast<uint32_t>(maxTexture));
    }
    // Releases every texture the test made.
    void TearDown() override {
        for (auto& [bitmap, name] : made) TextureTable::shared().registerTexture(nullptr, name, false, false);
        EXPECT_EQ(GLContext::errors(), std::vector<uint32_t>{});
    }
    uint32_t submit(const Ref<Bitmap>& b) {
        const uint32_t name = TextureTable::shared().submitTexture(b.get(), nullptr);
        made.emplace_back(b, name);
        return name;
    }

    GLContext gl{64, 64};
    std::vector<std::pair<Ref<Bitmap>, uint32_t>> made;
};

// Four colours, bottom-left red, bottom-right green, top-left blue, top-right white.
const RGBA kQuadrants[4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 128}};

Ref<Bitmap> quadrants(uint32_t w, uint32_t h, bool argb) {
    Ref<Bitmap> b = make<Bitmap>(w, h, 32);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const RGBA& c = kQuadrants[(y >= h / 2 ? 2 : 0) + (x >= w / 2 ? 1 : 0)];
            uint8_t* p = b->mutableRow(y) + x * 4;
            const int order[4] = {3, 0, 1, 2};  // A, R, G, B
            for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(argb ? c[order[i]] : c[i]);
        }
    if (argb) b->setProperty("argb", 1);
    return b;
}

TEST_F(TextureUploadTest, TexelsArriveInTheirColoursWhateverTheByteOrderAndTarget) {
    struct Case {
        const char* what;
        uint32_t w, h;
        bool argb;
        uint32_t target;
    };
    const Case cases[] = {
        {"RGBA bytes, 2-D", 2, 2, false, GL_TEXTURE_2D},
        {"A, R, G, B bytes, 2-D", 2, 2, true, GL_TEXTURE_2D},
        {"RGBA bytes, rectangle", 6, 4, false, GL_TEXTURE_RECTANGLE},
        {"A, R, G, B bytes, rectangle", 6, 4, true, GL_TEXTURE_RECTANGLE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t name = submit(quadrants(c.w, c.h, c.argb));
        ASSERT_NE(name, 0u);
        EXPECT_EQ(TextureTable::shared().targetOf(name), c.target);
        drawTexture(name, c.target, c.w, c.h);
        const int probes[4][2] = {{16, 16}, {48, 16}, {16, 48}, {48, 48}};
        for (int q = 0; q < 4; ++q) {
            const RGBA got = gl.pixel(probes[q][0], probes[q][1]);
            // Linear filtering mixes in a little of the next texel; a wrong byte order is off by
            // far more.
            EXPECT_TRUE(vx::test::near(got, kQuadrants[q], 12)) << "quadrant " << q << ": " << vx::test::describe(got);
        }
        if (c.w == 2 && !c.argb) gl.savePNG("/tmp/textures-quadrants.png");
    }
}

TEST_F(TextureUploadTest, PaddedRowsOfThreeBytePixelsStayUpright) {
    GLContext wide(301, 8);
    // A red column at x = 150 in rows padded to 904 bytes (the library would shear rows read as
    // 903 bytes apart by one byte per row).
    Ref<Bitmap> b = make<Bitmap>(301, 8, 24, 904);
    for (uint32_t y = 0; y < 8; ++y) {
        uint8_t* row = b->mutableRow(y);
        for (uint32_t x = 0; x < 301; ++x) row[x * 3 + 2] = 200;  // blue everywhere
        row[150 * 3] = 255, row[150 * 3 + 2] = 0;
        row[903] = 0xEE;  // padding
    }
    const uint32_t name = submit(b);
    ASSERT_EQ(TextureTable::shared().targetOf(name), uint32_t(GL_TEXTURE_RECTANGLE));
    drawTexture(name, GL_TEXTURE_RECTANGLE, 301, 8);
    for (int y = 0; y < 8; ++y) {
        EXPECT_TRUE(vx::test::near(wide.pixel(150, y), {255, 0, 0, 255}, 1)) << "row " << y;
        EXPECT_TRUE(vx::test::near(wide.pixel(151, y), {0, 0, 200, 255}, 1)) << "row " << y;
        EXPECT_TRUE(vx::test::near(wide.pixel(300, y), {0, 0, 200, 255}, 1)) << "row " << y;
    }
    wide.savePNG("/tmp/textures-stripe.png");
    gl.makeCurrent();
}

TEST_F(TextureUploadTest, AnEconomicTextureKeepsOnlyTheAlpha) {
    Ref<Bitmap> b = make<Bitmap>(4, 4, 32);
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x) {
            uint8_t* p = b->mutableRow(y) + x * 4;
            p[0] = 10, p[1] = 20, p[2] = 30, p[3] = 77;
        }
    const uint32_t name = submit(b);
    ASSERT_TRUE(TextureTable::shared().registerTexture(b.get(), name, true, false));
    EXPECT_EQ(TextureTable::shared().footprint(name), 16);
    drawTexture(name, GL_TEXTURE_2D, 4, 4);
    // Modulated by white: the colour stays white, the alpha is the texel's.
    EXPECT_TRUE(vx::test::near(gl.pixel(32, 32), {255, 255, 255, 77}, 1)) << vx::test::describe(gl.pixel(32, 32));
}

}  // namespace

namespace {

TEST(TextureLimitsProbeTest, TheProbeKeepsTheCallersContextCurrent) {
    installImageSupport();
    vx::test::GLContext gl(8, 8);
    TextureSizes::reset();
    GLint expected = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &expected);
    EXPECT_EQ(TextureSizes::maxTextureSize(), static_cast<uint32_t>(expected));
    EXPECT_GT(TextureSizes::maxRectangleTextureSize(), 0u);  // Mesa lists rectangle textures
    EXPECT_TRUE(gl.context().isCurrent());
    // Drawing after the probe still reaches this context's framebuffer.
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_EQ(gl.pixel(4, 4), (RGBA{0, 255, 0, 255}));
}

}  // namespace

namespace {

// A texture submitted while one view draws is drawn by another: one table, one namespace.
TEST(SharedTexturesTest, ATextureSubmittedThroughOneViewDrawsInAnother) {
    installImageSupport();
    VXOpenGLView first(8, 8), second(8, 8);
    Ref<Bitmap> b = Bitmap::make(2, 2, 32, 0, std::vector<uint8_t>(16, 0));
    for (int i = 0; i < 4; ++i) b->mutableBytes()[i * 4 + 2] = 255, b->mutableBytes()[i * 4 + 3] = 255;  // blue
    uint32_t name = 0;
    {
        ViewLock locked(second);
        name = second.submitTexture(b.get(), nullptr);
    }
    ASSERT_NE(name, 0u);
    {
        ViewLock locked(first);
        EXPECT_EQ(first.submitTexture(b.get(), nullptr), name);
        drawTexture(name, GL_TEXTURE_2D, 2, 2);
    }
    const std::vector<uint8_t> pixels = first.readPixels();
    EXPECT_EQ(std::vector<uint8_t>(pixels.begin() + 36 * 4, pixels.begin() + 37 * 4), (std::vector<uint8_t>{0, 0, 255, 255}));
    ViewLock locked(first);
    EXPECT_EQ(TextureTable::shared().retainCount(name), 2u);
    TextureTable::shared().registerTexture(nullptr, name, false, false);
}

}  // namespace
