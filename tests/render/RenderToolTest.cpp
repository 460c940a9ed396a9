// vexilo-tool render on whole documents: a document file and a description run headless, their
// scenes' frames read back from the PNG files written.
#include <QImage>

#include <algorithm>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "../tools/ToolRun.h"
#include "render/GLContext.h"

namespace vx::test {
namespace {

namespace fs = std::filesystem;
using vxtest::runTool;
using vxtest::shellWord;

class RenderToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("vexilo-render-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path write(const std::string& name, const std::string& text) {
        std::ofstream(dir / name) << text;
        return dir / name;
    }
    static RGBA at(const QImage& image, int x, int yFromBottom) {
        const QColor c = image.pixelColor(x, image.height() - 1 - yFromBottom);
        return {c.red(), c.green(), c.blue(), c.alpha()};
    }
    fs::path dir;
};

// A 4 x 3 frame, 50 pixels per unit, and a contour along y = 1.01 from x = 1 to 3: row 50, columns
// 50 to 150.
const char kLineScene[] = R"({
  "version": 1,
  "nodes": [
    {"name": "line", "class": "Contour", "value": [[1, 1.01, 0], [3, 1.01, 0]], "father": "list"},
    {"name": "list", "class": "ExplicitContainer", "contents": ["line"]},
    {"name": "frame", "class": "Contour", "value": [[0, 0, 0], [4, 0, 0], [0, 3, 0]], "drawingInhibitor": true},
    {"name": "width", "class": "Parameter", "value": 200},
    {"name": "my view", "class": "VXScene", "operation": "Scenic",
     "operands": {"Drawing list": "list", "Frame": "frame", "Scale": "width"}, "drawingInhibitor": true}
  ]
})";

TEST_F(RenderToolTest, ADocumentFileWritesEachSceneAtItsOwnSizeOrTheSizeAsked) {
    const fs::path description = write("line.json", kLineScene);
    const fs::path document = dir / "line.pft";
    ASSERT_EQ(runTool("build " + shellWord(description) + " -o " + shellWord(document)).status, 0);

    vxtest::ToolRun r = runTool("render " + shellWord(document) + " --out " + shellWord(dir / "out"));
    ASSERT_EQ(r.status, 0) << r.err;
    // The name is made safe for a file name.
    const fs::path png = dir / "out" / "my_view-0000.png";
    EXPECT_NE(r.out.find(png.string() + " 200 x 150"), std::string::npos) << r.out;
    QImage image(QString::fromStdString(png.string()));
    ASSERT_EQ(image.width(), 200);
    ASSERT_EQ(image.height(), 150);
    EXPECT_TRUE(near(at(image, 100, 50), {255, 255, 255, 255}, 0)) << describe(at(image, 100, 50));
    EXPECT_TRUE(near(at(image, 100, 100), {0, 0, 0, 255}, 0)) << describe(at(image, 100, 100));
    EXPECT_TRUE(near(at(image, 170, 50), {0, 0, 0, 255}, 0)) << describe(at(image, 170, 50));

    // At a size of its own the frame still fills the height: 25 pixels per unit, centred across.
    r = runTool("render " + shellWord(document) + " --size 100x75 --frames 2 --out " + shellWord(dir / "small"));
    ASSERT_EQ(r.status, 0) << r.err;
    QImage small(QString::fromStdString((dir / "small" / "my_view-0001.png").string()));
    ASSERT_EQ(small.size(), QSize(100, 75));
    EXPECT_TRUE(near(at(small, 50, 25), {255, 255, 255, 255}, 0)) << describe(at(small, 50, 25));
}

