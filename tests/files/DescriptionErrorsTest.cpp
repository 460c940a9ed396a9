// Faulty descriptions: each fault is refused with its place in the description and what is
// wrong; nothing is written, and a file that was there stays whole.
#include <filesystem>

#include "description/DescriptionNames.h"
#include "files/DescriptionTestSupport.h"

using namespace vx;
using vx::description::Json;

namespace {

// Feeds description texts to the description builder and checks how faults come back. Each text is
// parsed to Json, and faultsOf turns it into a list of errors, each with a path into the
// description and a message. Faults of single node entries stand in the kCases table that one loop
// runs through, while the top level, several faults at once and a misspelt operation have tests of
// their own. One test takes the opposite side, a loop that must build. The last goes through
// buildDocumentFile with real files and compares what is on disk before and after.
class DescriptionErrorsTest : public vxtest::DescriptionTest {};

// One faulty nodes list and the error expected from it. The message is searched for as a
// substring, so a row can quote just the part that matters, while a path that is given must match
// in full.
struct Case {
    const char* what;
    // May begin with "[A,", which is not JSON: the test replaces it with the entry of kCommon
    // before parsing. An A anywhere else is left as it stands.
    const char* nodes;  // the "nodes" list
    // Written as a JSON pointer: list entries by index from 0, and a slash inside a key as ~1. An
    // empty path means that the row does not say where the error lies, just what it says.
    const char* path;
    const char* message;  // a part of the message
};

// A plain value and a computed one to refer to.
const char* const kCommon = R"({"name": "a", "class": "Parameter", "value": 1})";

// Indices in the paths count the entry that A stands for. In "[A, {"name": "x", ...}]" the node
// "a" is /nodes/0, so a fault in "x" is expected under /nodes/1; without the A the same entry
// would be /nodes/0. Adding or removing the marker in a row therefore means renumbering its path,
// as well as any path quoted in its message.
const Case kCases[] = {
    {"unknown node class", R"([{"name": "x", "class": "Paramter", "value": 1}])", "/nodes/0/class",
     R"(unknown node class "Paramter" (did you mean "Parameter"?))"},
    {"unknown operation class", R"([{"name": "x", "operation": "Lnear"}])", "/nodes/0/operation",
     R"(unknown operation class "Lnear" (did you mean "Linear"?))"},
    {"an operation class as node class", R"([{"name": "x", "class": "Linear"}])", "/nodes/0/class",
     R"("Linear" is an operation class, not a node class)"},
    {"a class the operation does not compute", R"([{"name": "x", "class": "Vector", "operation": "Linear"}])",
     "/nodes/0/class", "a Linear computes a Parameter; a Vector is not one"},
    {"unknown operand key", R"([A, {"name": "x", "operation": "Linear", "operands": {"Reference": "a"}}])",
     "/nodes/1/operands/Reference", R"(unknown operand key of Linear (its keys: "Reference parameter", "Linear factor", "Affine modifier"))"},
    {"reference to a missing node", R"([A, {"name": "x", "operation": "Linear", "operands": {"Reference parameter": "b"}}])",
     "/nodes/1/operands/Reference parameter", R"(no node has the identifier "b")"},
    {"a key with a slash, escaped in the path", R"([A, {"name": "t", "operation": "Timer", "operands": {"Start/Stop": "zz"}}])",
     "/nodes/1/operands/Start~1Stop", R"(no node has the identifier "zz")"},
    {"a list for a single operand", R"([A, {"name": "x", "operation": "Linear", "operands": {"Linear factor": ["a"]}}])",
     "/nodes/1/operands/Linear factor", R"("Linear factor" takes one operand, not a list)"},
    {"a reference that is no string", R"([A, {"name": "x", "operation": "Linear", "operands": {"Linear factor": 2}}])",
     "/nodes/1/operands/Linear factor", "a reference is the identifier of a node or null, not a number"},
    {"a number given a string", R"([{"name": "x", "class": "Parameter", "value": "three"}])", "/nodes/0/value",
     "the value of a Parameter is a number, not a string"},
    {"a vector of two numbers", R"([{"name": "x", "class": "Vector", "value": [1, 2]}])", "/nodes/0/value",
     "the value of a Vector is a list of three numbers [x, y, z], not a list"},
    {"a text given a number", R"([{"name": "x", "class": "VXText", "value": 3}])", "/nodes/0/value",
     "the value of a VXText is a string, not a number"},
    {"a value on a computed node", R"([{"name": "x", "operation": "Linear", "value": 3}])", "/nodes/0/value",
     "a computed node has no value of its own"},
    {"a loop without fork",
     R"([{"name": "x", "operation": "Linear", "operands": {"Reference parameter": "y"}},
         {"name": "y", "operation": "Linear", "operands": {"Reference parameter": "z"}},
         {"name": "z", "operation": "Linear", "operands": {"Reference parameter": "x"}}])",
     "/nodes/2/operands/Reference parameter", "a loop that passes through no Fork: x -> y -> z -> x"},
    {"a node that uses itself", R"([{"name": "x", "operation": "Linear", "operands": {"Reference parameter": "x"}}])",
     "/nodes/0/operands/Reference parameter", "a loop that passes through no Fork: x -> x"},
    {"a loop through a bubble's interface",
     R"([{"name": "b", "class": "Bulle", "elements": ["in"],
          "interface": {"operands": [{"name": "p", "outer": "out"}], "results": [{"name": "r", "inner": "in"}]}},
         {"name": "in", "operation": "Linear", "operands": {"Reference parameter": "b.p"}},
         {"name": "out", "operation": "Linear", "operands": {"Reference parameter": "b.r"}}])",
     "", "a loop that passes through no Fork"},
    {"an identifier used twice", R"([A, {"name": "a", "class": "Parameter", "value": 2}])", "/nodes/1/name",
     R"(the identifier "a" is already used by /nodes/0)"},
    {"an entry without identifier", R"([{"class": "Parameter", "value": 2}])", "/nodes/0",
     R"(a node needs an "id" or a "name")"},
    {"an identifier of the format's own", R"([{"id": "$x", "class": "Parameter"}])", "/nodes/0/id",
     R"(neither begins with "$" nor holds ".$")"},
    {"an unknown field", R"([{"name": "x", "class": "Parameter", "valeu": 1}])", "/nodes/0/valeu",
     R"(unknown field of a node entry (did you mean "value"?))"},
    {"an element of two bubbles",
     R"([A, {"name": "b", "class": "Bulle", "elements": ["a"]}, {"name": "c", "class": "Bulle", "elements": ["a"]}])",
     "/nodes/2/elements/0", R"("a" is already an element of "b")"},
    {"bubbles that hold one another",
     R"([{"name": "b", "class": "Bulle", "elements": ["c"]}, {"name": "c", "class": "Bulle", "elements": ["b"]}])",
     "/nodes/0", "the bubbles that hold"},
    {"an interface name used twice",
     R"([A, {"name": "b", "class": "Bulle", "interface": {"operands": [{"name": "p", "outer": "a"}, {"name": "p", "outer": "a"}]}}])",
     "/nodes/1/interface/operands/1/name", R"("p" names two operands of this bubble)"},
    {"elements on a node that is no bubble", R"([{"name": "x", "class": "Parameter", "elements": []}])",
     "/nodes/0/elements", R"(only a bubble has "elements")"},
    {"contents on a node that is no explicit container", R"([{"name": "x", "class": "Parameter", "contents": []}])",
     "/nodes/0/contents", "only an ExplicitContainer keeps a list of contents"},
    {"a father that does not list the node",
     R"([{"name": "l", "class": "ExplicitContainer"}, {"name": "x", "class": "Parameter", "father": "l"}])",
     "/nodes/1/father", R"("l" does not list this node in its "contents")"},
    {"a property under the name's key", R"([{"name": "x", "class": "Parameter", "properties": {"NAME": "y"}}])",
     "/nodes/0/properties/NAME", R"(the name is given under "name")"},
    {"a bad typed number", R"([{"name": "x", "class": "Parameter", "properties": {"N": {"$number": 1, "type": "z"}}}])",
     "/nodes/0/properties/N/type", R"(unknown number type "z")"},
    {"bad base64", R"([{"name": "x", "class": "Parameter", "properties": {"D": {"$data": "!!"}}}])",
     "/nodes/0/properties/D/$data", "expected base64 text"},
    {"an output count that does not match", R"([{"name": "s", "operation": "Sequencer", "outputs": ["i"]}])",
     "/nodes/0/outputs", "a Sequencer has 2 extra outputs, not 1"},
    {"an unknown field of a bubble's state", R"([{"name": "b", "class": "Bulle", "state": {"colour": "red"}}])",
     "/nodes/0/state/colour", "unknown field of a BubbleOp"},
    {"state on an operation that keeps none", R"([{"name": "x", "operation": "Linear", "state": {"k": 1}}])",
     "/nodes/0/state", "a Linear keeps no fields of its own"},
    {"a clone of a bubble that reads an outer node",
     R"([A, {"name": "b", "class": "Bulle", "interface": {"operands": [{"name": "x", "outer": "a"}]}},
         {"name": "c", "class": "Container", "operation": "Clone", "operands": {"Master": "b"}}])",
     "/nodes/2/operands/Master", R"(bubble "b" cannot be a master)"},
    {"a clone of a node that is no bubble", R"([A, {"name": "c", "class": "Container", "operation": "Clone", "operands": {"Master": "a"}}])",
     "/nodes/1/operands/Master", "the master of a Clone is a bubble"},
    {"a state field of a list operation", R"([A, {"name": "q", "operation": "Query", "state": {"key": 3}}])", "/nodes/1/state/key",
     "the key of a Query is a string"},
    {"a slot out of order", R"([{"name": "d", "class": "Data", "operation": "Dictionary", "state": {"template": {"a": {"$slot": 1}}}}])",
     "/nodes/0/state/template/a/$slot", "slots are numbered in the order they appear: this one is 0"},
    // The format cannot keep a Data constant's dictionary: building refuses rather than lose it.
    {"a Data constant", R"([{"name": "d", "class": "Data", "value": {"RED": 1, "NAME": "x"}}])", "/nodes/0/value/RED",
     "a PimFormat file does not keep this"},
};

