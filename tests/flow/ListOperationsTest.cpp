// The list and value operations in built documents, as one table of cases worked out by hand:
// each case describes a few nodes and what node "out" holds after the first pass (a number, the
// numbers of a container, or an irregular node with its status).
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "DescribedDocument.h"
#include "collections/Barycenter.h"
#include "collections/Demuxer.h"
#include "collections/DictionaryOp.h"
#include "collections/ValueOperations.h"
#include "core/CloseRequest.h"
#include "geometry/Contour.h"
#include "platform/Dictionary.h"
#include "platform/Number.h"
#include "platform/String.h"
#include "values/Data.h"
#include "values/Vector.h"
#include "values/VXText.h"

namespace clocktest {
namespace {

using ListOperationsTest = DescribedDocumentTest;

// Four numbers 10, 20, 30, 40 in the container "list", and 1, 2 in "pair".
constexpr const char* kLists = R"(
    {"name": "a", "value": 10, "father": "list"}, {"name": "b", "value": 20, "father": "list"},
    {"name": "c", "value": 30, "father": "list"}, {"name": "d", "value": 40, "father": "list"},
    {"name": "list", "class": "ExplicitContainer", "contents": ["a", "b", "c", "d"]},
    {"name": "one", "value": 1, "father": "pair"}, {"name": "two", "value": 2, "father": "pair"},
    {"name": "pair", "class": "ExplicitContainer", "contents": ["one", "two"]},
    {"name": "zero", "value": 0}, {"name": "five", "value": 5}, {"name": "seven", "value": 7},
    {"name": "x", "value": 2.7}, {"name": "minus", "value": -0.5}, {"name": "four", "value": 4})";

// An empty want, not the status, marks a case as irregular: "Select below 0" has want {} and
// status 0, so its node must be irregular while its operation reports 0. The status is compared in
// those cases alone.
struct Case {
    const char* what;
    const char* nodes;  // the nodes beyond kLists, with "out"
    // A container is compared with the whole list, in order and length; for other nodes just the
    // first number is read. An empty container cannot be described here, since {} asks for an
    // irregular node.
    std::vector<float> want;  // the number of "out", or the numbers of its members
    uint32_t status = 0;      // non-zero: "out" is irregular with this status
};

// Runs each row of the table in a document of its own, built from kLists plus the nodes of the
// row, and compares "out" after the build with no further edit.
TEST_F(ListOperationsTest, EachOperationComputesWhatItsCaseSays) {
    // Some rows by hand: x is 2.7, cut to 2, and member 2 of 10, 20, 30, 40 is 30. An index of
    // -0.5 is refused although cutting it would give 0, and 4 is one past the last index, 3.
    // Permute's move (0, 2) puts 10 before the member that stood at 2, so it ends at index 1. The
    // draw in [1, 5) is 16807 * 4 / 100000000 + 1, about 1.00067.
    const std::vector<Case> cases = {
        {"Select truncates its index", R"({"name": "out", "operation": "Select", "operands": {"Container": "list", "Index": "x"}})", {30}},
        {"Select below 0", R"({"name": "out", "operation": "Select", "operands": {"Container": "list", "Index": "minus"}})", {}, 0},
        {"Select past the end", R"({"name": "out", "operation": "Select", "operands": {"Container": "list", "Index": "four"}})", {}, 0},
        {"Select of no container", R"({"name": "out", "operation": "Select", "operands": {"Container": "x"}})", {}, 256},
        {"Query COUNT", R"({"name": "out", "operation": "Query", "state": {"key": "COUNT"}, "operands": {"Reference": "list"}})", {4}},
        {"Query LASTINDEX", R"({"name": "out", "operation": "Query", "state": {"key": "LASTINDEX"}, "operands": {"Reference": "list"}})", {3}},
        {"Query of a key nothing answers", R"({"name": "out", "operation": "Query", "state": {"key": "NOPE"}, "operands": {"Reference": "list"}})", {}, 2},
        {"Query of a dictionary's number",
         R"({"name": "dic", "value": {"SIZE": 12.5}}, {"name": "out", "operation": "Query", "state": {"key": "SIZE"}, "operands": {"Reference": "dic"}})", {12.5f}},
        {"Flatten takes one level out",
         R"({"name": "nest", "class": "ExplicitContainer", "contents": ["pair", "five"]},
            {"name": "out", "class": "Container", "operation": "Flatten", "operands": {"Source": "nest"}})", {1, 2, 5}},
        {"Permute moves member 0 to 2",
         R"({"name": "move", "class": "ExplicitContainer", "contents": ["zero", "two"], "father": "table"},
            {"name": "table", "class": "ExplicitContainer", "contents": ["move"]},
            {"name": "out", "class": "Container", "operation": "Permute", "operands": {"Source": "list", "Table": "table"}})", {20, 10, 30, 40}},
        {"Permute ignores a move past the end",
         R"({"name": "move", "class": "ExplicitContainer", "contents": ["five", "zero"], "father": "table"},
            {"name": "table", "class": "ExplicitContainer", "contents": ["move"]},
            {"name": "out", "class": "Container", "operation": "Permute", "operands": {"Source": "list", "Table": "table"}})", {10, 20, 30, 40}},
        {"Clamp between limits", R"({"name": "out", "operation": "Clamp", "operands": {"Reference parameter": "seven", "Lower Limit": "one", "Upper Limit": "five"}})", {5}},
        {"Clamp raised to its lower limit", R"({"name": "out", "operation": "Clamp", "operands": {"Reference parameter": "minus", "Lower Limit": "one"}})", {1}},
        {"Clamp with only an upper limit of 0", R"({"name": "out", "operation": "Clamp", "operands": {"Reference parameter": "seven", "Upper Limit": "zero"}})", {}, 2},
        {"Accumulator holds a copy", R"({"name": "out", "class": "Container", "operation": "Accumulator", "operands": {"Source": "five"}})", {5}},
        {"Accumulator below its minimum", R"({"name": "out", "class": "Container", "operation": "Accumulator", "operands": {"Source": "five", "Minimun": "two"}})", {}, 0},
        {"VXRandom from seed 1 in [0, 1)", R"({"name": "out", "operation": "VXRandom", "operands": {"Serie": "one"}})", {0.00016807f}},
        {"VXRandom from seed 1 in [1, 5)", R"({"name": "out", "operation": "VXRandom", "operands": {"Serie": "one", "Min": "one", "Max": "five"}})",
         {float(16807 % 100000000 * (4.0 / 100000000) + 1)}},
        {"VXRandom with Max not above Min", R"({"name": "out", "operation": "VXRandom", "operands": {"Min": "five", "Max": "one"}})", {}, 1},
        {"Return without trigger", R"({"name": "out", "operation": "Return", "operands": {"Value": "one"}})", {}, 1},
    };
    for (const Case& c : cases) {
        // Adds the name of the case to failure messages, which would otherwise show the same
        // source line for every row.
        SCOPED_TRACE(c.what);
        // GoogleTest calls SetUp once before the body and TearDown once after it. Calling them
        // here in the opposite order keeps the calls paired and gives each case a fresh document,
        // so that one case's "out" is not found by the next.
        TearDown();
        SetUp();
        // kLists ends without a comma, so the separator is added here; the nodes of a case must
        // not start with one.
        build(std::string(kLists) + ", " + c.nodes);
        Quelcom* out = named("out");
        // A failed ASSERT leaves the whole test, so the remaining cases do not run; the EXPECT
        // checks below let the loop go on.
        ASSERT_NE(out, nullptr);
        const bool irregular = c.want.empty();
        EXPECT_EQ(out->regular(), !irregular);
        if (irregular) {
            EXPECT_EQ(out->operation()->status(), c.status);
        } else if (as<Container>(static_cast<Object*>(out))) {
            // Exact comparison works because these members are small whole numbers, which a float
            // holds without rounding.
            EXPECT_EQ(numbers(out), c.want);
        } else {
            // Compared within a few units of the last place, because the random draws are worked
            // out in double here and then narrowed to float.
            EXPECT_FLOAT_EQ(value(out), c.want[0]);
        }
    }
}

// Both generators share the seed node "one" and the trigger "x", so they differ in nothing but the
// state each one keeps.
TEST_F(ListOperationsTest, RandomNumbersRepeatForOneSeedAndGoOnFromTheirOwnState) {
    build(std::string(kLists) + R"(, {"name": "r", "operation": "VXRandom", "operands": {"Serie": "one", "Trigger": "x"}},
                                   {"name": "s", "operation": "VXRandom", "operands": {"Serie": "one", "Trigger": "x"}})");
    // The draw is the state modulo 100000000, divided by 100000000: 16807 gives 0.00016807. The
    // next state, 282475249, leaves 82475249 and so gives 0.82475249.
    EXPECT_FLOAT_EQ(value(named("r")), 0.00016807f);
    set("x", 3);  // the trigger only makes them draw again
    // 16807^2 mod (2^31 - 1) = 282475249.
    EXPECT_FLOAT_EQ(value(named("r")), 0.82475249f);
    // With a state shared between them, one generator would be a step ahead of the other here.
    EXPECT_EQ(value(named("r")), value(named("s")));
    set("one", 1);  // the seed node changed: both start again from it
    // "one" already held 1, so writing the seed node must restart the sequence even when its
    // number stays the same.
    EXPECT_FLOAT_EQ(value(named("r")), 0.00016807f);
    // A seed of 0 stays at 0 (a constant draw), as the recurrence says.
    auto* op = static_cast<VXRandom*>(named("r")->operation());
    // Sets the state directly instead of through the seed node, because writing "one" would start
    // again from that node's value. 16807 * 0 is 0, so the next draw stays there.
    op->setRnd(0);
    set("x", 4);
    EXPECT_EQ(value(named("r")), 0.0f);
}

// The first pass already stores the 1 of "src", so the four changes below make five copies for a
// limit of 3.
TEST_F(ListOperationsTest, AnAccumulatorKeepsItsLastCopiesAndEmptiesOnReset) {
    build(std::string(kLists) + R"(, {"name": "src", "value": 1}, {"name": "most", "value": 3}, {"name": "reset", "value": 0},
            {"name": "out", "class": "Container", "operation": "Accumulator", "operands": {"Source": "src", "Maximun": "most", "Reset": "reset"}})");
    for (float v : {2.0f, 3.0f, 4.0f, 5.0f}) set("src", v);
    // The list goes 1, 2, 3, then 2, 3, 4, then 3, 4, 5: the oldest copy leaves first. If it held
    // the source node itself, the three members would all read 5.
    EXPECT_EQ(numbers(named("out")), (std::vector<float>{3, 4, 5}));
    set("reset", 1);
    // "src" still holds 5, so the pass that resets must not put a copy of it straight back.
    EXPECT_TRUE(numbers(named("out")).empty());
}

TEST_F(ListOperationsTest, SplittersMakeOneOutputPerKeyOrMember) {
    // "data" has an entry for "a" alone. The keys b, c and d therefore take the value written
    // beside them in KEYS, while the "0" beside a is not used.
    build(std::string(kLists) + R"(,
        {"name": "n", "value": 9},
        {"name": "data", "value": {"a": {"$ref": "n"}}},
        {"name": "keys", "value": {"KEYS": {"a": "0", "b": "12.5", "c": "12 apples", "d": {"e": "f"}}}},
        {"name": "split", "operation": "Demuxer", "operands": {"Data": "data", "Keys": "keys"}},
        {"name": "unpack", "operation": "Unpack", "state": {"mode": -2}, "operands": {"Data": "list"}},
        {"name": "all", "operation": "Unpack", "operands": {"Data": "pair"}})");
    // static_cast checks nothing at run time: the operation named in the description must really
    // be a Demuxer, or a type derived from it as with the two Unpack nodes below.
    auto* split = static_cast<Demuxer*>(named("split")->operation());
    const std::vector<Quelcom*> outs = split->outputs();
    // An ASSERT, because the lines below index the outputs without a check of their own.
    ASSERT_EQ(outs.size(), 4u);
    EXPECT_EQ(outs[0]->nameText(), "a");
    EXPECT_EQ(outs[0]->resolveIndirection(), named("n"));  // a node is aliased, not copied
    EXPECT_FLOAT_EQ(value(outs[1]), 12.5f);                // a text reading as a number
    auto* text = as<VXText>(static_cast<Object*>(outs[2]->resolveIndirection()));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), "12 apples");
    // The value beside d is itself a dictionary, so its output becomes a Data node rather than a
    // text or a number.
    EXPECT_TRUE(outs[3]->resolveIndirection()->isKindOf<Data>());
    EXPECT_EQ(split->movedRes(), 4u);
    // The four new outputs count as four moves, and the first had no earlier position to come
    // from.
    EXPECT_EQ(split->movResFromWithIndex(0), Demuxer::kNotFound);

    // Mode -2 takes two members counted from the end, so the first output is the last member, 40,
    // and the second is 30.
    auto* unpack = static_cast<Demuxer*>(named("unpack")->operation());
    ASSERT_EQ(unpack->outputs().size(), 2u);
    EXPECT_EQ(unpack->outputs()[0]->nameText(), "Item n");
    EXPECT_EQ(unpack->outputs()[1]->nameText(), "Item n-1");
    EXPECT_EQ(value(unpack->outputs()[0]), 40.0f);
    EXPECT_EQ(value(unpack->outputs()[1]), 30.0f);
    // Without a mode there is one output for each member, from the front and numbered from 0:
    // "Item #1" is the second member, 2.
    auto* all = static_cast<Demuxer*>(named("all")->operation());
    ASSERT_EQ(all->outputs().size(), 2u);
    EXPECT_EQ(all->outputs()[1]->nameText(), "Item #1");
    EXPECT_EQ(value(all->outputs()[1]), 2.0f);
}

