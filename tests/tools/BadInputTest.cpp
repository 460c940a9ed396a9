// The tool on damaged and unusual input, as made on purpose: each gets one clear error (or a
// result that builds back), never a crash, a hang, a silent loss or a bare library message. The
// inputs that showed a fault are kept in fixtures/damaged.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <nlohmann/json.hpp>

#include "ToolRun.h"

namespace fs = std::filesystem;

namespace {

using vxtest::runTool;
using vxtest::shellWord;
using vxtest::ToolRun;

fs::path damaged(const std::string& name) { return fs::path(VX_TOOL_FIXTURES) / "damaged" / name; }

}  // namespace

namespace vxtest {
// Reads in binary so that no byte is changed on the way. A file that cannot be opened gives an
// empty string and no exception, so a lost fixture shows up later as an error text that does not
// match.
inline std::string readFileText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
}  // namespace vxtest

namespace {

// Steps on by one character after a hit, so overlapping hits count too: "aa" is found twice in
// "aaa". The word must not be empty, as an empty one matches at every position.
size_t occurrences(const std::string& text, const std::string& word) {
    size_t n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
    return n;
}

// The tool's own lines of standard error (the document's log may add others).
std::vector<std::string> toolLines(const std::string& err) {
    std::vector<std::string> lines;
    size_t at = 0;
    // A line counts once its newline is found, so an unfinished last line is left out. The 12 is
    // the length of "vexilo-tool:", and the prefix must stand at the line's start, not further in.
    for (size_t end; (end = err.find('\n', at)) != std::string::npos; at = end + 1)
        if (err.compare(at, 12, "vexilo-tool:") == 0) lines.push_back(err.substr(at, end - at));
    return lines;
}

// Gives each test a folder of its own, made before the test body and removed after it, with
// helpers that name and write files there.
class BadInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name keep tests that run at the same time in separate
        // processes out of each other's files.
        dir_ = fs::temp_directory_path() / ("vexilo-bad-input-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what a killed run with the same process id may have left; otherwise the checks
        // that no output exists could trip over an old file.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    // Joins the name to the folder and creates nothing, so it serves as well for files that must
    // be missing and for outputs the tool is to write.
    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    std::string write(const std::string& name, const std::string& text) {
        // The stream is a temporary that closes at the end of this statement, so the text is on
        // disk before the path goes to a tool run. An existing file of that name is replaced,
        // which lets loops reuse one name.
        std::ofstream(path(name), std::ios::binary) << text;
        return path(name);
    }
    // A typed archive of `depth` nested lists, as a damaged document might hold.
    std::string nestedArchive(const std::string& name, size_t depth) {
        using namespace std::string_literals;
        // The header, a list's class chain and its count type; then each list holds the next.
        const std::string h = "\x04\x0bstreamtyped\x81\xe8\x03"s + "\x84\x01@"s +
                              "\x84\x84\x84\x07NSArray\x00\x84\x84\x08NSObject\x00\x85"s + "\x84\x01i\x01"s;
        // Built with a loop, so the test itself needs no deep call stack. Depth 3 gives two
        // openers of 5 bytes, the innermost list of 6 and three closing bytes: 19 in all, or 6 *
        // depth + 1.
        std::string body;
        body.reserve(depth * 6);
        for (size_t i = 1; i < depth; ++i) body += "\x92\x84\x93\x95\x01"s;
        // The innermost list has a count of 0, where the others have 1. The s suffix keeps that
        // zero byte; a plain literal would end there when turned into a string.
        body += "\x92\x84\x93\x95\x00\x86"s;
        body.append(depth, '\x86');
        return write(name, h + body);
    }
    // Set in SetUp, so path() and write() work from the test body on, not in a constructor.
    fs::path dir_;
};

TEST_F(BadInputTest, SpecialFilesAreRefusedAtOnceWithTheirKind) {
    const std::string fifo = path("pipe.pft");
    // Nothing ever writes to this pipe, so a plain open for reading would block for good. The tool
    // has to learn the file's kind before it opens it, or this test hangs.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string file, kind;
    };
    // /dev/zero has no end, so a command that tried to read it whole would not finish either.
    const std::vector<Case> files = {{fifo, "is a pipe"}, {"/dev/zero", "is a device"}, {dir_.string(), "is a folder"}};
    for (const Case& f : files)
        for (const std::string command : {"check", "describe", "dump", "dump --json", "run", "recode", "resave", "build"}) {
            SCOPED_TRACE(command + " " + f.file);
            const bool output = command == "recode" || command == "resave";
            const std::string out = path("out.pft");
            // The commands take their output in three ways: build after -o, recode and resave as a
            // second plain argument, the others not at all. The brackets are needed because +
            // binds tighter than ?:.
            const ToolRun r = runTool(command + " " + shellWord(f.file) + (command == "build" ? " -o " : output ? " " : "") +
                                      (output || command == "build" ? shellWord(out) : ""));
            EXPECT_EQ(r.status, 1) << r.err;
            EXPECT_NE(r.err.find(f.kind), std::string::npos) << r.err;
            // Checked after every run, also for commands given no output. All runs share the one
            // name, so a file left by one would fail the later ones too.
            EXPECT_FALSE(fs::exists(out));
        }
}

