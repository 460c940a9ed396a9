// vexilo-tool as an author uses it to follow and debug a document: node states, values after each
// pass, traces and profiles of passes, JSON output, every fault of a description at once, readable
// flavours, modes that switch the immediate update, aggregate containers by identifier, and what a
// load logged in check's report.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ToolRun.h"

namespace fs = std::filesystem;

namespace {

using nlohmann::json;
using vxtest::runTool;
using vxtest::shellWord;
using vxtest::ToolRun;

// Each test writes a JSON description into a directory of its own, has the tool build a document
// from it, and then runs other commands on that document, judging them by exit status, standard
// output and error output. Documents that must build go through built(), which reports a failure
// at once, while build() hands back the run so that a test can look at the refusal. Output given
// with --json is parsed and searched by node name. The tests share nothing but these helpers, as
// the directory is made before and removed after each one.
class AuthoringToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name keep test programs running at the same time out of
        // each other's files. Whatever an earlier process with the same id left behind is removed
        // first.
        dir_ = fs::temp_directory_path() / ("vexilo-tool-authoring-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    // Runs after a failed test too, so the documents do not remain for a later look.
    void TearDown() override { fs::remove_all(dir_); }

    // The path comes back unquoted, for file access; on a command line it has to go through
    // shellWord.
    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    // Writes name.json and asks for name.pft beside it. Using a name again within a test
    // overwrites both, as the loops over cases do.
    ToolRun build(const std::string& name, const std::string& description) {
        const std::string desc = path(name + ".json");
        // The temporary stream is closed at the end of this statement, so the description is
        // complete on disk before the tool reads it.
        std::ofstream(desc) << description;
        return runTool("build " + shellWord(desc) + " -o " + shellWord(path(name + ".pft")));
    }
    // A failed build is recorded with the tool's messages, but the path is returned all the same,
    // so the test goes on and its next command fails as well.
    std::string built(const std::string& name, const std::string& description) {
        const ToolRun r = build(name, description);
        EXPECT_EQ(r.status, 0) << r.err;
        return path(name + ".pft");
    }
    // Parsing with exceptions off gives a discarded value for bad JSON, so the failure shows the
    // output itself instead of ending the test with an exception.
    static json parsedOut(const ToolRun& r) {
        json j = json::parse(r.out, nullptr, false);
        EXPECT_FALSE(j.is_discarded()) << r.out;
        return j;
    }
    // The result points into the list, which must outlive it; null means that no entry has the
    // name. Entries without a name count as having an empty one.
    static const json* nodeNamed(const json& list, const std::string& name) {
        for (const json& n : list)
            if (n.value("name", "") == name) return &n;
        return nullptr;
    }

    // A timer ticking every 0.2 s, and a score computed from it.
    std::string counter() {
        // With no further operand connected, score is ticks times ten: after three ticks it reads
        // 30.
        return built("counter", R"({"version": 1, "nodes": [
            {"name": "period", "class": "Parameter", "value": 0.2},
            {"name": "ticks", "class": "Parameter", "operation": "Timer", "operands": {"Interval": "period"}},
            {"name": "ten", "class": "Parameter", "value": 10},
            {"name": "score", "class": "Parameter", "operation": "Linear",
             "operands": {"Reference parameter": "ticks", "Linear factor": "ten"}}]})");
    }

    fs::path dir_;
};

// A node that computed zero and one that cannot be computed (a division by zero): the same
// printed value, told apart by their state.
TEST_F(AuthoringToolTest, StatusTellsAComputedZeroFromAnIrregularNode) {
    const std::string doc = built("states", R"({"version": 1, "nodes": [
        {"name": "zero", "value": 0},
        {"name": "one", "value": 1},
        {"name": "product", "operation": "Linear", "operands": {"Reference parameter": "zero", "Linear factor": "one"}},
        {"name": "broken", "operation": "Linear", "flavour": "divide then keep",
         "operands": {"Reference parameter": "one", "Linear factor": "zero"}}]})");
    // The entries come back in the order of the --print options, so 0 is product, 1 is broken and
    // 2 is zero.
    ToolRun r = runTool("run " + shellWord(doc) + " --json --print product --print broken --print zero");
    ASSERT_EQ(r.status, 0) << r.err;
    const json out = parsedOut(r);
    const json& nodes = out["nodes"];
    ASSERT_EQ(nodes.size(), 3u) << out.dump(2);
    EXPECT_EQ(nodes[0]["value"], 0);
    EXPECT_TRUE(nodes[0]["usable"]);
    EXPECT_EQ(nodes[0]["operation"], "Linear");
    EXPECT_FALSE(nodes[1]["usable"]) << nodes[1].dump();
    const std::vector<std::string> brokenFlags = nodes[1]["flags"];
    // The irregular node is recognised by the missing "regular" flag; which other flags it carries
    // is left open.
    EXPECT_EQ(std::count(brokenFlags.begin(), brokenFlags.end(), "regular"), 0);
    EXPECT_TRUE(nodes[2]["usable"]);
    EXPECT_EQ(nodes[2]["class"], "Parameter");
    // A plain value without an operation carries exactly these two flags, in this order.
    EXPECT_EQ(nodes[2]["flags"], json::array({"regular", "updated"})) << nodes[2].dump();

    // The text output gives the same state in brackets after the value.
    r = runTool("run " + shellWord(doc) + " --status --print product --print broken");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("product = 0  [usable, "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("broken = "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("[not usable, "), std::string::npos) << r.out;
}

