// Runs the built vexilo-tool on the shared archive fixtures.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <variant>

#include "ToolRun.h"
#include "support/Fixtures.h"

namespace {

using vxtest::shellWord;
using vxtest::runTool;
using vxtest::ToolRun;

// A small JSON reader: enough to check that the output is JSON and to look at its structure.
struct Json {
    // The null type comes first, so a default Json is null. Numbers are all held as double, whole
    // ones too, which is why the tests read them with std::get<double>.
    std::variant<std::nullptr_t, bool, double, std::string, std::vector<Json>, std::map<std::string, Json>> v;
    // Answers null both when this value is no object and when the key is absent. The pointer leads
    // into this tree and is good only while the tree is unchanged.
    const Json* at(const std::string& key) const {
        const auto* m = std::get_if<std::map<std::string, Json>>(&v);
        if (!m) return nullptr;
        auto it = m->find(key);
        return it == m->end() ? nullptr : &it->second;
    }
    const std::vector<Json>* array() const { return std::get_if<std::vector<Json>>(&v); }
};

// A recursive descent reader: value() looks at the next character and calls itself for members and
// elements, and every step moves the shared position i_ past what it accepted. After a failure the
// position stays where reading stopped, so a reader serves for one parse.
class JsonReader {
public:
    // Only a reference is kept, so the text must outlive the reader.
    explicit JsonReader(const std::string& s) : s_(s) {}
    bool parse(Json& out) {
        if (!value(out, 0)) return false;
        space();
        // The whole text must be used up: a final newline is accepted, but anything else after the
        // first value is refused.
        return i_ == s_.size();
    }

private:
    void space() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\n' || s_[i_] == '\t' || s_[i_] == '\r')) ++i_;
    }
    // The position moves only on a match, so value() can try null, true and false in turn from the
    // same place.
    bool literal(const char* word) {
        const std::string w = word;
        if (s_.compare(i_, w.size(), w) != 0) return false;
        i_ += w.size();
        return true;
    }
    bool string(std::string& out) {
        if (s_[i_] != '"') return false;
        for (++i_; i_ < s_.size(); ++i_) {
            const char c = s_[i_];
            if (c == '"') {
                ++i_;
                return true;
            }
            // JSON requires control characters to be escaped. Without the cast, bytes of UTF-8
            // text above 0x7F would be negative where char is signed, and would be refused here.
            if (static_cast<unsigned char>(c) < 0x20) return false;
            if (c == '\\') {
                if (++i_ >= s_.size()) return false;
                if (s_[i_] == 'u') {
                    // i_ stands on the u, so the four digits lie at i_ + 1 to i_ + 4 and the last
                    // of them must still be inside the text.
                    if (i_ + 4 >= s_.size()) return false;
                    out += static_cast<char>(std::stoi(s_.substr(i_ + 1, 4), nullptr, 16));
                    // This lands on the last digit; the loop's own step then passes it.
                    i_ += 4;
                } else if (std::string("\"\\/bfnrt").find(s_[i_]) == std::string::npos) {
                    return false;
                } else {
                    out += s_[i_];
                }
            } else {
                out += c;
            }
        }
        // The text ended before the closing quote.
        return false;
    }
    // Reads one value of any kind, with leading space. The outermost value has depth 0 and
    // anything deeper than 500 is refused, which bounds the recursion and so the stack.
    bool value(Json& out, int depth) {
        space();
        if (i_ >= s_.size() || depth > 500) return false;
        const char c = s_[i_];
        if (c == '{') {
            std::map<std::string, Json> m;
            ++i_;
            space();
            // The comma expression steps past the brace, stores the map and yields true. The empty
            // object is settled here because the loop below demands a key each time round, which
            // also refuses a comma before the closing brace.
            if (i_ < s_.size() && s_[i_] == '}') return ++i_, out.v = std::move(m), true;
            for (;;) {
                space();
                std::string key;
                if (i_ >= s_.size() || !string(key)) return false;
                space();
                if (i_ >= s_.size() || s_[i_++] != ':') return false;
                // The member is created in the map and read in place; when a key occurs twice, the
                // later value replaces the earlier.
                if (!value(m[key], depth + 1)) return false;
                space();
                if (i_ >= s_.size()) return false;
                if (s_[i_] == '}') return ++i_, out.v = std::move(m), true;
                if (s_[i_++] != ',') return false;
            }
        }
        if (c == '[') {
            std::vector<Json> a;
            ++i_;
            space();
            if (i_ < s_.size() && s_[i_] == ']') return ++i_, out.v = std::move(a), true;
            for (;;) {
                // The element is added first and filled in place. The reference stays good because
                // nested values grow vectors of their own, not this one.
                a.emplace_back();
                if (!value(a.back(), depth + 1)) return false;
                space();
                if (i_ >= s_.size()) return false;
                if (s_[i_] == ']') return ++i_, out.v = std::move(a), true;
                if (s_[i_++] != ',') return false;
            }
        }
        if (c == '"') {
            std::string str;
            if (!string(str)) return false;
            out.v = std::move(str);
            return true;
        }
        if (literal("null")) return out.v = nullptr, true;
        if (literal("true")) return out.v = true, true;
        if (literal("false")) return out.v = false, true;
        size_t used = 0;
        try {
            // The number is converted from a copy of at most 40 characters, so a long text is not
            // copied again for each number. For "12,5" used becomes 2 and the comma is left to the
            // caller. Text that is no number, or one out of range, throws and is answered with
            // false.
            out.v = std::stod(s_.substr(i_, 40), &used);
        } catch (...) {
            return false;
        }
        i_ += used;
        return used > 0;
    }