// Each row becomes a description of its own, so nodes of one row cannot be referred to from
// another. A row passes when some error fits it; further errors in the same list do not fail it.
TEST_F(DescriptionErrorsTest, EachFaultIsRefusedAtItsPlace) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        // Put together by appending: GCC 12 warns about concatenations of temporaries here.
        std::string nodes = c.nodes;
        // The three characters "[A," give way to an opening bracket, the entry of kCommon and a
        // comma, so "[A, {...}]" turns into a two-entry list with "a" first. Rows that refer to no
        // plain value have no marker and go through unchanged.
        if (const size_t at = nodes.find("[A,"); at != std::string::npos) {
            std::string common = "[";
            common.append(kCommon).append(",");
            nodes.replace(at, 3, common);
        }
        // The wrapper is itself free of faults, which leaves the row's nodes as the one source of
        // errors.
        std::string text = R"({"version": 1, "nodes": )";
        text.append(nodes).append("}");
        const Json d = vxtest::parsed(text);
        const vx::description::Errors errors = faultsOf(d);
        // An ASSERT ends the whole test, so a row that yields no error at all stops the rows after
        // it too. A wrong error is reported by the EXPECT below, and the loop goes on.
        ASSERT_FALSE(errors.empty());
        bool found = false;
        // Gathers the text of each error, so that a failing row shows everything that was reported
        // beside what was wanted.
        std::string all;
        for (const auto& e : errors) {
            all += e.text() + "\n";
            // Path and message have to fit in the same error: the right message at another place
            // does not count, nor does the right place with another message. With an empty path
            // the message alone decides, as in the row whose loop runs through a bubble's
            // interface.
            found = found || ((std::string(c.path).empty() || e.path == c.path) && e.message.find(c.message) != std::string::npos);
        }
        EXPECT_TRUE(found) << "wanted " << c.path << ": " << c.message << "\ngot:\n" << all;
    }
}