TEST_F(AuthoringToolTest, EveryPassFollowsATimerPassByPass) {
    const ToolRun r = runTool("run " + shellWord(counter()) + " --seconds 0.7 --every-pass --json --print ticks --print score");
    ASSERT_EQ(r.status, 0) << r.err;
    const json out = parsedOut(r);
    const json& passes = out["passes"];
    // The load's pass, then one per tick (how many depends on the machine's load).
    ASSERT_GE(passes.size(), 2u) << out.dump(2);
    // Both start below any value a pass can show, so the first pass meets the comparisons too.
    double lastTime = -1, lastTicks = -1;
    int lastPass = 0;
    for (const json& p : passes) {
        // Pass numbers must rise strictly, whereas two passes may share a time, and ticks may
        // stand still from one pass to the next.
        EXPECT_GT(p["pass"].get<int>(), lastPass);
        EXPECT_GE(p["time"].get<double>(), lastTime);
        const json* ticks = nodeNamed(p["nodes"], "ticks");
        const json* score = nodeNamed(p["nodes"], "score");
        ASSERT_TRUE(ticks && score) << p.dump();
        EXPECT_GE((*ticks)["value"].get<double>(), lastTicks);
        // Each pass's values are those of one pass: score follows ticks.
        EXPECT_EQ((*score)["value"].get<double>(), (*ticks)["value"].get<double>() * 10);
        lastPass = p["pass"];
        lastTime = p["time"];
        lastTicks = (*ticks)["value"];
    }
    // At least one tick must have come through, otherwise the comparisons above would hold for a
    // timer that never ran.
    EXPECT_GE(lastTicks, 1);
    // The values listed at the end of the run are those of its last pass.
    EXPECT_EQ((*nodeNamed(out["nodes"], "ticks"))["value"].get<double>(), lastTicks);
}

// A run reads what is due by its time however the threads are scheduled: the ticks of periods
// that end exactly at a time asked for have had their passes, and no later tick has.
TEST_F(AuthoringToolTest, ARunReadsEveryTickDueByItsTimesAndNoLaterOne) {
    // The periods are chosen so that both timers tick exactly at 0.25 and at 0.5, the times at
    // which the values are read.
    const std::string doc = built("two-timers", R"({"version": 1, "nodes": [
        {"name": "p1", "class": "Parameter", "value": 0.25},
        {"name": "p2", "class": "Parameter", "value": 0.01},
        {"name": "slow", "class": "Parameter", "operation": "Timer", "operands": {"Interval": "p1"}},
        {"name": "fast", "class": "Parameter", "operation": "Timer", "operands": {"Interval": "p2"}}]})");
    // Repeated, since a fault shows in some runs only.
    for (int run = 0; run < 4; ++run) {
        SCOPED_TRACE(run);
        const ToolRun text = runTool("run " + shellWord(doc) + " --seconds 0.5 --every 0.25 --print slow --print fast");
        ASSERT_EQ(text.status, 0) << text.err;
        // At 0.25 s one slow and 0.25 / 0.01 = 25 fast ticks are due, at 0.5 s two and 50. A tick
        // missed or taken too early changes the text.
        EXPECT_EQ(text.out, "slow = 1\nfast = 25\nslow = 2\nfast = 50\n");
        // The load's pass and one per tick.
        const ToolRun j = runTool("run " + shellWord(doc) + " --seconds 0.5 --json --print fast");
        ASSERT_EQ(j.status, 0) << j.err;
        const json out = parsedOut(j);
        // Ticks that fall on the same time still have a pass each, so the sum is 53.
        EXPECT_EQ(out["passCount"], 1 + 2 + 50) << out.dump(2);
        EXPECT_EQ((*nodeNamed(out["nodes"], "fast"))["value"].get<double>(), 50);
        EXPECT_GE(out["time"].get<double>(), 0.5);
    }
}