    const std::string& s_;
    size_t i_ = 0;
};

const char kFolder[] = "typedstream";

}  // namespace

TEST(VexiloTool, HelpAndVersion) {
    const ToolRun help = runTool("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("dump"), std::string::npos);
    EXPECT_NE(help.out.find("recode"), std::string::npos);
    const ToolRun version = runTool("--version");
    EXPECT_EQ(version.status, 0);
    // Searching backwards from position 0 can match only there, so this is a test for a prefix.
    EXPECT_EQ(version.out.rfind("vexilo-tool ", 0), 0u);
    EXPECT_NE(runTool("no-such-command").status, 0);
    EXPECT_NE(runTool("").status, 0);
}

// "vexilo-tool render --help" is what a user types to learn a command: it shows that command's
// entry, not a complaint about an unexpected argument.
TEST(VexiloTool, ACommandAskedForHelpShowsItsOwnUsage) {
    for (const char* command : {"run", "render", "check", "dissolve"}) {
        SCOPED_TRACE(command);
        const ToolRun help = runTool(std::string(command) + " --help");
        EXPECT_EQ(help.status, 0) << help.err;
        EXPECT_EQ(help.err, "");
        EXPECT_EQ(help.out.rfind("usage: vexilo-tool " + std::string(command) + " ", 0), 0u) << help.out;
        // The line break and two spaces tie the match to the start of an entry, so the command's
        // name in running text does not count.
        EXPECT_NE(help.out.find("\n  " + std::string(command) + " DOC"), std::string::npos) << help.out;
        EXPECT_NE(help.out.find("--verbose"), std::string::npos) << help.out;
        // Only that command's entry.
        for (const char* other : {"\n  dump ", "\n  build ", "\n  group "})
            EXPECT_EQ(help.out.find(other), std::string::npos) << help.out;
    }
    EXPECT_NE(runTool("render -h").out.find("--seconds-per-frame S"), std::string::npos);
    // The whole run entry, with the line its options run on to.
    EXPECT_NE(runTool("run --help").out.find("--trace: each pass's evaluations in order"), std::string::npos);
    // Asking for help does not turn an unknown command into a success.
    EXPECT_NE(runTool("no-such-command --help").status, 0);
}

TEST(VexiloTool, DumpShowsClassesGroupsAndValues) {
    VX_REQUIRE_FIXTURES(kFolder);
    const ToolRun r = runTool("dump " + shellWord(vxtest::fixture("typedstream/foundation/NSArray")));
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("object #0 NSArray v0 : NSObject v0"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("group \"i\": 3"), std::string::npos) << r.out;
    // NSObject was already written out with object #0, so here it is marked "(above)" in place of
    // its version.
    EXPECT_NE(r.out.find("object #3 NSString v1 : NSObject (above)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("group \"q\": 1"), std::string::npos) << r.out;
}

TEST(VexiloTool, DumpJsonIsJsonOfTheArchive) {
    VX_REQUIRE_FIXTURES(kFolder);
    const ToolRun r = runTool("dump --json " + shellWord(vxtest::fixture("typedstream/messages/TextStylesMixed")));
    ASSERT_EQ(r.status, 0);
    Json doc;
    ASSERT_TRUE(JsonReader(r.out).parse(doc)) << r.out;
    ASSERT_NE(doc.at("streamerVersion"), nullptr);
    EXPECT_EQ(std::get<double>(doc.at("streamerVersion")->v), 4);
    EXPECT_EQ(std::get<std::string>(doc.at("byteOrder")->v), "little");
    EXPECT_EQ(std::get<double>(doc.at("systemVersion")->v), 1000);
    const auto* groups = doc.at("groups")->array();
    // Checked fatally, since the lines below index the first element without looking.
    ASSERT_TRUE(groups && groups->size() == 1);
    EXPECT_EQ(std::get<std::string>((*groups)[0].at("types")->v), "@");
    const Json& root = (*(*groups)[0].at("values")->array())[0];
    EXPECT_EQ(std::get<double>(root.at("object")->v), 0);
    const auto* classes = root.at("classes")->array();
    ASSERT_TRUE(classes && classes->size() == 2);
    // Each class entry is an array with the class's name first.
    EXPECT_EQ(std::get<std::string>((*(*classes)[0].array())[0].v), "NSAttributedString");
    const auto* inner = root.at("groups")->array();
    ASSERT_TRUE(inner && inner->size() >= 2);
    const Json& string = (*(*inner)[0].at("values")->array())[0];
    // The path runs from the attributed string's first group to the string object, and from that
    // object's first group to the text itself.
    const Json& text = (*(*string.at("groups")->array())[0].at("values")->array())[0];
    EXPECT_EQ(std::get<std::string>(text.at("string")->v), "Underline normal jitter normal");
    EXPECT_EQ(std::get<std::string>((*inner)[1].at("types")->v), "iI");

    // Every fixture dumps to JSON.
    for (const char* sub : {"foundation", "messages"}) {
        for (const auto& e : std::filesystem::directory_iterator(vxtest::fixture(kFolder) / sub)) {
            // This fixture is the one that must fail to dump; BadFilesFailWithoutOutput covers it.
            if (e.path().filename() == "ExtraData") continue;
            const ToolRun each = runTool("dump --json " + shellWord(e.path()));
            // Not fatal, so one failing fixture does not hide the results of the others.
            EXPECT_EQ(each.status, 0) << e.path();
            Json j;
            EXPECT_TRUE(JsonReader(each.out).parse(j)) << e.path();
        }
    }
}

TEST(VexiloTool, BadFilesFailWithoutOutput) {
    VX_REQUIRE_FIXTURES(kFolder);
    const ToolRun bad = runTool("dump " + shellWord(vxtest::fixture("typedstream/messages/ExtraData")));
    EXPECT_EQ(bad.status, 1);
    // Nothing may be printed at all, not even the part of the archive read before the fault.
    EXPECT_TRUE(bad.out.empty());
    EXPECT_EQ(runTool("dump --json " + shellWord(vxtest::fixture("typedstream/messages/ExtraData"))).status, 1);
    EXPECT_EQ(runTool("dump /nonexistent/file").status, 1);
    // The path exists but is a folder, a different failure from the missing file above.
    EXPECT_EQ(runTool("dump " + shellWord(vxtest::fixture("typedstream"))).status, 1);
    EXPECT_NE(runTool("dump").status, 0);
    const auto out = std::filesystem::temp_directory_path() / "vexilo-tool-test-bad";
    EXPECT_EQ(runTool("recode " + shellWord(vxtest::fixture("typedstream/messages/ExtraData")) + " " + shellWord(out)).status, 1);
    EXPECT_FALSE(std::filesystem::exists(out));
}

TEST(VexiloTool, RecodeWritesTheSameBytes) {
    VX_REQUIRE_FIXTURES(kFolder);
    const auto out = std::filesystem::temp_directory_path() / "vexilo-tool-test-recode";
    for (const char* name : {"foundation/NSDictionary", "foundation/NestedAttributed", "messages/TextStylesMixed"}) {
        const auto in = vxtest::fixture(std::string(kFolder) + "/" + name);
        // Fatal because all rounds share one output path: after a failed recode the comparison
        // would read the file left by the round before.
        ASSERT_EQ(runTool("recode " + shellWord(in) + " " + shellWord(out)).status, 0) << name;
        EXPECT_EQ(vxtest::readFile(out), vxtest::readFile(in)) << name;
    }
    std::filesystem::remove(out);
}
