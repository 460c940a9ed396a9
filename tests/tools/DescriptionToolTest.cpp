// vexilo-tool build and describe: the bundled examples are built into the build folder, run for a
// few seconds of document time, and print the values worked out by hand below; describe prints
// them back; faulty descriptions exit with their place and write nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ToolRun.h"

namespace {

namespace fs = std::filesystem;

using vxtest::shellWord;
using vxtest::runTool;
using vxtest::ToolRun;

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The examples are built here, in the build folder, beside the tool's own folder.
fs::path outputFolder() {
    const fs::path dir = fs::path(VX_TOOL_PATH).parent_path().parent_path() / "examples";
    fs::create_directories(dir);
    return dir;
}

fs::path example(const std::string& name) { return fs::path(VX_SOURCE_DIR) / "examples" / name / (name + ".json"); }

// Builds an example into the build folder; answers the document's path.
fs::path built(const std::string& name, const std::string& extension = "pft") {
    const fs::path doc = outputFolder() / (name + "." + extension);
    const ToolRun r = runTool("build " + shellWord(example(name)) + " -o " + shellWord(doc) + (extension == "cft" ? " --compact" : ""));
    EXPECT_EQ(r.status, 0) << r.err;
    return doc;
}

std::string printed(const std::vector<std::pair<std::string, std::string>>& values) {
    std::string out;
    for (const auto& [name, value] : values) out += name + " = " + value + "\n";
    return out;
}

struct Expected {
    const char* example;
    const char* seconds;  // of document time
    std::vector<std::pair<std::string, std::string>> values;
};

TEST(DescriptionTool, EveryExampleRunsWithTheValuesWorkedOutByHand) {
    const std::vector<Expected> cases = {
        // Ticks at 0.5 and 1.0 s; score = ticks * 10 + 1.
        {"counter", "1.25", {{"ticks", "2"}, {"score", "21"}}},
        // a = 3, b = 4: sum = a * b + b; half = sum / 2; rest = half mod a; ratio = (sum - a) / b;
        // inverse = 1 / b; whole = floor(ratio); corner (3, 4, 0): length 5, height 4; with east
        // (2, 0, 0) from the origin: dot 2 * 3 = 6, cross 2 * 4 = 8; total = length * dot + whole.
        {"arithmetic",
         "0",
         {{"sum", "16"}, {"half", "8"}, {"rest", "2"}, {"ratio", "3.25"},
          {"inverse", "0.25"}, {"whole", "3"}, {"length", "5"}, {"height", "4"},
          {"dot", "6"}, {"cross", "8"}, {"total", "33"}}},
        // Two ticks: the fork took start (100), then next twice: 105, 110; next = total + 5.
        {"loop", "1.25", {{"ticks", "2"}, {"total", "110"}, {"next", "115"}}},
        // The sequencer ends on the last member, 5; before holds 2 + 3, total 2 + 3 + 5.
        {"sequencer", "0", {{"current", "5"}, {"before", "5"}, {"total", "10"}}},
        // input 7 enters as x: tripled 21 leaves as y; output = y + 1.
        {"bubble", "0", {{"tripled", "21"}, {"y", "21"}, {"output", "22"}}},
        // The loop collects 1, 4, 9, 16, 25 and shows its first step again; member 4 is 25. The
        // secants from 1 evaluate 1, 2, 4/3, 1.4 and 1.414634 (error 0.00119) and hold 1.414211.
        {"iteration",
         "0",
         {{"squares", "5 elements"}, {"square", "1"}, {"count", "5"}, {"last", "25"},
          {"root", "1.4142114"}, {"error", "0.0011897087"}}},
        // room 3 x 4 = 12 and hall 2 x 10 = 20 through one bubble; total 32.
        {"clones", "0", {{"room", "2 elements"}, {"total", "32"}}},
        // Index 2.7 is member 2; four members; five once flattened; member 0 moved to 2 puts 20
        // first; 70 held below 50; the last two members from the end; the first draw of seed 1
        // is 16807 / 10^8.
        {"lists",
         "0",
         {{"third", "30"}, {"count", "4"}, {"flatCount", "5"}, {"first", "20"},
          {"held", "50"}, {"Item n", "40"}, {"Item n-1", "30"}, {"draw", "0.00016807"},
          // Two rows packed; the slot holds forty after the merged "unit": three keys.
          {"packedCount", "2"}, {"size", "40"}, {"entries", "3"}}},
    };
    for (const Expected& c : cases) {
        SCOPED_TRACE(c.example);
        std::string prints;
        for (const auto& [name, value] : c.values) prints += " --print " + shellWord(name);
        for (const char* extension : {"pft", "cft"}) {
            SCOPED_TRACE(extension);
            const fs::path doc = built(c.example, extension);
            const ToolRun r = runTool("run " + shellWord(doc) + " --seconds " + c.seconds + prints);
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.out, printed(c.values));
        }
    }
}

