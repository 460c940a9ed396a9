// Values in descriptions: platform values written as JSON and read back with their types,
// numbers in their shortest form, Data dictionaries with nested dictionaries and node references
// (in a document in memory, since files keep none), and the printed text.
#include <filesystem>

#include "core/VXDocument.h"
#include "description/DocumentBuilder.h"
#include "description/DocumentDescriber.h"
#include "description/ValueJson.h"
#include "files/DescriptionTestSupport.h"
#include "platform/Array.h"
#include "platform/Color.h"
#include "platform/DataBlock.h"
#include "platform/Dictionary.h"
#include "platform/Number.h"
#include "platform/String.h"
#include "values/Data.h"

using namespace vx;
using namespace vx::description;

namespace {

// Checks how single values and whole descriptions turn into JSON and back. The value tests write
// through objectToJson and read back through the fixture's helper, with one link object serving
// both directions. The document tests build a graph in memory or as file bytes and compare what it
// describes as, using firstDifference or an order-insensitive comparison.
class DescriptionValuesTest : public vxtest::DescriptionTest {
protected:
    // Reads a value from the root path and fails the test on any fault. The message calls front()
    // on the error list, which is sound only because the streamed part is evaluated when the
    // expectation fails, that is when the list has an entry.
    Ref<Object> back(const Json& j) {
        Errors errors;
        Ref<Object> o = objectFromJson(j, links, JsonPath(), errors);
        EXPECT_TRUE(errors.empty()) << errors.front().text();
        return o;
    }
    NoNodeLinks links;  // no nodes in these values
};

// A number is written as bare JSON only where reading that JSON gives the same type code again;
// otherwise it is wrapped in $number with its type. So the long long 1 << 40, too big for 32 bits,
// stays bare, while the long long 5 is wrapped because a bare 5 reads as an int. The double 3
// keeps its ".0" for the same reason.
TEST_F(DescriptionValuesTest, NumbersKeepTheirTypeCodes) {
    struct Case {
        Ref<Number> number;
        const char* json;
    };
    const Case cases[] = {
        {Number::withInt(-7), "-7"},
        {Number::withDouble(2.5), "2.5"},
        {Number::withDouble(3), "3.0"},
        {Number::withBool(true), "true"},
        {Number::withLongLong(int64_t(1) << 40), "1099511627776"},
        {Number::withFloat(0.1f), R"({"$number":0.1,"type":"f"})"},
        {Number::withLongLong(5), R"({"$number":5,"type":"q"})"},
        {Number::withShort(12), R"({"$number":12,"type":"s"})"},
        {Number::withChar(65), R"({"$number":65,"type":"c"})"},
        {Number::withUnsigned(4000000000u), R"({"$number":4000000000,"type":"I"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const Json j = objectToJson(c.number.get(), links);
        EXPECT_EQ(j.dump(), c.json);
        const Ref<Object> o = back(j);
        auto* n = as<Number>(o.get());
        ASSERT_TRUE(n);
        // Tested apart from equality, so that a number with the right value but another type code
        // does not pass.
        EXPECT_EQ(n->typeCode(), c.number->typeCode());
        EXPECT_TRUE(n->isEqual(*c.number));
    }
}

// A float widened to double would print 0.1f as 0.10000000149011612. The short form has to read
// back to the very same float, which the 0.3f check confirms.
TEST_F(DescriptionValuesTest, FloatsPrintInTheirShortestForm) {
    EXPECT_EQ(floatJson(0.1f).dump(), "0.1");
    EXPECT_EQ(floatJson(3.0f).dump(), "3");
    // Negative zero needs the decimal form, since a JSON integer zero would lose the sign.
    EXPECT_EQ(floatJson(-0.0f).dump(), "-0.0");
    EXPECT_EQ(floatJson(1e-7f).dump(), "1e-07");
    // 16777217 is 2^24 + 1, which a float cannot hold: the literal is already rounded to 16777216
    // before the call.
    EXPECT_EQ(floatJson(16777217.0f).dump(), "16777216");
    float f = 0;
    ASSERT_TRUE(readFloat(floatJson(0.3f), f));
    EXPECT_EQ(f, 0.3f);
    // This Json is the string "1", not a number, and text is not converted.
    EXPECT_FALSE(readFloat(Json("1"), f));
}

TEST_F(DescriptionValuesTest, ListsDictionariesBlocksAndOtherValuesRoundTrip) {
    auto dic = make<MutableDictionary>();
    // The key inserted first sorts last by name, so the later check on the first key tells
    // insertion order from alphabetical order.
    dic->setObject(str("x"), "z-first");
    dic->setObject(make<MutableArray>(std::vector<Ref<Object>>{Number::withInt(1), str("two")}), "list");
    // Seven bytes leave one over after two groups of three, so the base64 text ends in two padding
    // signs; 253, 254, 255 also bring in the "/" character.
    dic->setObject(make<DataBlock>(std::vector<uint8_t>{0, 1, 2, 253, 254, 255, 7}), "bytes");
    dic->setObject(Color::deviceRGB(0.25f, 0.5f, 1.0f), "colour");
    auto tricky = make<MutableDictionary>();
    tricky->setObject(str("not a reference"), "$ref");
    dic->setObject(tricky, "tricky");
    const Json j = objectToJson(dic.get(), links);
    EXPECT_EQ(j["z-first"], "x");
    EXPECT_EQ(j["list"], vxtest::parsed(R"([1, "two"])"));
    EXPECT_EQ(j["bytes"], vxtest::parsed(R"({"$data": "AAEC/f7/Bw=="})"));
    EXPECT_TRUE(j["colour"].contains("$archive"));
    EXPECT_TRUE(j["tricky"].contains("$archive"));  // would read as a reference
    EXPECT_EQ(j.begin().key(), "z-first");          // the dictionary's order is kept
    Ref<Object> o = back(j);
    ASSERT_TRUE(o);
    EXPECT_TRUE(o->isEqual(*dic)) << o->description();
}

TEST_F(DescriptionValuesTest, Base64ReadsWhatItWritesAndRefusesOtherText) {
    // Lengths 0 to 7 cover the empty input and each of the three padding cases more than once.
    for (size_t n = 0; n < 8; ++n) {
        std::vector<uint8_t> bytes;
        // The cast wraps modulo 256: the bytes run 200, 237, then 274 - 256 = 18, so both high and
        // low values occur.
        for (size_t i = 0; i < n; ++i) bytes.push_back(static_cast<uint8_t>(i * 37 + 200));
        std::vector<uint8_t> read;
        ASSERT_TRUE(base64Decode(base64Encode(bytes), read));
        EXPECT_EQ(read, bytes);
    }
    std::vector<uint8_t> read;
    EXPECT_TRUE(base64Decode("TWFu", read));
    EXPECT_EQ(std::string(read.begin(), read.end()), "Man");
    EXPECT_FALSE(base64Decode("TW*u", read));
    // Text after the padding is refused, not read as a second block.
    EXPECT_FALSE(base64Decode("TQ==TQ", read));
}

TEST_F(DescriptionValuesTest, DataDictionariesWithNestedDictionariesAndNodesInMemory) {
    VXDocument& doc = newDocument();
    const Json d = vxtest::parsed(R"({"version": 1, "nodes": [
        {"name": "red", "class": "Parameter", "value": 0.5},
        {"name": "look", "class": "Data", "value": {
            "COLOR ENCODING": "RGB", "RED": {"$ref": "red"}, "GREEN": 0.25,
            "LIGHT": {"MODE": "spot", "ANGLE": 30},
            "LABEL": {"$node": {"class": "VXText", "value": "hello"}}}}]})");
    const BuildResult r = buildDocument(d, doc);
    ASSERT_TRUE(r.ok()) << r.errors.front().text();
    auto* look = as<Data>(named(doc, "look"));
    ASSERT_TRUE(look);
    EXPECT_EQ(look->count(), 5u);
    // The reference resolves to the node itself: this compares addresses, not values.
    EXPECT_EQ(look->valueForKey("RED"), named(doc, "red"));
    float green = 0;
    EXPECT_TRUE(Data::readFloatFromData(look->valueForKey("GREEN"), green));
    EXPECT_EQ(green, 0.25f);
    auto* light = as<Dictionary>(look->valueForKey("LIGHT"));
    ASSERT_TRUE(light && Data::keysOf(light));
    EXPECT_EQ(Data::keysOf(light)->count(), 2u);

