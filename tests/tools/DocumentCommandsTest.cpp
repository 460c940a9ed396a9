// Runs the built vexilo-tool's document commands: new, check, resave and run, on documents built
// from small descriptions (vexilo-tool build) in a scratch folder.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "ToolRun.h"

namespace fs = std::filesystem;

namespace {

using vxtest::shellWord;
using vxtest::runTool;
using vxtest::ToolRun;

// Drives the document commands as separate processes and judges them by exit status, printed text
// and the files they leave. Each test starts in an empty scratch folder; built() writes a JSON
// description there, runs the tool's build command on it and hands back the document's path for
// the command under test. The expected statuses follow one pattern: 0 for success, 1 when a
// document or a node name is at fault, 2 when the command line itself is.
class DocumentCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs running at the same time apart, and the test's name
        // keeps the tests of one process apart.
        dir_ = fs::temp_directory_path() /
               ("vexilo-tool-docs-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A process id can come round again, so leftovers of an earlier run are cleared first;
        // removing a folder that does not exist is no error.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    // A document built from a description written here.
    std::string built(const std::string& name, const std::string& description) {
        const std::string desc = path(name + ".json");
        // The unnamed stream is closed at the end of this statement, so the text is on disk before
        // the tool, another process, opens it.
        std::ofstream(desc) << description;
        const std::string doc = path(name + ".pft");
        const ToolRun r = runTool("build " + shellWord(desc) + " -o " + shellWord(doc));
        // ASSERT_EQ needs a function returning void, so a failed build is only recorded here and
        // the caller still gets the path.
        EXPECT_EQ(r.status, 0) << r.err;
        return doc;
    }

    // The operands work out as sum = a * b + b = 3 * 4 + 4 = 16, the value the tests below look
    // for.
    std::string arithmetic() {
        return built("arithmetic", R"({"version": 1, "nodes": [
            {"name": "a", "class": "Parameter", "value": 3},
            {"name": "b", "class": "Parameter", "value": 4},
            {"name": "sum", "class": "Parameter", "operation": "Linear",
             "operands": {"Reference parameter": "a", "Linear factor": "b", "Affine modifier": "b"}}]})");
    }

    fs::path dir_;
};

TEST_F(DocumentCommandsTest, NewWritesAnEmptyDocumentThatChecksClean) {
    for (const char* name : {"empty.pft", "empty.cft"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(runTool("new " + shellWord(path(name))).status, 0);
        ASSERT_TRUE(fs::exists(path(name)));
        const ToolRun r = runTool("check " + shellWord(path(name)));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("0 user nodes"), std::string::npos) << r.out;
        // "empty." fills indexes 0 to 5, so name[6] is the extension's first letter: 'c' for cft,
        // 'p' for pft.
        EXPECT_NE(r.out.find(std::string("loaded as ") + (name[6] == 'c' ? "CompactFormat" : "PimFormat")),
                  std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find("consistency: 0 finding(s), 0 faulty node(s)"), std::string::npos) << r.out;
    }
}

TEST_F(DocumentCommandsTest, CheckReportsTheLoadAndFailsOnAFileThatIsNoDocument) {
    const std::string doc = arithmetic();
    ToolRun r = runTool("check " + shellWord(doc));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("3 user nodes"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("replaced classes: 0"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("document log: (empty)"), std::string::npos) << r.out;

    // The extension is right and the content is not, so the failure has to come from reading the
    // file.
    std::ofstream(path("junk.pft")) << "not a document";
    r = runTool("check " + shellWord(path("junk.pft")));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("junk.pft"), std::string::npos) << r.err;
    EXPECT_EQ(runTool("check").status, 2);
    EXPECT_EQ(runTool("check " + shellWord(path("missing.pft"))).status, 1);
}

TEST_F(DocumentCommandsTest, ResaveWritesBothFormatsAndKeepsTheValues) {
    const std::string doc = arithmetic();
    ASSERT_EQ(runTool("resave " + shellWord(doc) + " " + shellWord(path("again.pft"))).status, 0);
    ASSERT_EQ(runTool("resave " + shellWord(doc) + " " + shellWord(path("small.cft")) + " --compact").status, 0);
    for (const char* name : {"again.pft", "small.cft"}) {
        SCOPED_TRACE(name);
        const ToolRun r = runTool("run " + shellWord(path(name)) + " --print sum");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "sum = 16\n");
    }
    // Resaving a resaved document writes the same bytes.
    ASSERT_EQ(runTool("resave " + shellWord(path("again.pft")) + " " + shellWord(path("third.pft"))).status, 0);
    // third.pft was made from again.pft, so two outputs of resave are compared; the bytes that
    // build wrote are not part of the claim.
    std::ifstream a(path("again.pft"), std::ios::binary), b(path("third.pft"), std::ios::binary);
    const std::string first{std::istreambuf_iterator<char>(a), std::istreambuf_iterator<char>()};
    const std::string second{std::istreambuf_iterator<char>(b), std::istreambuf_iterator<char>()};
    EXPECT_EQ(first, second);

    // A failed resave leaves no file.
    EXPECT_EQ(runTool("resave " + shellWord(path("missing.pft")) + " " + shellWord(path("out.pft"))).status, 1);
    EXPECT_FALSE(fs::exists(path("out.pft")));
    EXPECT_EQ(runTool("resave " + shellWord(doc)).status, 2);
}

TEST_F(DocumentCommandsTest, RunPrintsNamedValuesAfterTheGivenDocumentTime) {
    const std::string doc = arithmetic();
    ToolRun r = runTool("run " + shellWord(doc) + " --print sum --print a");
    EXPECT_EQ(r.status, 0) << r.err;
    // Values come in the order of the --print options, not of the nodes: a is declared first but
    // printed second.
    EXPECT_EQ(r.out, "sum = 16\na = 3\n");

    // A timer ticks on its own thread, following the document's clock.
    const std::string counter = built("counter", R"({"version": 1, "nodes": [
        {"name": "period", "class": "Parameter", "value": 0.2},
        {"name": "ticks", "class": "Parameter", "operation": "Timer", "operands": {"Interval": "period"}},
        {"name": "ten", "class": "Parameter", "value": 10},
        {"name": "score", "class": "Parameter", "operation": "Linear",
         "operands": {"Reference parameter": "ticks", "Linear factor": "ten"}}]})");
    r = runTool("run " + shellWord(counter) + " --seconds 0.7 --print ticks --print score");
    ASSERT_EQ(r.status, 0) << r.err;
    float ticks = -1, score = -1;
    // Both fields must be read, or the comparisons below would work on the -1 placeholders.
    ASSERT_EQ(std::sscanf(r.out.c_str(), "ticks = %f\nscore = %f", &ticks, &score), 2) << r.out;
    // Ticks came (how many depends on the machine's load), and the values are those of one pass.
    EXPECT_GE(ticks, 1.0f);
    // Exact comparison holds for floats here, since small whole numbers times ten have no
    // rounding: 3 ticks give 30. A score taken from another pass than ticks would break it.
    EXPECT_EQ(score, ticks * 10.0f);

    r = runTool("run " + shellWord(doc) + " --print nothing --print a");
    // An unknown name makes the run fail but does not stop it: the a asked for after it is still
    // printed.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "a = 3\n");
    EXPECT_NE(r.err.find("no node named 'nothing'"), std::string::npos) << r.err;
    EXPECT_EQ(runTool("run " + shellWord(doc) + " --seconds soon").status, 2);
    EXPECT_EQ(runTool("run").status, 2);
}

}  // namespace