TEST_F(ListOperationsTest, ReturnAsksToCloseWhileItsTriggerIsAboveZero) {
    build(std::string(kLists) + R"(, {"name": "t", "value": 0}, {"name": "out", "operation": "Return", "operands": {"Trigger": "t"}})");
    std::vector<const VXDocument*> asked;
    // The poster keeps a reference to the local vector, so it must be taken away before this test
    // ends.
    setCloseRequestPoster([&](const VXDocument* d) { asked.push_back(d); });
    set("t", 0);
    // A connected trigger of 0 leaves the node regular, unlike the table's case without a trigger,
    // which reports status 1.
    EXPECT_TRUE(named("out")->regular());
    EXPECT_TRUE(asked.empty());  // a trigger of 0 asks nothing
    set("t", 1);
    // Cleared before the check, so that no later request writes into a vector that has gone out of
    // scope.
    setCloseRequestPoster({});
    // Comparing whole vectors also checks that the document was asked for exactly once.
    EXPECT_EQ(asked, (std::vector<const VXDocument*>{doc.get()}));
}

TEST_F(ListOperationsTest, ReverseTurnsAContourAround) {
    build(std::string(kLists) + R"(, {"name": "line", "class": "Contour", "value": [[0, 0, 0], [1, 0, 0], [2, 5, 0]]},
        {"name": "back", "class": "Contour", "operation": "Reverse", "operands": {"Source": "line"}},
        {"name": "bad", "class": "Contour", "operation": "Reverse", "operands": {"Source": "a"}},
        {"name": "none", "class": "Contour", "operation": "Reverse"})");
    auto* back = as<Contour>(static_cast<Object*>(named("back")));
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->vertices().size(), 3u);
    // The source starts at (0, 0, 0) and ends at (2, 5, 0). Unreversed, this y would be 0 and the
    // x below would be 2, so both checks tell the two orders apart.
    EXPECT_EQ(back->vertices()[0]->yCoord(), 5.0f);
    EXPECT_EQ(back->vertices()[2]->xCoord(), 0.0f);
    // A source of the wrong kind, here the number "a", gives 256, while an unconnected source
    // gives 1.
    EXPECT_EQ(named("bad")->operation()->status(), 256u);
    EXPECT_EQ(named("none")->operation()->status(), 1u);
}