// Counterpart of the loop rows in kCases: "f" takes "step" as its Alimentation and "step" takes
// "f" as its reference, so the two form a cycle. Since "f" is a Fork, the description has to
// build.
TEST_F(DescriptionErrorsTest, ALoopThroughAForkIsAccepted) {
    const Json d = vxtest::parsed(R"({"nodes": [
        {"name": "start", "class": "Parameter", "value": 1},
        {"name": "f", "class": "Quelcom", "operation": "Fork", "operands": {"Alimentation": "step", "Origin": "start"}},
        {"name": "step", "class": "Parameter", "operation": "Linear", "operands": {"Reference parameter": "f"}}]})");
    // The built document comes back as bytes, so a result that is not empty stands for a build
    // that went through.
    EXPECT_FALSE(built(d).empty());
}

// Covers the fields around the node list, and the description as a whole. These texts are complete
// descriptions, parsed as they are without the wrapper and marker of kCases.
TEST_F(DescriptionErrorsTest, TheDescriptionItselfIsChecked) {
    struct Top {
        const char* text;
        const char* path;
        const char* message;
    };
    // The path "" is the root: the row "[]" is a list where an object is needed, so there is no
    // field to name. A missing field is reported under the path it would have had, hence "/nodes"
    // for "{}".
    const Top cases[] = {
        {R"([])", "", "a description is an object"},
        {R"({"nodes": {}})", "/nodes", "the nodes are a list"},
        {R"({})", "/nodes", "missing"},
        {R"({"version": 2, "nodes": []})", "/version", "descriptions of version 1"},
        {R"({"mode": "fast", "nodes": []})", "/mode", "the mode is a whole number"},
        {R"({"nodes": [], "colour": 1})", "/colour", "unknown field"},
        {R"({"nodes": [], "settings": {"Immediate Configuration": 3}})", "/settings/Immediate Configuration",
         R"(the mode is given under "mode")"},
    };
    for (const Top& c : cases) {
        SCOPED_TRACE(c.text);
        const vx::description::Errors errors = faultsOf(vxtest::parsed(c.text));
        ASSERT_FALSE(errors.empty());
        bool found = false;
        // Here an empty path is compared like the others and must really be the root, unlike in
        // the kCases loop where it matches anywhere.
        for (const auto& e : errors) found = found || (e.path == c.path && e.message.find(c.message) != std::string::npos);
        // front() can be used because the ASSERT above has already ruled out an empty list.
        EXPECT_TRUE(found) << errors.front().text();
    }
}