TEST_F(AuthoringToolTest, TraceListsEachPassInPrecedenceOrderWithResults) {
    // The chain is written back to front, so the order of the description cannot pass for the
    // order of evaluation.
    const std::string doc = built("chain", R"({"version": 1, "nodes": [
        {"name": "late", "operation": "Linear", "operands": {"Reference parameter": "middle"}},
        {"name": "middle", "operation": "Linear", "operands": {"Reference parameter": "first"}},
        {"name": "zero", "value": 0},
        {"name": "first", "value": 2},
        {"name": "broken", "operation": "Linear", "flavour": "divide then keep",
         "operands": {"Reference parameter": "first", "Linear factor": "zero"}}]})");
    ToolRun r = runTool("run " + shellWord(doc) + " --trace --json");
    ASSERT_EQ(r.status, 0) << r.err;
    const json out = parsedOut(r);
    ASSERT_GE(out["passes"].size(), 1u);
    // Only the first pass is examined, the one the load makes, in which every node of the chain is
    // evaluated.
    const json& evaluations = out["passes"][0]["evaluations"];
    std::vector<std::string> order;
    for (const json& e : evaluations) {
        order.push_back(e["node"]);
        EXPECT_GE(e["microseconds"].get<double>(), 0.0);
        if (e["node"] == "broken") {
            // The JSON results 0 and 1 are what the text form below prints as "not sound" and
            // "sound".
            EXPECT_EQ(e["result"], 0) << e.dump();
        }
        if (e["node"] == "late") {
            EXPECT_EQ(e["result"], 1) << e.dump();
            EXPECT_EQ(e["operation"], "Linear");
        }
    }
    // A name that is absent gives the list's size. Since late is asserted to lie below that and
    // the others must come before it, the comparisons also prove that first and middle were
    // traced.
    auto at = [&](const std::string& n) { return std::find(order.begin(), order.end(), n) - order.begin(); };
    ASSERT_LT(at("late"), long(order.size())) << evaluations.dump(2);
    EXPECT_LT(at("first"), at("middle"));
    EXPECT_LT(at("middle"), at("late"));

    r = runTool("run " + shellWord(doc) + " --trace");
    ASSERT_EQ(r.status, 0) << r.err;
    // Searching backwards from position 0 can match only at the very start, so this checks how the
    // output begins.
    EXPECT_EQ(r.out.rfind("pass 1, time 0: ", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("  broken  Linear  not sound  "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  late  Linear  sound  "), std::string::npos) << r.out;
}

TEST_F(AuthoringToolTest, ProfileCountsEvaluationsPerNodeAndOperationSorted) {
    const ToolRun r = runTool("profile " + shellWord(counter()) + " --seconds 0.5 --json");
    ASSERT_EQ(r.status, 0) << r.err;
    // Copies the part out of the parsed output, which is a temporary gone at the end of this line;
    // the pointers nodeNamed returns below need the copy.
    const json p = parsedOut(r)["profile"];
    const json* score = nodeNamed(p["nodes"], "score");
    ASSERT_TRUE(score) << p.dump(2);
    EXPECT_EQ((*score)["operation"], "Linear");
    // Computed at the load and after each tick.
    EXPECT_GE((*score)["count"].get<int>(), 2);
    // score is the only Linear in the document, so the count of its class must equal its own.
    EXPECT_EQ((*score)["count"].get<int>(), (*nodeNamed(p["operations"], "Linear"))["count"].get<int>());
    for (const char* table : {"nodes", "operations"}) {
        // The starting value lies above any real total, so the first row passes; from then on no
        // row may cost more than the one before it.
        double share = 0, last = 1e300;
        for (const json& row : p[table]) {
            EXPECT_LE(row["totalMs"].get<double>(), last) << table;
            last = row["totalMs"];
            share += row["share"].get<double>();
            // Milliseconds become microseconds here: 2 ms over 4 evaluations is a mean of 500.
            EXPECT_NEAR(row["meanUs"].get<double>(), row["totalMs"].get<double>() * 1000 / row["count"].get<double>(), 1e-6);
        }
        EXPECT_GT(share, 0.0);
        // The shares may add up to less than the whole but not to more; the small slack is for
        // rounding.
        EXPECT_LE(share, 1.0 + 1e-9) << table;
    }
    EXPECT_GE(p["passes"].get<int>(), 2);

    // Without --seconds the profile still covers the load and prints both tables.
    const ToolRun text = runTool("profile " + shellWord(counter()));
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find("by node"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("by operation class"), std::string::npos) << text.out;
}

TEST_F(AuthoringToolTest, EveryFaultOfADescriptionIsReportedInOneRun) {
    // Entry 0 is sound and the other five each hold at least one fault of a different kind, so a
    // tool that stopped at its first error would miss most of the places below.
    const ToolRun r = build("faults", R"({"version": 1, "nodes": [
        {"name": "a", "value": 1},
        {"name": "s", "operation": "Linear", "operands": {"Reference paramter": "a", "Linear factor": "nothing"}},
        {"name": "v", "class": "Vector", "value": "east"},
        {"name": "f", "operation": "Linear", "flavour": "multiply then nothing"},
        {"name": "t", "class": "Vector", "operation": "Linear"},
        {"name": "u", "operation": "Timr", "colour": 3}]})");
    EXPECT_EQ(r.status, 1);
    // Each place is a path into the description with entries counted from 0, so /nodes/1 is "s".
    // That entry has two faults and must be reported for both.
    for (const char* place : {"/nodes/1/operands/Reference paramter: unknown operand key of Linear",
                              "/nodes/1/operands/Linear factor: no node has the identifier \"nothing\"",
                              "/nodes/2/value: the value of a Vector", "/nodes/3/flavour: ",
                              "/nodes/4/class: a Linear computes a Parameter", "/nodes/5/operation: unknown operation class",
                              "/nodes/5/colour: unknown field"})
        EXPECT_NE(r.err.find(place), std::string::npos) << place << "\n" << r.err;
    // Entry by entry.
    EXPECT_LT(r.err.find("/nodes/1/"), r.err.find("/nodes/2/"));
    // Together with the check before it, this shows that the messages follow the order of the
    // entries.
    EXPECT_LT(r.err.find("/nodes/4/"), r.err.find("/nodes/5/"));
    // One fault is enough to keep the document from being written at all.
    EXPECT_FALSE(fs::exists(path("faults.pft")));
}