// A template {a: "text", b: slot 0, c: {d: slot 1}} with row 0 holding n and row 1 empty, after
// the entries of "merge" (x).
constexpr const char* kTemplate = R"(, {"name": "n", "value": 7},
    {"name": "merge", "class": "Data", "operation": "Dictionary", "state": {"template": {"x": "first"}}},
    {"name": "dic", "class": "Data", "operation": "Dictionary",
     "state": {"template": {"a": "text", "b": {"$slot": 0}, "c": {"d": {"$slot": 1}}}},
     "operands": {"PointTable": ["n"], "Merge": "merge"}})";

TEST_F(ListOperationsTest, ADictionaryFillsItsTemplatesSlotsAfterTheMergedEntries) {
    build(std::string(kLists) + kTemplate);
    auto* dic = as<Data>(static_cast<Object*>(named("dic")));
    ASSERT_NE(dic, nullptr);
    std::vector<std::string> keys;
    // Keys are gathered in stored order, since the test is also about the merged x coming before
    // the template's own entries.
    for (const Ref<Object>& k : *Data::keysOf(dic->myDic())) keys.push_back(as<String>(k.get())->utf8());
    EXPECT_EQ(keys, (std::vector<std::string>{"x", "a", "b", "c"}));
    EXPECT_EQ(dic->valueForKey("b"), named("n"));  // the slot holds the node itself
    auto* c = as<Dictionary>(dic->valueForKey("c"));
    ASSERT_NE(c, nullptr);
    // The template names slot 1, but d is entry 0 of its dictionary c, so the number expected is 0
    // and not 1.
    auto* d = as<Number>(Data::valuesOf(c)->objertAtIndex(0));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->doubleValue(), 0.0);  // a slot without a node holds its index in its dictionary

    // The value given out is a copy: filling the template again leaves a held value alone.
    auto* op = static_cast<DictionaryOp*>(named("dic")->operation());
    // The reference keeps the old dictionary alive once the operation has filled a new one; a
    // plain pointer could be left dangling.
    Ref<Object> heldC(dic->valueForKey("c"));
    Ref<Quelcom> other = Parameter::withValue(3);
    // This node does not come from the description, so it is given its document by hand before it
    // is connected.
    other->setDocument(doc.get());
    // Row 1 is the one left empty by the description, and the one that slot 1 reads.
    op->connect(other.get(), 1, "PointTable");
    op->updateDefinition();  // as the end of an edit does
    runPass({named("dic")}, true);
    // Compares identity, not contents: c must now be another object, while the held one still has
    // the index 0 checked next.
    EXPECT_NE(heldC.get(), dic->valueForKey("c"));
    EXPECT_EQ(as<Number>(Data::valuesOf(as<Dictionary>(heldC.get()))->objertAtIndex(0))->doubleValue(), 0.0);
    EXPECT_EQ(Data::valuesOf(as<Dictionary>(dic->valueForKey("c")))->objertAtIndex(0), other.get());
    // A merge that is no dictionary value makes it irregular.
    op->connect(named("a"), "Merge");
    op->updateDefinition();
    runPass({named("dic")}, true);
    // "a" is a plain number, and gives the same status as the other operands of a wrong kind in
    // these tests.
    EXPECT_EQ(op->status(), 256u);
}

