// A large description parsed in runs on threads gives exactly what one parse of the whole text
// gives, entries whose strings hold commas, brackets, quotes and escapes included; every form it
// does not cut for sure is left to the whole parse.
#include <gtest/gtest.h>

#include <string>

#include "description/DescriptionJson.h"
#include "description/PartedParse.h"

using namespace vx::description;

namespace {

// Entries that would mislead a cut made without following strings and nesting.
std::string entries(int count) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        if (i) out += i % 3 ? ",\n    " : " ,";
        out += R"({"id": "n)" + std::to_string(i) + R"(", "class": "Linear", "name": "a,b]}{[ \"quoted,\" \\", )"
               R"("value": [)" + std::to_string(i) + R"(, -1.5e3, 18446744073709551615, [[], {}], {"nodes": [1, 2]}], )"
               R"("text": "caf\u00e9, \\\"x\\\" ]", "on": true, "off": null})";
    }
    return out;
}

// Larger than the smallest text worth cutting.
constexpr int kMany = 8000;

TEST(DescriptionPartedParseTest, CutsLargeListsIntoTheSameDescription) {
    const std::string list = "[" + entries(kMany) + "]";
    for (const std::string& text : {
             R"({"version": 1, "nodes": )" + list + "}",
             "\n{\"nodes\" :\n" + list + R"(, "settings": {"nodes": [3, 4], "x": "a, \"nodes\": ["}, "mode": 2})",
             R"({"version": 1, "before": [1, [2, 3]], "nodes": )" + list + R"(, "after": {"k": [5, 6]}})",
         }) {
        Json parted;
        ASSERT_TRUE(parseInParts(text, parted)) << text.substr(0, 80);
        const Json whole = Json::parse(text);
        EXPECT_EQ(parted, whole);
        EXPECT_EQ(parted.dump(), whole.dump());  // the keys in the same order too
        ASSERT_EQ(parted["nodes"].size(), static_cast<size_t>(kMany));
        Json viaDescription;
        std::string error;
        ASSERT_TRUE(parseDescription(text, viaDescription, error)) << error;
        EXPECT_EQ(viaDescription.dump(), whole.dump());
    }
}

TEST(DescriptionPartedParseTest, LeavesToTheWholeParseWhatItDoesNotCut) {
    const std::string many = entries(kMany);
    struct Case {
        const char* what;
        std::string text;
        bool json;  // whether the whole parse takes it
    };
    const Case cases[] = {
        {"small", R"({"nodes": [)" + entries(3) + "]}", true},
        {"comment", "{// made by hand\n\"nodes\": [" + many + "]}", true},
        {"nodes twice", R"({"nodes": [1], "nodes": [)" + many + "]}", true},
        {"key with an escape", R"({"no\u0064es": [)" + many + "]}", true},
        {"a list at the top", "[" + many + "]", true},
        {"nodes no list", R"({"nodes": {"a": [)" + many + "]}}", true},
        {"two commas", R"({"nodes": [)" + entries(kMany / 2) + ",," + entries(kMany / 2) + "]}", false},
        {"a comma at the end", R"({"nodes": [)" + many + ",]}", false},
        {"a comma missing", R"({"nodes": [)" + entries(kMany / 2) + " " + entries(kMany / 2) + "]}", false},
        {"an entry cut short", R"({"nodes": [)" + many + R"(, {"id": }]})", false},
        {"text after the end", R"({"nodes": [)" + many + "]} {}", false},
    };
    for (const Case& c : cases) {
        Json out = "untouched";
        EXPECT_FALSE(parseInParts(c.text, out)) << c.what;
        EXPECT_EQ(out, "untouched") << c.what;
        Json whole;
        std::string error;
        EXPECT_EQ(parseDescription(c.text, whole, error), c.json) << c.what << ": " << error;
        if (!c.json) {
            EXPECT_TRUE(error.starts_with("not JSON: ")) << c.what << ": " << error;
        }
    }
}

}  // namespace