TEST(DescriptionTool, DescribePrintsTheExamplesBackAsWritten) {
    for (const char* name : {"counter", "arithmetic", "loop", "sequencer", "bubble", "iteration", "clones", "lists"}) {
        SCOPED_TRACE(name);
        const fs::path doc = built(name);
        const ToolRun r = runTool("describe " + shellWord(doc));
        ASSERT_EQ(r.status, 0) << r.err;
        const nlohmann::json written = nlohmann::json::parse(slurp(example(name)), nullptr, true, true);
        EXPECT_EQ(nlohmann::json::parse(r.out), written) << r.out;
    }
}

// Converting documents that hold broadcasts (their first pass computes them) touches no network:
// nothing listens, publishes or browses, so no discovery line is logged, even without a daemon.
TEST(DescriptionTool, ConvertingBroadcastDocumentsLeavesTheNetworkAlone) {
    const fs::path dir = outputFolder();
    for (const char* name : {"broadcast-receiver", "broadcast-sender"}) {
        SCOPED_TRACE(name);
        const fs::path doc = dir / (std::string(name) + ".pft");
        const fs::path again = dir / (std::string(name) + "-resaved.cft");
        for (const std::string& command :
             {"build " + shellWord(example(name)) + " -o " + shellWord(doc), "check " + shellWord(doc),
              "describe " + shellWord(doc), "resave " + shellWord(doc) + " " + shellWord(again) + " --compact"}) {
            SCOPED_TRACE(command);
            const ToolRun r = runTool(command);
            EXPECT_EQ(r.status, 0) << r.err;
            for (const char* line : {"netService", "NetService", "Service discovery", "Broadcast:"})
                EXPECT_EQ((r.err + r.out).find(line), std::string::npos) << r.err;
        }
        fs::remove(again);
    }
}

TEST(DescriptionTool, AFaultyDescriptionExitsWithItsPlaceAndWritesNothing) {
    const fs::path dir = outputFolder();
    const fs::path desc = dir / "faulty.json", doc = dir / "faulty.pft";
    fs::remove(doc);
    std::ofstream(desc) << R"({"nodes": [
        {"name": "a", "class": "Parameter", "value": 1},
        {"name": "b", "operation": "Linear", "operands": {"Reference parameter": "c"}}]})";
    const ToolRun r = runTool("build " + shellWord(desc) + " -o " + shellWord(doc));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("/nodes/1/operands/Reference parameter: no node has the identifier \"c\""), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty());
    EXPECT_FALSE(fs::exists(doc));

    EXPECT_EQ(runTool("build " + shellWord(desc)).status, 2);                    // no output named
    EXPECT_EQ(runTool("describe " + shellWord(dir / "no-such.pft")).status, 1);  // no document
    EXPECT_EQ(runTool("describe " + shellWord(desc)).status, 1);                 // not a document
    fs::remove(desc);
}

TEST(DescriptionTool, GlyphsAndExplicitContainersBuildAndDescribeBack) {
    // Operations of the system and collection layers are known to build and describe alike.
    const fs::path dir = outputFolder();
    const fs::path desc = dir / "glyphs.json", doc = dir / "glyphs.pft";
    const std::string text = R"({
  "version": 1,
  "nodes": [
    {"name": "origin", "class": "Vector", "value": [0, 1, 0]},
    {"name": "letters", "class": "Container", "operation": "Glyph", "operands": {"Reference": "origin"}},
    {"name": "copies", "class": "ExplicitContainer", "operation": "CopExplicit", "operands": {"Reference": "letters"}},
    {"name": "placed", "class": "ExplicitContainer", "operation": "Explicit", "contents": ["corner"]},
    {"name": "corner", "class": "Vector", "value": [1, 1, 0], "father": "placed"}
  ]
})";
    std::ofstream(desc) << text;
    const ToolRun b = runTool("build " + shellWord(desc) + " -o " + shellWord(doc));
    ASSERT_EQ(b.status, 0) << b.err;
    const ToolRun d = runTool("describe " + shellWord(doc));
    ASSERT_EQ(d.status, 0) << d.err;
    EXPECT_EQ(nlohmann::json::parse(d.out), nlohmann::json::parse(text)) << d.out;
    fs::remove(desc);
    fs::remove(doc);
}

TEST(DescriptionTool, RunLaysOutGlyphsWithNoDisplay) {
    // "AB" is two contours for the A (outside and counter) and three for the B.
    const fs::path dir = outputFolder();
    const fs::path desc = dir / "ab.json";
    std::ofstream(desc) << R"({"version": 1, "nodes": [
      {"name": "origin", "class": "Vector", "value": [0, 0, 0]},
      {"name": "wording", "class": "Data", "value": {"TEXT": "AB", "FONT": "DejaVu Sans", "SIZE": 1}},
      {"name": "letters", "class": "Container", "operation": "Glyph", "operands": {"Reference": "origin", "Attributes": "wording"}}
    ]})";
    const ToolRun r = runTool("run " + shellWord(desc) + " --print letters");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("letters = 5 elements"), std::string::npos) << r.out << r.err;
    fs::remove(desc);
}

}  // namespace