// Three entries with one independent fault each have to give exactly three errors. A check that
// stopped at the first bad node would give one, and one that reported follow-up faults would give
// more.
TEST_F(DescriptionErrorsTest, EveryFaultIsReportedNotOnlyTheFirst) {
    const vx::description::Errors errors = faultsOf(vxtest::parsed(R"({"nodes": [
        {"name": "x", "class": "Paramter"},
        {"name": "y", "class": "Parameter", "value": 1, "colour": 2},
        {"name": "z", "operation": "Lnear"}]})"));
    std::string all;
    for (const auto& e : errors) all += e.text() + "\n";
    // Has to be an ASSERT, since the lines below index the list up to 2.
    ASSERT_EQ(errors.size(), 3u) << all;
    // The errors are expected in the order of the nodes, so a change to the order in which faults
    // are gathered shows up here.
    EXPECT_EQ(errors[0].path, "/nodes/0/class");
    EXPECT_EQ(errors[1].path, "/nodes/1/colour");
    EXPECT_EQ(errors[2].path, "/nodes/2/operation");
}

// A misspelt operation is one fault: its operands and flavour are not refused as if the node
// were a constant.
TEST_F(DescriptionErrorsTest, AMisspeltOperationIsOneFaultAtItsPlace) {
    // "Timr" is close enough to Timer for a suggestion. The same entry carries a flavour and
    // operands, which belong to a computed node and would add errors if the entry were taken for a
    // plain constant.
    const vx::description::Errors errors = faultsOf(vxtest::parsed(R"({"nodes": [
        {"name": "period", "value": 0.5},
        {"name": "ticks", "operation": "Timr", "flavour": 1, "operands": {"Interval": "period"}}]})"));
    std::string all;
    for (const auto& e : errors) all += e.text() + "\n";
    // The count is the point of the test: a second error would mean that the flavour or the
    // operands were refused as well.
    ASSERT_EQ(errors.size(), 1u) << all;
    EXPECT_EQ(errors[0].path, "/nodes/1/operation");
    EXPECT_NE(errors[0].message.find("did you mean \"Timer\"?"), std::string::npos) << all;
    // A constant with operands is still refused there.
    const vx::description::Errors constant = faultsOf(vxtest::parsed(R"({"nodes": [
        {"name": "period", "value": 0.5}, {"name": "c", "value": 1, "operands": {"Interval": "period"}}]})"));
    // Without an "operation" field the same Interval operand is a fault, and the path names the
    // "operands" field as a whole rather than the key in it.
    ASSERT_EQ(constant.size(), 1u);
    EXPECT_EQ(constant[0].path, "/nodes/1/operands");
}

