// Explicit containers computed by their operations in descriptions: an Explicit container keeps
// the contents written for it, a CopExplicit container fills itself with copies of its reference
// at the first pass, and both describe back as written.
#include "collections/ExplicitContainer.h"
#include "description/DescriptionFiles.h"
#include "files/DescriptionTestSupport.h"
#include "values/Vector.h"

using namespace vx;
using vxtest::Json;
using vxtest::plain;

namespace {

// Builds descriptions that hold explicit containers into document bytes, describes those bytes
// back and compares the two in the form that plain gives them. The first test also loads the bytes
// as a document and looks at the computed containers, to see that the copies are objects of their
// own. The last test gives faulty entries to faultsOf and checks the place of the first error.
class DescriptionExplicitTest : public vxtest::DescriptionTest {};

TEST_F(DescriptionExplicitTest, ExplicitAndCopiedContainersRoundTripAndCompute) {
    // Membership is written on both sides: the container lists its contents and each member names
    // it as father. The list may come before its members, as "shape" does. "copies" has no
    // contents here, since its members are made by the operation.
    const Json d = vxtest::parsed(R"({
      "version": 1,
      "nodes": [
        {"name": "shape", "class": "ExplicitContainer", "contents": ["a", "b"]},
        {"name": "a", "class": "Vector", "value": [1, 0, 0], "father": "shape"},
        {"name": "b", "class": "Vector", "value": [0, 2, 0], "father": "shape"},
        {"name": "go", "class": "Parameter", "value": 1},
        {"name": "copies", "class": "ExplicitContainer", "operation": "CopExplicit",
         "operands": {"Trigger": "go", "Reference": "shape"}},
        {"name": "placed", "class": "ExplicitContainer", "operation": "Explicit", "contents": ["c"]},
        {"name": "c", "class": "Vector", "value": [0, 0, 3], "father": "placed"}
      ]
    })");
    const std::vector<uint8_t> bytes = built(d);
    const Json back = described(bytes);
    // "copies" must come back without contents, although it is filled once the document runs:
    // copies that leaked into the file would make the two sides differ.
    EXPECT_EQ(plain(back), plain(d)) << description::printDescription(back);

    VXDocument& doc = loaded(bytes);
    auto* copies = as<ExplicitContainer>(named(doc, "copies"));
    ASSERT_NE(copies, nullptr);
    // Two members in "shape" give two copies; the ASSERT keeps the indexing below within range.
    ASSERT_EQ(copies->count(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        auto* copy = as<Vector>(copies->objertAtIndex(i));
        ASSERT_NE(copy, nullptr);
        // The copy must be another object than the node it was made from, and its father is the
        // copying container, not "shape".
        EXPECT_NE(copy, named(doc, i == 0 ? "a" : "b"));
        EXPECT_EQ(copy->father(), copies);
    }
    // Order is kept: index 1 is the copy of "b", which is (0, 2, 0).
    EXPECT_EQ(as<Vector>(copies->objertAtIndex(1))->coords(), (Vec3f{0, 2, 0}));
    auto* placed = as<ExplicitContainer>(named(doc, "placed"));
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->count(), 1u);
}

// Attributes come from a dictionary operation; its template's numbers are constants that the
// file keeps inside the template, not nodes of the document of their own.
TEST_F(DescriptionExplicitTest, AttributesComputedWithNumbersInTheirTemplateRoundTripThroughAFile) {
    // The numbers sit at several depths of the template, the one slot among them numbered 0. A
    // number that came back as a node of its own would add an entry to "nodes" and break the
    // comparison.
    const Json d = vxtest::parsed(R"({
      "version": 1,
      "nodes": [
        {"name": "at", "class": "Vector", "value": [1, 2, 3]},
        {"name": "look", "class": "Data", "operation": "Dictionary", "operands": {"PointTable": ["at"]},
         "state": {"template": {"SYMBOL": 1, "DX": 2.5, "MATERIAL": {"SHININESS": 40, "WHERE": {"$slot": 0}}}}},
        {"name": "go", "class": "Parameter", "value": 1},
        {"name": "shape", "class": "ExplicitContainer"},
        {"name": "copies", "class": "ExplicitContainer", "operation": "CopExplicit",
         "operands": {"Attributes": "look", "Trigger": "go", "Reference": "shape"}}
      ]
    })");
    const std::vector<uint8_t> bytes = built(d);
    ASSERT_FALSE(bytes.empty());
    const Json back = described(bytes);
    EXPECT_EQ(plain(back), plain(d)) << description::printDescription(back);
}

TEST_F(DescriptionExplicitTest, FaultsAreReportedAtTheirPlace) {
    struct Case {
        const char* node;
        const char* where;
    };
    // The path is that of the field at fault: the misspelt key, the contents, or the class.
    const Case cases[] = {
        {R"({"name": "copies", "class": "ExplicitContainer", "operation": "CopExplicit", "operands": {"Referense": null}})",
         "/nodes/0/operands/Referense"},
        // A copying container's members are its operation's.
        {R"({"name": "copies", "class": "ExplicitContainer", "operation": "CopExplicit", "contents": ["p"]})", "/nodes/0/contents"},
        {R"({"name": "placed", "class": "Parameter", "operation": "Explicit"})", "/nodes/0/class"},
    };
    for (const Case& c : cases) {
        // The case's node goes first and is thus /nodes/0. The Vector "p" after it makes the
        // reference in "contents" a valid one, so the fault lies in having contents at all.
        const Json d = vxtest::parsed(std::string(R"({"nodes": [)") + c.node +
                                      R"(, {"name": "p", "class": "Vector", "value": [0, 0, 0]}]})");
        const description::Errors errors = faultsOf(d);
        ASSERT_FALSE(errors.empty()) << c.node;
        // Just the first error is compared, with its full path.
        EXPECT_EQ(errors.front().path, c.where) << errors.front().text();
    }
}

}  // namespace