// What the example scene shows, worked out from its description: the 4 x 3 frame at z = 1 is 480
// pixels wide, seen in perspective 0.9 from d = 1.5 / tan(0.45) in front of it; a light at
// (0.3, 3.3, 2.2) with an ambient of 0.15; linear fog from 3.5 to 8 towards (0.35, 0.4, 0.5).
namespace scene {
struct V3 {
    double x, y, z;
};
const double d = 1.5 / std::tan(0.45);
const V3 lamp{0.3, 3.3, 2.2}, lampDiffuse{1, 0.92, 0.75}, fogColour{0.35, 0.4, 0.5};
constexpr double kAmbient = 0.15;

double pixelsPerUnit(double z) { return 120 * d / (d + 1 - z); }
// Column and row (from the bottom) of a point.
std::pair<double, double> pixelOf(const V3& p) {
    const double s = pixelsPerUnit(p.z);
    return {240 + (p.x - 2) * s, 180 + (p.y - 1.5) * s};
}
double fogKept(double z) { return std::clamp((8 - (d + 1 - z)) / 4.5, 0.0, 1.0); }
// The lighting equation at a vertex facing +z: global ambient, diffuse and (for a shininess)
// the specular term of a distant viewer, clamped as the renderer clamps each vertex.
V3 lit(const V3& v, const V3& ambient, const V3& diffuse, double specular = 0, double shininess = 0) {
    const V3 l{lamp.x - v.x, lamp.y - v.y, lamp.z - v.z};
    const double len = std::sqrt(l.x * l.x + l.y * l.y + l.z * l.z);
    const double nl = std::max(0.0, l.z / len);
    double spec = 0;
    if (specular > 0 && nl > 0) {
        const V3 h{l.x / len, l.y / len, l.z / len + 1};
        spec = specular * std::pow(h.z / std::sqrt(h.x * h.x + h.y * h.y + h.z * h.z), shininess);
    }
    auto c = [&](double a, double m, double ld) { return std::min(1.0, kAmbient * a + nl * ld * m + spec); };
    return {c(ambient.x, diffuse.x, lampDiffuse.x), c(ambient.y, diffuse.y, lampDiffuse.y), c(ambient.z, diffuse.z, lampDiffuse.z)};
}
RGBA seen(const V3& colour, double z) {
    const double f = fogKept(z);
    auto mix = [&](double c, double fog) { return int(std::lround((f * c + (1 - f) * fog) * 255)); };
    return {mix(colour.x, fogColour.x), mix(colour.y, fogColour.y), mix(colour.z, fogColour.z), 255};
}
V3 times(const V3& a, const V3& b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
V3 blend(std::initializer_list<std::pair<double, V3>> parts) {
    V3 out{0, 0, 0};
    for (const auto& [w, c] : parts) out = {out.x + w * c.x, out.y + w * c.y, out.z + w * c.z};
    return out;
}
// The coins' picture: a gold disc with a light rim on teal.
const V3 gold{250 / 255.0, 190 / 255.0, 60 / 255.0}, teal{28 / 255.0, 150 / 255.0, 176 / 255.0};
// The coin material: white ambient and diffuse, specular 0.5 (the lamp's is 1), shininess 40.
V3 coinLit(const V3& v) { return lit(v, {1, 1, 1}, {1, 1, 1}, 0.5, 40); }
}  // namespace scene

class ExampleSceneTest : public RenderToolTest {
protected:
    // Frames of the example every `seconds`, from its description or a document built from it.
    QImage frame(const std::string& document, int index) const {
        char name[32];
        std::snprintf(name, sizeof name, "scene-%04d.png", index);
        return QImage(QString::fromStdString((dir / document / name).string()));
    }
    void render(const std::string& source, const std::string& into, int frames, double seconds) {
        vxtest::ToolRun r = runTool("render " + shellWord(source) + " --frames " + std::to_string(frames) +
                                    " --seconds-per-frame " + std::to_string(seconds) + " --out " + shellWord(dir / into));
        ASSERT_EQ(r.status, 0) << r.err;
    }
    RGBA pixel(const QImage& image, std::pair<double, double> at) const {
        return RenderToolTest::at(image, int(std::lround(at.first)), int(std::lround(at.second)));
    }
    void checkSquares(const std::string& source);
    void checkCoins(const std::string& source);
    const std::string example = std::string(VX_EXAMPLES_DIR) + "/scene/scene.json";
};

// A light's position is taken in the coordinates the previous frame left (the camera's), so the
// first frame of a run has it in eye coordinates and every later frame in the scene's own: the
// checks read later frames.
void ExampleSceneTest::checkSquares(const std::string& source) {
    using namespace scene;
    render(source, "squares", 4, 0.1);
    const QImage image = frame("squares", 3);
    ASSERT_EQ(image.size(), QSize(480, 360));
    // The background colour of the properties: (0.05, 0.07, 0.12).
    EXPECT_TRUE(near(at(image, 5, 5), {13, 18, 31, 255}, 1)) << describe(at(image, 5, 5));
    // The squares' material: ambient (0.9, 0.55, 0.3), diffuse (1, 0.75, 0.45). Their upper left
    // corners face the light more closely than their lower right ones; deeper squares keep less
    // of their colour (0.75 of it at z = -0.5, 0.31 at z = -2.5).
    const V3 ambient{0.9, 0.55, 0.3}, diffuse{1, 0.75, 0.45};
    for (double z : {-0.5, -1.5, -2.5}) {
        const V3 upperLeft{0.6, 2.7, z}, lowerRight{3.4, 0.3, z};
        const RGBA bright = pixel(image, pixelOf(upperLeft)), dim = pixel(image, pixelOf(lowerRight));
        const RGBA wantBright = seen(lit(upperLeft, ambient, diffuse), z), wantDim = seen(lit(lowerRight, ambient, diffuse), z);
        EXPECT_TRUE(near(bright, wantBright, 4)) << "z " << z << ": " << describe(bright) << " for " << describe(wantBright);
        EXPECT_TRUE(near(dim, wantDim, 4)) << "z " << z << ": " << describe(dim) << " for " << describe(wantDim);
        EXPECT_GT(bright[1] - dim[1], 40 * fogKept(z)) << "z " << z;
    }
}

void ExampleSceneTest::checkCoins(const std::string& source) {
    using namespace scene;
    render(source, "coins", 10, 0.1);
    // The front coins turn about (2, 1.5, 0), opposite each other, by 0.15 radian a tick.
    auto coinAt = [](int ticks, bool east) {
        const double angle = 0.15 * ticks, side = east ? 1 : -1;
        return V3{2 + side * std::cos(angle), 1.5 + side * std::sin(angle), 0};
    };
    // The gold pixels in 17 x 17 around a place: the coin's gold disc has a radius of 17/64 of
    // its half side, 12 pixels.
    auto goldAround = [](const QImage& image, std::pair<double, double> centre) {
        int gold = 0;
        for (int dy = -8; dy <= 8; ++dy)
            for (int dx = -8; dx <= 8; ++dx) {
                const RGBA c = RenderToolTest::at(image, int(std::lround(centre.first)) + dx, int(std::lround(centre.second)) + dy);
                if (c[0] > 150 && c[0] - c[2] > 110 && c[1] > 100) ++gold;
            }
        return gold;
    };
    // How many ticks a frame shows (a loaded machine may draw a frame a tick late): the whole
    // number of ticks whose east coin place holds the most gold; the disc must sit there whole.
    auto ticksShown = [&](const QImage& image) {
        int best = 0, most = -1;
        // Below half a turn: the west coin stands where the east one stands half a turn later.
        for (int t = 0; t < 20; ++t)
            if (const int g = goldAround(image, pixelOf(coinAt(t, true))); g > most) most = g, best = t;
        EXPECT_GT(most, 250) << "no coin on its circle";
        return best;
    };
    const QImage early = frame("coins", 2), late = frame("coins", 9);
    const int earlyTicks = ticksShown(early), lateTicks = ticksShown(late);
    // At least one tick: the frame is not the first, whose light stands elsewhere.
    EXPECT_GE(earlyTicks, 1);
    EXPECT_GT(lateTicks, earlyTicks) << "the coins did not turn";
    if (lateTicks - earlyTicks >= 3) {
        EXPECT_EQ(goldAround(late, pixelOf(coinAt(earlyTicks, true))), 0);
    }

    // Each coin is a quad 0.5 wide whose corners are lit one by one; its centre lies on the
    // diagonal from the upper left corner to the lower right one, so it takes their mean; a point
    // 0.2 up and right of it takes 0.1, 0.8 and 0.1 of the upper left, upper right and lower right
    // corners.
    for (const auto& [image, ticks] : {std::pair{&early, earlyTicks}, std::pair{&late, lateTicks}}) {
        for (bool east : {true, false}) {
            const V3 c = coinAt(ticks, east);
            const V3 ul = coinLit({c.x - 0.25, c.y + 0.25, 0}), ur = coinLit({c.x + 0.25, c.y + 0.25, 0});
            const V3 lr = coinLit({c.x + 0.25, c.y - 0.25, 0});
            const RGBA centre = pixel(*image, pixelOf(c)), wantCentre = seen(times(blend({{0.5, ul}, {0.5, lr}}), gold), 0);
            const RGBA edge = pixel(*image, pixelOf({c.x + 0.2, c.y + 0.2, 0}));
            const RGBA wantEdge = seen(times(blend({{0.1, ul}, {0.8, ur}, {0.1, lr}}), teal), 0);
            EXPECT_TRUE(near(centre, wantCentre, 5)) << ticks << east << ": " << describe(centre) << " for " << describe(wantCentre);
            EXPECT_TRUE(near(edge, wantEdge, 5)) << ticks << east << ": " << describe(edge) << " for " << describe(wantEdge);
        }
        // The coin facing the light more closely is the brighter.
        const V3 e = coinAt(ticks, true), w = coinAt(ticks, false);
        const int eastGreen = pixel(*image, pixelOf(e))[1], westGreen = pixel(*image, pixelOf(w))[1];
        const double worked = (coinLit(w).y - coinLit(e).y) * gold.y * fogKept(0) * 255;
        if (std::fabs(worked) > 8) {
            EXPECT_GT((westGreen - eastGreen) * (worked > 0 ? 1 : -1), std::fabs(worked) / 2) << ticks;
        }
    }
}

TEST_F(ExampleSceneTest, TheSquaresAreLitFromTheUpperLeftAndFadeIntoTheFogWithDepth) { checkSquares(example); }

TEST_F(ExampleSceneTest, TheCoinsShowTheirPictureLitAndTurnFromFrameToFrame) { checkCoins(example); }

// The frames are taken on the document's clock, so they are compared by what they show.
TEST_F(ExampleSceneTest, ADocumentFileBuiltFromTheExampleShowsTheSameScene) {
    const fs::path document = dir / "scene.pft";
    vxtest::ToolRun r = runTool("build " + shellWord(example) + " -o " + shellWord(document));
    ASSERT_EQ(r.status, 0) << r.err;
    checkSquares(document.string());
    checkCoins(document.string());
}

// An image value names a picture beside its description; a built document keeps the pixels, so
// it draws the same once the picture is gone.
TEST_F(RenderToolTest, PicturesAreReadByAPlainNameBesideTheDescriptionAndKeptInTheDocument) {
    fs::copy_file(std::string(VX_EXAMPLES_DIR) + "/scene/coin.png", dir / "coin.png");
    auto scene = [](const std::string& value) {
        return R"({"version": 1, "nodes": [
          {"name": "coin", "class": "VXImage", "value": )" + value + R"(, "drawingInhibitor": true},
          {"name": "look", "class": "Data", "operation": "Dictionary", "operands": {"PointTable": ["coin"]},
           "state": {"template": {"SYMBOL": 1, "FRAME SCALE": 2, "TEXTURE": {"$slot": 0}}}},
          {"name": "one", "class": "Parameter", "value": 1},
          {"name": "centre", "class": "Vector", "value": [2, 1.5, 0], "drawingInhibitor": true},
          {"name": "points", "class": "Container", "operation": "Pack", "operands": {"PointTable": ["centre"]}},
          {"name": "coins", "class": "ExplicitContainer", "operation": "CopExplicit",
           "operands": {"Attributes": "look", "Trigger": "one", "Reference": "points"}},
          {"name": "frame", "class": "Contour", "value": [[0, 0, 0], [4, 0, 0], [0, 3, 0]], "drawingInhibitor": true},
          {"name": "width", "class": "Parameter", "value": 200},
          {"name": "view", "class": "VXScene", "operation": "Scenic",
           "operands": {"Drawing list": "coins", "Frame": "frame", "Scale": "width"}, "drawingInhibitor": true}
        ]})";
    };
    struct Refused {
        const char* value;
        const char* message;
    } refused[] = {
        {R"("../coin.png")", "a plain file name beside the description"},
        {R"("/tmp/coin.png")", "a plain file name beside the description"},
        {R"(".coin.png")", "a plain file name beside the description"},
        {R"("missing.png")", "no picture could be read from"},
        {R"({"png": "bm90IGEgcGljdHVyZQ=="})", "not base64 text of a picture"},
        {"3", "the value of a VXImage is a picture file's name"},
    };
    for (const Refused& c : refused) {
        const fs::path description = write("refused.json", scene(c.value));
        vxtest::ToolRun r = runTool("build " + shellWord(description) + " -o " + shellWord(dir / "refused.pft"));
        EXPECT_EQ(r.status, 1) << c.value;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.value << ": " << r.err;
        EXPECT_FALSE(fs::exists(dir / "refused.pft")) << c.value;
    }

    const fs::path document = dir / "coin.pft";
    vxtest::ToolRun r = runTool("build " + shellWord(write("coin.json", scene(R"("coin.png")"))) + " -o " + shellWord(document));
    ASSERT_EQ(r.status, 0) << r.err;
    fs::remove(dir / "coin.png");
    r = runTool("render " + shellWord(document) + " --out " + shellWord(dir / "out"));
    ASSERT_EQ(r.status, 0) << r.err;
    // The coin, 2 units wide, unlit, fills the middle 100 x 100 pixels: gold in the middle, teal
    // near its corners.
    QImage image(QString::fromStdString((dir / "out" / "view-0000.png").string()));
    ASSERT_EQ(image.size(), QSize(200, 150));
    EXPECT_TRUE(near(at(image, 100, 75), {250, 190, 60, 255}, 2)) << describe(at(image, 100, 75));
    EXPECT_TRUE(near(at(image, 55, 30), {28, 150, 176, 255}, 2)) << describe(at(image, 55, 30));
    EXPECT_TRUE(near(at(image, 40, 75), {0, 0, 0, 255}, 0)) << describe(at(image, 40, 75));
    // Described again, the document gives its pixels back, and that description builds.
    r = runTool("describe " + shellWord(document));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"png\": \"iVBOR"), std::string::npos);
    std::ofstream(dir / "again.json") << r.out;
    EXPECT_EQ(runTool("build " + shellWord(dir / "again.json") + " -o " + shellWord(dir / "again.pft")).status, 0);
}

