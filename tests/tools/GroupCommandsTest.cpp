// vexilo-tool group and dissolve on a document built from a description: a group and dissolve
// round trip leaves the same values, and selections that cannot be grouped are refused with a
// message that says why, writing nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ToolRun.h"

namespace {

namespace fs = std::filesystem;
using vxtest::runTool;
using vxtest::shellWord;
using vxtest::ToolRun;

// Groups nodes of a small chain into a bubble and dissolves it again, checking after each step
// that the computed values stay the same. SetUp builds the chain afresh for every test, and the
// tests write their results under other names beside it, so chain.pft stays the reference to
// compare with. values() runs a document and returns its printed results, while nodesByName()
// makes two descriptions comparable whatever their node order. The refusals are checked on the
// same chain, whose box holds a node in a second scope.
class GroupCommands : public testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("vexilo-group-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        // By hand: a = 3 * 4 = 12, b = 12 + 3 = 15, c = 15 + 4 = 19. A Linear with no factor
        // passes its reference through unscaled.
        std::ofstream(dir / "chain.json") << R"({"version": 1, "nodes": [
            {"name": "x", "value": 3}, {"name": "k", "value": 4},
            {"name": "a", "operation": "Linear", "operands": {"Reference parameter": "x", "Linear factor": "k"}},
            {"name": "b", "operation": "Linear", "operands": {"Reference parameter": "a", "Affine modifier": "x"}},
            {"name": "c", "operation": "Linear", "operands": {"Reference parameter": "b", "Affine modifier": "k"}},
            {"name": "box", "class": "Bulle", "operation": "BubbleOp", "elements": ["inside"]},
            {"name": "inside", "value": 1}]})";
        const ToolRun r = runTool("build " + shellWord(dir / "chain.json") + " -o " + shellWord(doc()));
        // A fatal failure in SetUp keeps the test body from running, so no test works on a chain
        // that was not built.
        ASSERT_EQ(r.status, 0) << r.err;
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path doc(const std::string& name = "chain.pft") const { return dir / name; }
    // The description's nodes by name (the scope order of the elements moved back differs).
    static nlohmann::json nodesByName(const std::string& description) {
        nlohmann::json byName = nlohmann::json::object();
        for (const auto& n : nlohmann::json::parse(description)["nodes"]) byName[n["name"].get<std::string>()] = n;
        return byName;
    }
    // Only standard output is returned; a run that fails shows up as text that differs from the
    // expected values.
    std::string values(const fs::path& d) { return runTool("run " + shellWord(d) + " --print a --print b --print c").out; }

    fs::path dir;
};

TEST_F(GroupCommands, AGroupAndDissolveRoundTripLeavesTheSameValues) {
    const std::string before = values(doc());
    // Pinning the values by hand first matters: without it, two failed runs with empty output
    // would compare as equal further down.
    EXPECT_EQ(before, "a = 12\nb = 15\nc = 19\n");
    ToolRun r = runTool("group " + shellWord(doc()) + " --nodes a,b --name inner -o " + shellWord(doc("grouped.pft")));
    ASSERT_EQ(r.status, 0) << r.err;
    // x and k are listed because the grouped nodes read them from outside, b because c reads it
    // from outside. a is read only by b, within the group, so it is no result.
    EXPECT_EQ(r.out, "grouped 2 nodes into bubble \"inner\"; operands: x, k; results: b\n");
    EXPECT_EQ(values(doc("grouped.pft")), before);
    // c now reads the bubble's result.
    EXPECT_NE(runTool("describe " + shellWord(doc("grouped.pft"))).out.find("\"Reference parameter\": \"inner.b\""), std::string::npos);

    r = runTool("dissolve " + shellWord(doc("grouped.pft")) + " --bubble inner -o " + shellWord(doc("back.cft")));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "dissolved bubble \"inner\": 2 nodes moved to the scope around it\n");
    EXPECT_EQ(values(doc("back.cft")), before);
    // Equal values alone would not show that the structure came back; this also requires c to read
    // b directly again and no trace of the bubble to remain.
    EXPECT_EQ(nodesByName(runTool("describe " + shellWord(doc("back.cft"))).out),
              nodesByName(runTool("describe " + shellWord(doc())).out));
}

TEST_F(GroupCommands, SelectionsThatCannotBeGroupedAreRefusedWithTheReason) {
    // All cases name the same output, so a file written by one would also fail the cases after it.
    const std::string in = shellWord(doc()), out = shellWord(doc("out.pft"));
    struct Case {
        std::string arguments;
        int status;
        std::string message;
    };
    // Status 1 goes with a well-formed command that the document's content rules out, 2 with a
    // command line that is itself wrong, such as a missing -o. The lone comma gives a node list
    // with no names in it.
    const std::vector<Case> cases = {
        {"group " + in + " --nodes a,nope --name g -o " + out, 1, "no node is named \"nope\""},
        {"group " + in + " --nodes a,inside --name g -o " + out, 1,
         "the nodes lie in different scopes: \"a\" in the root scope, \"inside\" in bubble \"box\""},
        {"group " + in + " --nodes a,a --name g -o " + out, 1, "\"a\" is named twice"},
        {"group " + in + " --nodes a --name c -o " + out, 1, "a node is already named \"c\""},
        {"group " + in + " --nodes , --name g -o " + out, 1, "no node to group"},
        {"group " + in + " --nodes a --name g", 2, "usage: vexilo-tool group"},
        {"group " + in + " --nodes a --name g --frobnicate -o " + out, 2, "unknown option --frobnicate"},
        {"dissolve " + in + " --bubble a -o " + out, 1, "\"a\" is not a bubble"},
        {"dissolve " + in + " --bubble nothing -o " + out, 1, "no node is named \"nothing\""},
        {"dissolve " + shellWord(doc("missing.pft")) + " --bubble box -o " + out, 1, "missing.pft"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const ToolRun r = runTool(c.arguments);
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(doc("out.pft")));
    }
}

}  // namespace