TEST_F(BadInputTest, ALoadErrorIsSaidOnceWithThePathOnce) {
    const std::string missing = path("missing.pft");
    for (const std::string command : {"check", "describe", "run", "dump"}) {
        SCOPED_TRACE(command);
        const ToolRun r = runTool(command + " " + shellWord(missing));
        EXPECT_EQ(r.status, 1);
        // An exact count, because an error passed up through several layers is easily printed or
        // wrapped twice. The folder's name does not hold "missing.pft", so a single mention of the
        // path counts as one.
        EXPECT_EQ(occurrences(r.err, "cannot be opened"), 1u) << r.err;
        EXPECT_EQ(occurrences(r.err, "missing.pft"), 1u) << r.err;
    }
}

// A load that fails says first what happened to the file, the reader's words after; check --json
// gives that first sentence beside the reader's message.
TEST_F(BadInputTest, LoadFailuresSayWhatHappenedToTheFileFirst) {
    const std::string whole = path("whole.pft");
    ASSERT_EQ(runTool("new " + shellWord(whole)).status, 0);
    std::ifstream in(whole, std::ios::binary);
    // The extra brackets round the first iterator keep this from being read as the declaration of
    // a function.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Makes sure that the half written below is at least 10 bytes long, so that the cut file is a
    // case apart from the empty one.
    ASSERT_GT(bytes.size(), 20u);
    // Opening the stream is what creates the file; nothing is written to it. The case
    // "missing.pft" is the one name here that is never created.
    std::ofstream(path("empty.pft"), std::ios::binary).flush();
    std::ofstream(path("cut.pft"), std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    struct Case {
        std::string file, summary, detail;
    };
    const std::vector<Case> cases = {
        {"missing.pft", "The file cannot be opened: No such file or directory.", ""},
        {"empty.pft", "The file is empty.", " The file could not be read: at byte 0: expected the streamer version"},
        {"cut.pft", "The file is cut short (it may be incomplete or damaged).", " The file could not be read: at byte "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const ToolRun r = runTool("check " + shellWord(path(c.file)));
        EXPECT_EQ(r.status, 1);
        // Found at position 0, the text must open standard error, with nothing before it. The
        // detail follows the summary directly, hence its leading space; for the cut file the byte
        // offset is left open.
        EXPECT_EQ(r.err.find("vexilo-tool: " + path(c.file) + ": " + c.summary + c.detail), 0u) << r.err;
        const ToolRun j = runTool("check --json " + shellWord(path(c.file)));
        // With false as the last argument bad text does not throw here but gives a discarded
        // value, and value() on that throws, so output that is not JSON still fails the test.
        const nlohmann::json out = nlohmann::json::parse(j.out, nullptr, false);
        EXPECT_EQ(out.value("summary", ""), c.summary) << j.out;
    }
}

TEST_F(BadInputTest, LongNamesAreCutInMessages) {
    // 1 << 20 is 1048576 characters, the size the message must name. The key stands in the
    // description twice, as an operand's name and as an operation, so both kinds of message are
    // put to the test.
    const std::string key(1 << 20, 'k');
    const std::string desc = write("long.json", R"({"version": 1, "nodes": [{"name": "a", "class": "Parameter", "value": 1},
        {"name": "b", "class": "Parameter", "operation": "Linear", "operands": {")" + key + R"(": "a"}},
        {"name": "c", "class": "Parameter", "operation": ")" + key + R"("}]})");
    const ToolRun r = runTool("build " + shellWord(desc) + " -o " + shellWord(path("long.pft")));
    EXPECT_EQ(r.status, 1);
    // A single uncut name would already take this past a million bytes.
    EXPECT_LT(r.err.size(), 4000u);
    EXPECT_GE(toolLines(r.err).size(), 1u) << r.err;
    // The size given is that of the whole name, not of the part shown, so the reader can tell how
    // much was cut.
    EXPECT_NE(r.err.find("\u2026 (1048576 bytes)"), std::string::npos);
}