    const DescribeResult described = describeDocument(doc);
    EXPECT_EQ(vxtest::plain(described.description), vxtest::plain(d));
    // A file keeps no dictionary of a Data constant: the build refuses to lose it.
    std::vector<uint8_t> bytes;
    // The same description that has just built in memory is refused for a file. One fault is
    // expected for the whole dictionary, placed at its first key, and no bytes are given.
    const FileBuild b = buildDocumentBytes(d, DocumentFormats::kPimFormat, bytes);
    ASSERT_EQ(b.errors.size(), 1u);
    EXPECT_EQ(b.errors[0].path, "/nodes/1/value/COLOR ENCODING");
    EXPECT_TRUE(bytes.empty());
}

TEST_F(DescriptionValuesTest, KeysThatAreNoUtf8OrBeginLikeTheBytesFormReadBack) {
    EXPECT_EQ(keyText("plain"), "plain");
    // The byte 0xff never occurs in UTF-8. Such a key is written as "$bytes:" followed by two hex
    // digits for each byte.
    const std::string notUtf8("\xff\x01", 2);
    EXPECT_EQ(keyText(notUtf8), "$bytes:ff01");
    EXPECT_EQ(keyBytes(keyText(notUtf8)), notUtf8);
    // A plain key that begins with the marker would be taken for hex when read, so it is encoded
    // too: its eight characters become sixteen hex digits.
    EXPECT_EQ(keyText("$bytes:a"), "$bytes:2462797465733a61");
    EXPECT_EQ(keyBytes(keyText("$bytes:a")), "$bytes:a");
}