TEST_F(RenderToolTest, TheGeometryExampleFillsItsTextLightsItsSphereAndMoves) {
    const std::string example = std::string(VX_EXAMPLES_DIR) + "/geometry/geometry.json";
    vxtest::ToolRun r = runTool("render " + shellWord(example) + " --frames 3 --seconds-per-frame 0.5 --out " +
                                shellWord(dir / "out"));
    ASSERT_EQ(r.status, 0) << r.err;
    QImage first(QString::fromStdString((dir / "out" / "scene-0000.png").string()));
    QImage last(QString::fromStdString((dir / "out" / "scene-0002.png").string()));
    ASSERT_EQ(first.size(), QSize(480, 360));
    ASSERT_EQ(last.size(), QSize(480, 360));
    int golden = 0, differing = 0;
    int left = 480, right = -1, top = 360, bottom = -1;
    for (int y = 0; y < 360; ++y)
        for (int x = 0; x < 480; ++x) {
            const QColor c = first.pixelColor(x, y);
            // The text's ink is golden; the sphere's paint blue.
            if (c.red() > 100 && c.red() > c.green() && c.green() > 2 * c.blue()) ++golden;
            if (c.blue() > c.red() + 25 && c.blue() > 60 && y > 150) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
            if (first.pixel(x, y) != last.pixel(x, y)) ++differing;
        }
    // Six letters 0.75 units high at 120 pixels per unit fill thousands of pixels (outlines alone
    // would be a few hundred).
    EXPECT_GT(golden, 5000) << "the text is not filled";
    ASSERT_GT(right - left, 40) << "no sphere";
    // The light is at the upper left: that side of the sphere is the brighter.
    auto brightness = [&](int x, int y) {
        const QColor c = first.pixelColor(x, y);
        return c.red() + c.green() + c.blue();
    };
    const int w = right - left, h = bottom - top;
    EXPECT_GT(brightness(left + w / 4, top + h / 4), brightness(left + 3 * w / 4, top + 3 * h / 4) + 60);
    EXPECT_GT(differing, 500) << "the sphere and the ribbon did not move";
}