TEST_F(BadInputTest, TextThatIsNotJsonIsRefusedInWords) {
    struct Case {
        std::string text, error;
    };
    const std::vector<Case> cases = {
        {std::string(vxtest::readFileText(damaged("number-overflow.json"))), "not JSON: number overflow parsing '7777e7777"},
        {"{\"version\": 1,\n \"nodes\": [}", "not JSON: parse error at line 2, column 12"},
        {std::string("{\"version\": 1, \"nodes\": [{\"name\": \"a\xff\"}]}"), "not JSON: parse error at line 1, column 37"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        const ToolRun r = runTool("build " + shellWord(write("bad.json", c.text)) + " -o " + shellWord(path("bad.pft")));
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
        // The JSON library begins its own messages with "[json.exception...", which must not reach
        // the user.
        EXPECT_EQ(r.err.find("json.exception"), std::string::npos) << r.err;
    }
}

TEST_F(BadInputTest, DescriptionsNestedTooDeepAreRefusedWithTheirPlace) {
    struct Case {
        const char* fixture;
        const char* place;
    };
    // The first case ties the place to the start of the tool's message, right after the file's
    // path; the other two look for the place alone.
    for (const Case c : {Case{"deep-settings.json", "vexilo-tool: %s: /settings/a/a/a/"},
                         Case{"deep-property.json", "/nodes/0/properties/X/0/0/0/"},
                         Case{"deep-property-17000.json", "/nodes/0/properties/X/0/0/0/"}}) {
        SCOPED_TRACE(c.fixture);
        const ToolRun r = runTool("build " + shellWord(damaged(c.fixture)) + " -o " + shellWord(path("deep.pft")));
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("nested more than 256 levels deep"), std::string::npos) << r.err;
        std::string place = c.place;
        // The fixture's path is known only at run time, so it is put in here for the two
        // characters "%s".
        if (place.find("%s") != std::string::npos) place.replace(place.find("%s"), 2, damaged(c.fixture).string());
        EXPECT_NE(r.err.find(place), std::string::npos) << r.err.substr(0, 300);
        EXPECT_FALSE(fs::exists(path("deep.pft")));
    }
    // Just within the limit: it builds, and what build wrote describes and builds again.
    std::string nested = "1";
    // Wraps the 1 in 250 arrays. The root object, the node list, the node and its properties add
    // four, so the text is nested 254 deep, against the 256 the error names.
    for (int i = 0; i < 250; ++i) nested = "[" + nested + "]";
    const std::string desc = write("within.json", R"({"version": 1, "nodes": [{"name": "p", "class": "Parameter",
        "value": 1, "properties": {"X": )" + nested + "}}]}");
    ASSERT_EQ(runTool("build " + shellWord(desc) + " -o " + shellWord(path("within.pft"))).status, 0);
    const ToolRun described = runTool("describe " + shellWord(path("within.pft")));
    ASSERT_EQ(described.status, 0) << described.err;
    const std::string again = write("again.json", described.out);
    EXPECT_EQ(runTool("build " + shellWord(again) + " -o " + shellWord(path("again.pft"))).status, 0);
    // Compares the two descriptions rather than the two files, so the round trip must keep the
    // content but need not give the same bytes.
    EXPECT_EQ(runTool("describe " + shellWord(path("again.pft"))).out, described.out);
}