// The choice is made at each level: the second node is too long for one line and is broken into a
// line per field, while its operands still fit on one.
TEST_F(DescriptionValuesTest, DescriptionsPrintShortEntriesOnOneLine) {
    const Json d = vxtest::parsed(R"({"version": 1, "nodes": [
        {"name": "a", "class": "Parameter", "value": 1},
        {"name": "b", "class": "Parameter", "operation": "Linear", "operands": {"Reference parameter": "a", "Linear factor": "a", "Affine modifier": "a"}}]})");
    EXPECT_EQ(printDescription(d),
              "{\n"
              "  \"version\": 1,\n"
              "  \"nodes\": [\n"
              "    {\"name\": \"a\", \"class\": \"Parameter\", \"value\": 1},\n"
              "    {\n"
              "      \"name\": \"b\",\n"
              "      \"class\": \"Parameter\",\n"
              "      \"operation\": \"Linear\",\n"
              "      \"operands\": {\"Reference parameter\": \"a\", \"Linear factor\": \"a\", \"Affine modifier\": \"a\"}\n"
              "    }\n"
              "  ]\n"
              "}\n");
}

// The place is a JSON pointer, in which "/" inside a key is written ~1 and "~" is written ~0. An
// empty result means equal: key order does not count, and 2 equals 2.0. Where one list is shorter,
// the place is the first index it lacks.
TEST_F(DescriptionValuesTest, FirstDifferenceNamesThePlace) {
    EXPECT_EQ(firstDifference(vxtest::parsed(R"({"a": [1, {"b": 2}]})"), vxtest::parsed(R"({"a": [1, {"b": 3}]})")), "/a/1/b");
    EXPECT_EQ(firstDifference(vxtest::parsed(R"({"a": [1]})"), vxtest::parsed(R"({"a": [1, 2]})")), "/a/1");
    EXPECT_EQ(firstDifference(vxtest::parsed(R"({"a/b": 1})"), vxtest::parsed(R"({})")), "/a~1b");
    EXPECT_EQ(firstDifference(vxtest::parsed(R"({"x": 1, "y": 2})"), vxtest::parsed(R"({"y": 2.0, "x": 1})")), "");
    // The first place in the first description's order, whatever the second's order of keys.
    struct Case {
        const char* a;
        const char* b;
        const char* place;
    };
    // Keys of the first description are gone through before those found only in the second, hence
    // "/y" and not "/w" in the third case. A key holding null still differs from an absent key, as
    // the last case shows.
    const Case cases[] = {
        {R"({"p": 1, "q": 2})", R"({"p": 0, "q": 0})", "/p"},
        {R"({"x": 1, "y": [2, {"z~": 1}]})", R"({"y": [2, {"z~": 0}], "x": 1})", "/y/1/z~0"},
        {R"({"x": 1, "y": 2})", R"({"x": 1, "w": 2})", "/y"},
        {R"({"x": 1})", R"({"x": 1, "w": 2})", "/w"},
        {R"([{"a": 1}, {"a": 1}])", R"([{"a": 1}, {"a": 1, "b": null}])", "/1/b"},
    };
    for (const Case& c : cases) EXPECT_EQ(firstDifference(vxtest::parsed(c.a), vxtest::parsed(c.b)), c.place) << c.a;
}