// Builds a good file first, then tries two bad inputs against it, one with a wrong value and one
// that is not JSON, and compares the output's contents after each. A third attempt aims at a path
// where no file exists.
TEST_F(DescriptionErrorsTest, AFailedBuildWritesNothingAndLeavesTheOldFileWhole) {
    const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "vexilo-description-errors";
    std::filesystem::create_directories(dir);
    const std::filesystem::path good = dir / "good.json", bad = dir / "bad.json", notJson = dir / "broken.json";
    const std::filesystem::path out = dir / "out.pft", fresh = dir / "fresh.pft";
    // Each stream is a temporary that ends with its statement, which flushes and closes the file
    // before the builder reads it.
    std::ofstream(good) << R"({"nodes": [{"name": "a", "class": "Parameter", "value": 1}]})";
    std::ofstream(bad) << R"({"nodes": [{"name": "a", "class": "Parameter", "value": "one"}]})";
    std::ofstream(notJson) << "{\"nodes\": [\n  {\"name\": \"a\",}\n]}";
    // A run that ended at an ASSERT does not reach the clean-up at the bottom, so the directory
    // may still hold files. A remaining fresh.pft would make the exists check below fail for no
    // reason.
    std::filesystem::remove(fresh);

    // Both this build and the text read from it are asserted, because comparing with an empty
    // "before" would prove nothing.
    ASSERT_TRUE(vx::description::buildDocumentFile(good.string(), out.string(), DocumentFormats::kPimFormat).ok());
    const std::string before = vxtest::fileText(out);
    ASSERT_FALSE(before.empty());

    const auto r = vx::description::buildDocumentFile(bad.string(), out.string(), DocumentFormats::kPimFormat);
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0].path, "/nodes/0/value");
    EXPECT_EQ(vxtest::fileText(out), before);
    // The same bad input with a new target: a refused build must not even create an empty file
    // there.
    EXPECT_FALSE(vx::description::buildDocumentFile(bad.string(), fresh.string(), DocumentFormats::kPimFormat).ok());
    EXPECT_FALSE(std::filesystem::exists(fresh));

    // Text that cannot be parsed is reported through the same error list as a faulty description,
    // as a single error whose message carries the line.
    const auto p = vx::description::buildDocumentFile(notJson.string(), out.string(), DocumentFormats::kPimFormat);
    ASSERT_EQ(p.errors.size(), 1u);
    EXPECT_NE(p.errors[0].message.find("line 2"), std::string::npos) << p.errors[0].message;
    EXPECT_EQ(vxtest::fileText(out), before);
    // No temporary file is left beside it either.
    size_t files = 0;
    // Counts whatever lies in the directory: good.json, bad.json, broken.json and out.pft make the
    // 4. A further file written by this test has to be added to that number.
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++files;
    EXPECT_EQ(files, 4u);
    std::filesystem::remove_all(dir);
}

}  // namespace