TEST_F(ListOperationsTest, TablesPackTheirRowsAndWeighTheirPoints) {
    build(std::string(kLists) + R"(, {"name": "v1", "value": [0, 0, 0]}, {"name": "v2", "value": [2, 0, 0]},
        {"name": "w3", "value": 3},
        {"name": "mean", "class": "Vector", "operation": "Barycenter", "operands": {"PointTable": ["v1", "v2"], "ParamTable": ["one", "w3"]}},
        {"name": "plain", "class": "Vector", "operation": "Barycenter", "operands": {"PointTable": ["v1", "v2"]}},
        {"name": "out", "class": "Container", "operation": "Pack", "operands": {"PointTable": ["a", "c", "d"]}})");
    // Weights 1 and 3 on x = 0 and x = 2 give (0 * 1 + 2 * 3) / (1 + 3) = 1.5. Without a
    // ParamTable the points weigh the same, and the mean is 1.
    EXPECT_FLOAT_EQ(static_cast<Vector*>(named("mean"))->xCoord(), 1.5f);
    EXPECT_FLOAT_EQ(static_cast<Vector*>(named("plain"))->xCoord(), 1.0f);
    EXPECT_EQ(numbers(named("out")), (std::vector<float>{10, 30, 40}));
    // The table keeps one free row for the next connection, and one more row than couples.
    auto* pack = static_cast<Pack*>(named("out")->operation());
    // Three connected rows and a free one make 4 couples, hence 5 rows.
    EXPECT_EQ(pack->couplesCount(), 4u);
    EXPECT_EQ(pack->coupleForKey("PointTable")->rowCount(), 5u);
    // Connecting the free row makes the next definition add another, and log it.
    const uint32_t inserted = pack->inserted();
    // Rows 0 to 2 hold a, c and d, so 3 is the free row. The definition must be updated before the
    // pass for the table to grow.
    pack->connectPoint(named("b"), 3);
    pack->updateDefinition();
    runPass({named("out")}, true);
    // The order follows the rows, not the list the nodes belong to, so b's 20 comes last.
    EXPECT_EQ(numbers(named("out")), (std::vector<float>{10, 30, 40, 20}));
    EXPECT_EQ(pack->inserted(), inserted + 1);
    // The count taken before the edit is also the index of the entry this edit adds. With row 3
    // now in use, the new free row is 4.
    EXPECT_EQ(pack->insertedWithIndex(inserted), 4u);
}

}  // namespace
}  // namespace clocktest