// The entry-by-entry check that a document describes as a given description agrees with the whole
// description compared at once: the build takes a file that reads back so without describing the
// built document.
TEST_F(DescriptionValuesTest, DescribesAsAgreesWithTheWholeDescription) {
    VXDocument& doc = newDocument();
    const Json d = vxtest::parsed(vxtest::fileText(std::filesystem::path(VX_SOURCE_DIR) / "examples/bubble/bubble.json"));
    const BuildResult r = buildDocument(d, doc);
    ASSERT_TRUE(r.ok()) << r.errors.front().text();
    const Json whole = describeDocument(doc).description;
    // The edits below rely on this example's shape: they change the operands of entry 5 and erase
    // it as the last one. The absent mode makes setting one a real change.
    ASSERT_EQ(whole["nodes"].size(), 6u);
    ASSERT_FALSE(whole.contains("mode"));

    // Each change works on its own copy, so the reference description stays as described for every
    // case.
    auto edited = [&](auto change) {
        Json j = whole;
        change(j);
        return j;
    };
    struct Case {
        const char* what;
        Json expected;
    };
    const Case cases[] = {
        {"itself", whole},
        {"with notes", edited([](Json& j) { j["notes"] = Json::array({"a note"}); })},
        {"fields in another order", edited([](Json& j) {
             // Keys keep their insertion order, so both are erased and added again to put nodes
             // ahead of version.
             Json nodes = j["nodes"];
             j.erase("nodes");
             j.erase("version");
             j["nodes"] = nodes;
             j["version"] = 1;
         })},
        {"a value changed", edited([](Json& j) { j["nodes"][0]["value"] = 8; })},
        {"an operand changed", edited([](Json& j) { j["nodes"][5]["operands"]["Affine modifier"] = "three"; })},
        {"the last entry left out", edited([](Json& j) { j["nodes"].erase(5); })},
        {"an entry more", edited([](Json& j) { j["nodes"].push_back({{"name", "extra"}, {"value", 1}}); })},
        {"another mode", edited([](Json& j) { j["mode"] = 3; })},
        {"settings", edited([](Json& j) { j["settings"] = {{"Tempo", 2}}; })},
        {"no version", edited([](Json& j) { j.erase("version"); })},
        {"a field more", edited([](Json& j) { j["extra"] = 1; })},
        {"nodes that are no list", edited([](Json& j) { j["nodes"] = Json::object(); })},
        {"no object", Json::array()},
    };
    for (const Case& c : cases) {
        Json compared = c.expected;
        // Notes do not count in the comparison. The guard is needed because erasing by key throws
        // on a JSON array, which the last case is.
        if (compared.is_object()) compared.erase("notes");
        const bool same = firstDifference(whole, compared).empty();
        EXPECT_EQ(describesAs(doc, c.expected), same) << c.what;
    }
    // Two fixed answers, so the table cannot pass merely because both comparisons are wrong in the
    // same way. Index 3 is the case with a changed value; a case inserted before it shifts that
    // index.
    EXPECT_TRUE(describesAs(doc, whole));
    EXPECT_FALSE(describesAs(doc, cases[3].expected));
}

// A description written otherwise than the describer writes it (no version, classes left to be
// inferred, fields in another order) builds, and its file describes in the describer's form.
TEST_F(DescriptionValuesTest, ADescriptionInAnotherFormBuildsToTheSameFile) {
    const Json normal = vxtest::parsed(R"({"version": 1, "nodes": [
        {"name": "a", "class": "Parameter", "value": 2},
        {"name": "b", "class": "Parameter", "operation": "Linear", "operands": {"Reference parameter": "a"}}]})");
    const Json other = vxtest::parsed(R"({"nodes": [
        {"value": 2, "name": "a"},
        {"operands": {"Reference parameter": "a"}, "operation": "Linear", "name": "b"}]})");
    const std::vector<uint8_t> bytes = built(other);
    ASSERT_FALSE(bytes.empty());
    // Compares whole files byte for byte, so neither the order of fields nor an inferred class may
    // leave a trace in what is saved.
    EXPECT_EQ(bytes, built(normal));
    EXPECT_EQ(firstDifference(described(bytes), normal), "");
}

}  // namespace