TEST_F(RenderToolTest, ArgumentsAndDocumentsWithoutScenesAreRefusedClearly) {
    struct Case {
        std::string arguments;
        int status;
        const char* message;
    } cases[] = {
        {"render", 2, "usage: vexilo-tool render"},
        {"render x.pft", 2, "--out DIR are needed"},
        {"render x.pft --out d --size 100", 2, "--size needs WIDTHxHEIGHT"},
        {"render x.pft --out d --frames 0", 2, "--frames needs a whole number"},
        {"render x.pft --out d --seconds-per-frame -1", 2, "--seconds-per-frame needs"},
    };
    for (const Case& c : cases) {
        vxtest::ToolRun r = runTool(c.arguments);
        EXPECT_EQ(r.status, c.status) << c.arguments;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.arguments << ": " << r.err;
    }
    const fs::path empty = dir / "empty.pft";
    ASSERT_EQ(runTool("new " + shellWord(empty)).status, 0);
    vxtest::ToolRun r = runTool("render " + shellWord(empty) + " --out " + shellWord(dir / "out"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("no scene to render"), std::string::npos) << r.err;
    // Nothing to write, and no folder left behind; nor for a document that does not load. A
    // folder that was there stays.
    EXPECT_FALSE(fs::exists(dir / "out"));
    r = runTool("render " + shellWord(dir / "missing.pft") + " --out " + shellWord(dir / "out"));
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(fs::exists(dir / "out"));
    ASSERT_TRUE(fs::create_directory(dir / "kept"));
    EXPECT_EQ(runTool("render " + shellWord(empty) + " --out " + shellWord(dir / "kept")).status, 1);
    EXPECT_TRUE(fs::is_directory(dir / "kept"));
}

}  // namespace
}  // namespace vx::test