TEST_F(BadInputTest, ArchivesNestedPastTheLimitAreRefusedByEveryCommand) {
    // Past the limit of 250000 that the message names. Only the depth is at fault: the same
    // builder with 200000 makes the archive that dump accepts below.
    const std::string deep = nestedArchive("deep.pft", 265234);
    for (const std::string command : {"check", "describe", "run", "dump", "recode", "resave"}) {
        SCOPED_TRACE(command);
        const bool output = command == "recode" || command == "resave";
        const ToolRun r = runTool(command + " " + shellWord(deep) + (output ? " " + shellWord(path("out.pft")) : ""));
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("objects nested more than 250000 levels deep"), std::string::npos) << r.err;
        // One line exactly: the refusal must not be repeated by a later step of the same command.
        EXPECT_EQ(toolLines(r.err).size(), 1u) << r.err;
    }
    // Within the limit the archive is read and released whole: dump prints it, the document
    // commands refuse it as no document.
    const std::string within = nestedArchive("within.pft", 200000);
    const ToolRun dumped = runTool("dump " + shellWord(within));
    EXPECT_EQ(dumped.status, 0) << dumped.err;
    EXPECT_NE(dumped.out.find("[200000] "), std::string::npos);
    const ToolRun checked = runTool("check " + shellWord(within));
    EXPECT_EQ(checked.status, 1);
    // Here the refusal is about what the archive holds, which shows that the reader got through
    // the nesting and the depth limit played no part.
    EXPECT_NE(checked.err.find("a document has at least two"), std::string::npos) << checked.err;
}