TEST_F(AuthoringToolTest, FlavoursReadAsNumbersHexadecimalOrNamesAndPrintByName) {
    struct Case {
        const char* operation;
        const char* given;     // JSON
        const char* described; // JSON; null when the default is left out
    };
    // 70 is 0x46, as 4 * 16 + 6, so the first three spellings must all be described by the same
    // name. A number without a name, such as 250 for Linear, comes back as a number, and the
    // default is left out.
    const Case cases[] = {
        {"Linear", "70", R"("subtract then divide")"},
        {"Linear", R"("0x46")", R"("subtract then divide")"},
        {"Linear", R"("70")", R"("subtract then divide")"},
        {"Linear", R"("halve then keep")", R"("halve then keep")"},
        {"Linear", R"("multiply then add")", "null"},
        {"Linear", "250", "250"},
        {"Coord", R"("angle")", R"("angle")"},
        {"Function", R"("0X1")", R"("floor")"},
        {"Tri", "7", "7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.operation) + " " + c.given);
        // The flavour is pasted in as raw JSON, which is why the cases that are strings carry
        // their own quotes.
        const std::string doc = built("flavour", std::string(R"({"version": 1, "nodes": [{"name": "n", "operation": ")") +
                                                     c.operation + R"(", "flavour": )" + c.given + "}]}");
        const ToolRun d = runTool("describe " + shellWord(doc));
        ASSERT_EQ(d.status, 0) << d.err;
        const json node = parsedOut(d)["nodes"][0];
        // A missing flavour is turned into a JSON null, to match the "null" of the case whose
        // default is left out.
        EXPECT_EQ(node.contains("flavour") ? node["flavour"] : json(), json::parse(c.described)) << d.out;
    }
    // Each of these must be refused rather than rounded or cut: 4294967296 is 2^32, one more than
    // 32 bits can hold, and "0xZZ" starts like a hexadecimal number but has no digits.
    for (const char* bad : {R"("subtract then")", R"("0xZZ")", "-1", "true", R"("length")", "4294967296"}) {
        SCOPED_TRACE(bad);
        const ToolRun r = build("bad", std::string(R"({"version": 1, "nodes": [{"name": "n", "operation": "Linear", "flavour": )") +
                                           bad + "}]}");
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("/nodes/0/flavour: "), std::string::npos) << r.err;
    }
}

