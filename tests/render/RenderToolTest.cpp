// vexilo-tool render on whole documents: a document file and a description run headless, their
// scenes' frames read back from the PNG files written.
#include <QImage>

#include <algorithm>
#include <gtest/gtest.h>

#include <cmath>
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

TEST_F(RenderToolTest, TheExampleSceneTurnsFromFrameToFrameUnderItsBackgroundAndFog) {
    const std::string example = std::string(VX_EXAMPLES_DIR) + "/scene/scene.json";
    vxtest::ToolRun r = runTool("render " + shellWord(example) + " --frames 3 --seconds-per-frame 0.4 --out " +
                                shellWord(dir / "out"));
    ASSERT_EQ(r.status, 0) << r.err;
    QImage first(QString::fromStdString((dir / "out" / "scene-0000.png").string()));
    QImage last(QString::fromStdString((dir / "out" / "scene-0002.png").string()));
    ASSERT_EQ(first.size(), QSize(480, 360));
    ASSERT_EQ(last.size(), QSize(480, 360));
    // The background colour of the properties: (0.05, 0.07, 0.12).
    EXPECT_TRUE(near(at(first, 5, 5), {13, 18, 31, 255}, 1)) << describe(at(first, 5, 5));
    // The white square lies 0.5 behind the origin; the frame is at z = 1 with the eye at
    // d = 1.5 / tan(0.45) before it, so the square is 1.5 + d from the eye. Linear fog from 3 to
    // 6.5 keeps f = (6.5 - (1.5 + d)) / 3.5 of the white and mixes in the fog colour.
    const double d = 1.5 / std::tan(0.45), f = (6.5 - (1.5 + d)) / 3.5;
    auto mix = [&](double fog) { return int(std::lround((f + (1 - f) * fog) * 255)); };
    const RGBA fogged{mix(0.35), mix(0.4), mix(0.5), 255};
    int differing = 0, square = 0;
    for (int y = 0; y < 360; ++y)
        for (int x = 0; x < 480; ++x) {
            if (first.pixel(x, y) != last.pixel(x, y)) ++differing;
            const QColor c = first.pixelColor(x, y);
            if (near({c.red(), c.green(), c.blue(), c.alpha()}, fogged, 2)) ++square;
        }
    EXPECT_GT(differing, 8) << "the points did not move";
    // The square's outline: about 2 x (228 + 194) pixels.
    EXPECT_GT(square, 700) << "no fogged outline of " << describe(fogged);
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
}

}  // namespace
}  // namespace vx::test