TEST_F(BadInputTest, NumbersOutOfRangeAreRefusedAndNonFiniteOnesBuildBack) {
    const ToolRun huge = runTool("build " + shellWord(damaged("huge-float-value.json")) + " -o " + shellWord(path("h.pft")));
    EXPECT_EQ(huge.status, 1);
    EXPECT_NE(huge.err.find("/nodes/0/value: 1e+300 is beyond the range of a float32 value"), std::string::npos) << huge.err;
    EXPECT_FALSE(fs::exists(path("h.pft")));

    struct Case {
        const char* value;
        const char* error;  // none: builds
    };
    // The cases lie on both sides of the float32 limit, about 3.4028235e38: that value builds and
    // 1e39 does not. An infinity written out as {"real": "-inf"} is a value in its own right, not
    // an overflow, so it builds.
    for (const Case c : {Case{R"({"$number": 300, "type": "c"})", "/nodes/0/properties/X/$number: 300 is beyond the range"},
                         Case{R"({"$number": 2.5, "type": "i"})", "/nodes/0/properties/X/$number: a number of type \"i\" is a whole number"},
                         Case{R"({"$number": 1e39, "type": "f"})", "/nodes/0/properties/X/$number: 1e+39 is beyond the range"},
                         Case{R"({"$number": {"real": "-inf"}, "type": "f"})", nullptr},
                         Case{R"({"real": "nan"})", nullptr}, Case{"3.4028235e38", nullptr}}) {
        SCOPED_TRACE(c.value);
        const std::string desc = write("n.json", std::string(R"({"version": 1, "nodes": [{"name": "p", "class": "Parameter",
            "value": 1, "properties": {"X": )") + c.value + "}}]}");
        const ToolRun r = runTool("build " + shellWord(desc) + " -o " + shellWord(path("n.pft")));
        if (c.error) {
            EXPECT_EQ(r.status, 1);
            EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
        } else {
            EXPECT_EQ(r.status, 0) << r.err;
        }
    }

    // NaN and infinities a document holds: described, built back, run and dumped distinctly.
    const std::string desc = write("inf.json", R"({"version": 1, "nodes": [
        {"name": "up", "class": "Parameter", "value": {"real": "inf"}},
        {"name": "down", "class": "Vector", "value": [{"real": "-inf"}, 0.1, {"real": "nan"}]},
        {"name": "tiny", "class": "Parameter", "value": 1.0e-45}]})");
    ASSERT_EQ(runTool("build " + shellWord(desc) + " -o " + shellWord(path("inf.pft"))).status, 0);
    const ToolRun described = runTool("describe " + shellWord(path("inf.pft")));
    ASSERT_EQ(described.status, 0) << described.err;
    // JSON has no literal for infinity or NaN, so they travel as an object with the key "real".
    EXPECT_NE(described.out.find(R"("value": {"real": "inf"})"), std::string::npos) << described.out;
    EXPECT_NE(described.out.find(R"([{"real": "-inf"}, 0.1, {"real": "nan"}])"), std::string::npos) << described.out;
    const std::string again = write("again.json", described.out);
    ASSERT_EQ(runTool("build " + shellWord(again) + " -o " + shellWord(path("again.pft"))).status, 0);
    EXPECT_EQ(runTool("describe " + shellWord(path("again.pft"))).out, described.out);
    const ToolRun run = runTool("run " + shellWord(path("inf.pft")) + " --print up --print down --print tiny");
    // 1e-45 is below the normal float32 range and is stored as the smallest positive one, about
    // 1.4e-45. It must come out in the shortest digits that read back the same, not as 0, just as
    // 0.1 must not show its rounding error.
    EXPECT_EQ(run.out, "up = inf\ndown = X=-inf Y=0.1 Z=nan\ntiny = 1e-45\n");
    // The nodes are in the archive the document file holds as a block of bytes.
    const ToolRun outer = runTool("dump --json " + shellWord(path("inf.pft")));
    ASSERT_EQ(outer.status, 0);
    std::string graph;
    std::vector<const nlohmann::json*> stack{};
    const nlohmann::json file = nlohmann::json::parse(outer.out);
    stack.push_back(&file);
    // Walks the whole JSON tree with a stack of its own, as the place of the block is not fixed
    // here. The pointers lead into file, which must therefore stay unchanged until the walk ends.
    while (!stack.empty()) {
        const nlohmann::json* v = stack.back();
        stack.pop_back();
        // These digits are the hex form of the first eight bytes of the header that nestedArchive
        // writes, so the block found is itself a typed archive that dump can read.
        if (v->is_object() && v->contains("bytes") && (*v)["bytes"].get<std::string>().starts_with("040b73747265616d"))
            graph = (*v)["bytes"].get<std::string>();
        if (v->is_structured())
            for (const auto& item : *v) stack.push_back(&item);
    }
    ASSERT_FALSE(graph.empty());
    std::string bytes;
    // Two hex digits make one byte: "0b" becomes 11. The bound i + 1 keeps substr from taking half
    // a pair at the end.
    for (size_t i = 0; i + 1 < graph.size(); i += 2) bytes += static_cast<char>(std::stoi(graph.substr(i, 2), nullptr, 16));
    const ToolRun dumped = runTool("dump --json " + shellWord(write("graph.archive", bytes)));
    ASSERT_EQ(dumped.status, 0) << dumped.err;
    // A bare inf or nan in the output would make this fail, as neither is JSON.
    EXPECT_TRUE(nlohmann::json::accept(dumped.out));
    for (const char* form : {R"({"real": "inf"})", R"({"real": "-inf"})", R"({"real": "nan"})", "1e-45"})
        EXPECT_NE(dumped.out.find(form), std::string::npos) << form;
}