// A mode must come through the build and back out of describe as the very same number, with no bit
// added or dropped on the way.
TEST_F(AuthoringToolTest, ModesThatSwitchTheImmediateUpdateBuildAndDescribeAsWritten) {
    for (const int mode : {505, 441, 313, 3}) {
        SCOPED_TRACE(mode);
        const ToolRun b = build("mode", R"({"version": 1, "mode": )" + std::to_string(mode) +
                                            R"(, "nodes": [{"name": "a", "value": 1}]})");
        ASSERT_EQ(b.status, 0) << b.err;
        const ToolRun d = runTool("describe " + shellWord(path("mode.pft")));
        ASSERT_EQ(d.status, 0) << d.err;
        EXPECT_EQ(parsedOut(d)["mode"], mode);
    }
}

TEST_F(AuthoringToolTest, AnAggregateContainerIsReferredToByItsBubble) {
    // solo is given only its elements; the aggregate container has no entry of its own and can be
    // reached only through its owner's name.
    const std::string doc = built("aggregate", R"({"version": 1, "nodes": [
        {"name": "solo", "class": "Bulle", "elements": ["inside"]},
        {"name": "inside", "class": "Parameter", "value": 2},
        {"name": "walk", "class": "Quelcom", "operation": "Sequencer", "operands": {"Source": "solo.$aggregate"}}]})");
    const ToolRun d = runTool("describe " + shellWord(doc));
    ASSERT_EQ(d.status, 0) << d.err;
    EXPECT_EQ(parsedOut(d)["nodes"][2]["operands"]["Source"], "solo.$aggregate") << d.out;
    // The single quotes keep a shell from taking $aggregate for a variable and replacing it.
    const ToolRun r = runTool("run " + shellWord(doc) + " --json --print 'solo.$aggregate'");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(parsedOut(r)["nodes"][0]["class"], "ExplicitContainer");

    // The first name belongs to a plain Parameter, the second to no node at all; both get the same
    // message at the operand that used them.
    for (const char* ref : {"inside.$aggregate", "none.$aggregate"}) {
        const ToolRun bad = build("bad", std::string(R"({"version": 1, "nodes": [{"name": "inside", "value": 2},
            {"name": "walk", "class": "Quelcom", "operation": "Sequencer", "operands": {"Source": ")") + ref + R"("}}]})");
        EXPECT_EQ(bad.status, 1);
        EXPECT_NE(bad.err.find("/nodes/1/operands/Source: \"" + std::string(ref) + "\" names the aggregate container"),
                  std::string::npos)
            << bad.err;
    }
    // The ending is reserved, so a node may not take it for its own identifier.
    EXPECT_EQ(build("bad", R"({"version": 1, "nodes": [{"id": "x.$aggregate", "value": 2}]})").status, 1);
}

// A document whose operation class is not in this system: the replacement is logged while it
// loads, and check's report holds the line; the update thread's end is left to --verbose.
TEST_F(AuthoringToolTest, CheckReportsWhatTheLoadLoggedAndToolsKeepTheRunLoopEndForVerbose) {
    const std::string doc = built("linear", R"({"version": 1, "nodes": [{"name": "a", "value": 3},
        {"name": "twice", "operation": "Linear", "operands": {"Reference parameter": "a"}}]})");
    std::ifstream in(doc, std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // The new name is as long as the old one, so all other bytes of the archive stay in place and
    // only the class becomes unknown. The loop ends because "Lineax" no longer contains the name
    // searched for.
    for (size_t at; (at = bytes.find("Linear")) != std::string::npos;) bytes.replace(at, 6, "Lineax");
    std::ofstream(path("lineax.pft"), std::ios::binary) << bytes;

    ToolRun r = runTool("check " + shellWord(path("lineax.pft")));
    // A replaced class does not make the check fail: the document still loads, and the status
    // stays 0.
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("logged while loading: "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  Class Lineax not found in runtime. Replaced by UnknownOperation\n"), std::string::npos) << r.out;
    // The logged line belongs to the report alone and must not appear a second time on the error
    // output.
    EXPECT_EQ(r.err, "");

    r = runTool("check " + shellWord(path("lineax.pft")) + " --json");
    ASSERT_EQ(r.status, 0) << r.err;
    const json j = parsedOut(r);
    EXPECT_EQ(j["replacedClasses"][0]["archived"], "Lineax");
    ASSERT_FALSE(j["logged"].empty());
    EXPECT_EQ(j["logged"][0], "Class Lineax not found in runtime. Replaced by UnknownOperation");
    EXPECT_TRUE(j["consistency"].is_array());

    r = runTool("check " + shellWord(doc) + " --json");
    ASSERT_EQ(r.status, 0) << r.err;
    // With nothing logged the list is still present but empty, so a reader of the JSON need not
    // test for the key.
    EXPECT_EQ(parsedOut(r)["logged"], json::array());

    // The same three commands run twice, without and with --verbose, which is written before the
    // command's name.
    for (const std::string& command : {"run " + shellWord(doc) + " --print twice", "check " + shellWord(doc),
                                       "describe " + shellWord(doc)}) {
        SCOPED_TRACE(command);
        r = runTool(command);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("Document run loop did terminate"), std::string::npos) << r.err;
        r = runTool("--verbose " + command);
        EXPECT_NE(r.err.find("Document run loop did terminate"), std::string::npos) << r.err;
    }

    // A file that cannot be loaded still gives valid JSON on standard output, besides the failing
    // status.
    r = runTool("check " + shellWord(path("missing.pft")) + " --json");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(parsedOut(r)["loaded"], false);
}

// The commands that read only document files, given a description, say how to make a document
// of it rather than only that its first byte is no archive's.
TEST_F(AuthoringToolTest, ADescriptionGivenWhereADocumentIsReadIsPointedToBuild) {
    const std::string desc = path("counter.json");
    std::ofstream(desc) << R"({"version": 1, "nodes": [{"name": "a", "value": 3}]})";
    // All three commands expect a document, and each is handed the description by its path.
    for (const std::string& command : {"check " + shellWord(desc), "describe " + shellWord(desc),
                                       "resave " + shellWord(desc) + " " + shellWord(path("out.pft"))}) {
        SCOPED_TRACE(command);
        const ToolRun r = runTool(command);
        EXPECT_EQ(r.status, 1);
        // The hint repeats the path as it was given, so the author can copy the command and put in
        // only the output's name.
        EXPECT_NE(r.err.find("`vexilo-tool build " + desc + " -o DOC`"), std::string::npos) << r.err;
    }
    // The failed resave must not leave an output file behind.
    EXPECT_FALSE(fs::exists(path("out.pft")));
    // A damaged document file names no description.
    std::ofstream(path("damaged.pft")) << "not an archive";
    const ToolRun r = runTool("check " + shellWord(path("damaged.pft")));
    EXPECT_EQ(r.status, 1);
    // This content is no description either, so advising a build would lead the author astray.
    EXPECT_EQ(r.err.find("vexilo-tool build"), std::string::npos) << r.err;
}

// An Explicit container logs a line at each computation: a document that holds one loads with
// nothing to report, and the line shows with --verbose only.
TEST_F(AuthoringToolTest, TheLineOfEachExplicitComputationIsLeftToVerbose) {
    // box computes its Explicit operation during the load, so even a plain check sets off the log
    // line.
    const std::string doc = built("explicit", R"({"version": 1, "nodes": [{"name": "a", "value": 3, "father": "box"},
        {"name": "box", "class": "ExplicitContainer", "operation": "Explicit", "contents": ["a"]}]})");
    const std::string line = "Explicit performOperation was here";
    ToolRun r = runTool("check " + shellWord(doc));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("logged while loading: nothing"), std::string::npos) << r.out;
    // With --verbose, check puts the line into its report on standard output, indented like its
    // other logged lines.
    r = runTool("--verbose check " + shellWord(doc));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("  " + line + "\n"), std::string::npos) << r.out;

    // These two commands have no such report, so with --verbose the line goes to the error output,
    // which otherwise stays empty.
    for (const std::string& command : {"run " + shellWord(doc) + " --print box", "describe " + shellWord(doc)}) {
        SCOPED_TRACE(command);
        r = runTool(command);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        r = runTool("--verbose " + command);
        EXPECT_NE(r.err.find(line), std::string::npos) << r.err;
    }
}

}  // namespace