TEST_F(BadInputTest, TextsThatAreNotUtf8DescribeAsValidJsonAndBuildBack) {
    // A name holding the byte 0xE9: kept as bytes, built back the same.
    const ToolRun named = runTool("describe " + shellWord(damaged("non-utf8-name.pft")));
    ASSERT_EQ(named.status, 0) << named.err;
    // In UTF-8 the byte e9 opens a sequence of three, but the 64 after it cannot continue one. The
    // name is thus given in hex instead of being patched with a substitute character.
    EXPECT_NE(named.out.find(R"("name": {"$bytes": "70657269e964"})"), std::string::npos) << named.out;
    const std::string desc = write("named.json", named.out);
    ASSERT_EQ(runTool("build " + shellWord(desc) + " -o " + shellWord(path("named.pft"))).status, 0);
    EXPECT_EQ(runTool("describe " + shellWord(path("named.pft"))).out, named.out);

    // An operand key with bytes that are not UTF-8, which the class does not know either, and a
    // class this system lacks: valid JSON, the key kept as bytes, and the placeholder noted in the
    // description itself.
    const ToolRun keyed = runTool("describe " + shellWord(damaged("describe-invalid-utf8.pft")));
    ASSERT_EQ(keyed.status, 0) << keyed.err;
    nlohmann::json parsed;
    ASSERT_NO_THROW(parsed = nlohmann::json::parse(keyed.out));
    // A key in JSON must be a string, so the {"$bytes": ...} object used for values will not do
    // here; the mark and the hex digits are joined into the key itself.
    EXPECT_NE(keyed.out.find(R"("otherOperands": {"$bytes:520d666572656e6365d7706172616d65746572": "length"})"),
              std::string::npos);
    ASSERT_TRUE(parsed.contains("notes"));
    // The notes are turned back into text first, so the class name is found whatever their
    // structure is.
    EXPECT_NE(parsed["notes"].dump().find("Cokrd"), std::string::npos);
    EXPECT_EQ(keyed.err.find("json.exception"), std::string::npos) << keyed.err;
}

// Damaged files that load clean (check reports nothing) describe without notes, and the
// description builds back to a document that describes the same, in the file's own format.
TEST_F(BadInputTest, CleanDamagedDocumentsDescribeAndBuildBackTheSame) {
    struct Case {
        const char* fixture;
        const char* form;  // what the description holds for the damage
    };
    for (const Case c : {Case{"non-utf8-name.pft", R"("name": {"$bytes": "70657269e964"})"},
                         Case{"non-utf8-setting-keys.pft", R"("$bytes:55706461746520c5696d65204f7574": 1.0)"},
                         Case{"foreign-operand-key.pft", R"("otherOperands": {"Oritin": "start"})"}}) {
        SCOPED_TRACE(c.fixture);
        const std::string doc = damaged(c.fixture).string();
        const ToolRun checked = runTool("check " + shellWord(doc));
        ASSERT_EQ(checked.status, 0);
        // One unbroken text pins these lines, their order and that nothing stands between them. It
        // also proves the fixture loads clean, without which the missing notes below would mean
        // little.
        EXPECT_NE(checked.out.find("replaced classes: 0\nlogged while loading: nothing\ndocument log: (empty)\n"
                                   "consistency: 0 finding(s), 0 faulty"),
                  std::string::npos) << checked.out;
        const ToolRun described = runTool("describe " + shellWord(doc));
        ASSERT_EQ(described.status, 0) << described.err;
        // Needed beside the round trip: had the damage been dropped on loading, both descriptions
        // would still agree with each other.
        EXPECT_NE(described.out.find(c.form), std::string::npos) << described.out;
        EXPECT_EQ(described.out.find("\"notes\""), std::string::npos) << described.out;
        const ToolRun built = runTool("build " + shellWord(write("d.json", described.out)) + " -o " + shellWord(path("d.pft")));
        ASSERT_EQ(built.status, 0) << built.err;
        EXPECT_EQ(runTool("describe " + shellWord(path("d.pft"))).out, described.out);
    }
}

TEST_F(BadInputTest, ResaveRefusesToDropTheDataOfMissingClasses) {
    const std::string doc = damaged("unknown-class-resave-loses-data.pft").string();
    const ToolRun refused = runTool("resave " + shellWord(doc) + " " + shellWord(path("out.pft")));
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("Paramxter"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("--drop-unknown"), std::string::npos) << refused.err;
    // Shows that the refusal comes before anything is written, and that the file found at this
    // path later is the work of the second resave.
    EXPECT_FALSE(fs::exists(path("out.pft")));
    // Asked for, the loss is made; the original still reports its replacement.
    EXPECT_EQ(runTool("resave " + shellWord(doc) + " " + shellWord(path("out.pft")) + " --drop-unknown").status, 0);
    EXPECT_TRUE(fs::exists(path("out.pft")));
    // Checked after the resave that drops data, to show that the loss went into the new file and
    // the input was left as it was.
    EXPECT_NE(runTool("check " + shellWord(doc)).out.find("replaced classes: 1"), std::string::npos);
}

}  // namespace
