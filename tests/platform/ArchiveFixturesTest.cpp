// The typed archive against files written by the platform (shared/fixtures/typedstream).
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <sstream>

#include "support/Fixtures.h"
#include "platform/ArchivedObject.h"
#include "platform/Class.h"
#include "platform/TypedArchiver.h"
#include "platform/TypedUnarchiver.h"

using namespace vx;
namespace fs = std::filesystem;

namespace {

// Checks the typed archive reader and writer on fixture files, both in generic reading, where
// objects stay ArchivedObject, and in normal reading into platform objects. One path flattens an
// archive to an Outline, builds a second Outline by running regular expressions over the expected
// text, and compares the two list by list. The other tests encode decoded objects again and
// compare bytes, cut files short, or ask the reader for class versions. Where generic reading is
// wanted, it is switched on before the first decode.
const char kFolder[] = "typedstream";

std::vector<fs::path> archiveFiles() {
    std::vector<fs::path> files;
    for (const char* sub : {"foundation", "messages"})
        for (const auto& e : fs::directory_iterator(vxtest::fixture(kFolder) / sub)) files.push_back(e.path());
    // Directory iteration has no defined order; sorting keeps the order of failures the same from
    // run to run.
    std::sort(files.begin(), files.end());
    return files;
}

// The file whose reading must fail. The comparing and recoding tests skip it; the truncation test
// keeps it, since its prefixes must fail too.
bool isExtraData(const fs::path& p) { return p.filename() == "ExtraData"; }

// What a reading shows, in stream order: the class of each object, the text of each '+' string,
// each byte array, and each scalar with its type code.
struct Outline {
    std::vector<std::string> classes;
    std::vector<std::string> strings;
    std::vector<std::string> bytes;
    std::vector<std::string> scalars;  // "q 1", "f 3.5", "d 21692800"
};

// Both outlines format through here, so equal values give equal text. With the default precision
// of 6, 21692800 would print as 2.16928e+07; 12 digits keep it whole, and the classic locale keeps
// out digit grouping.
std::string number(char code, double v) {
    std::ostringstream s;
    s.imbue(std::locale::classic());
    s.precision(12);
    s << code << ' ' << v;
    return s.str();
}

// Declared ahead because the two functions call each other: a group may hold objects, and an
// object holds groups.
void outlineGroups(const ArchivedObject& o, Outline& out);

void outlineGroup(const std::string& types, const std::vector<TypedValue>& values, Outline& out) {
    for (size_t i = 0; i < values.size(); ++i) {
        const TypedValue& v = values[i];
        const char code = i < types.size() ? types[i] : '?';
        if (auto* a = as<ArchivedObject>(v.asObject())) {
            // The class is recorded before the object's contents, so an outer object precedes the
            // objects inside it, as in the expected text.
            out.classes.push_back(a->archivedClass()->name());
            outlineGroups(*a, out);
        } else if (const auto* b = std::get_if<TypedValue::Bytes>(&v.v)) {
            (types.front() == '[' ? out.bytes : out.strings).push_back(b->bytes);
        } else if (std::holds_alternative<int64_t>(v.v) || std::holds_alternative<double>(v.v)) {
            out.scalars.push_back(number(code, v.asReal()));
        }
    }
}

void outlineGroups(const ArchivedObject& o, Outline& out) {
    for (const auto& g : o.groups()) outlineGroup(g.types, g.values, out);
}

Outline readGenerically(const std::vector<uint8_t>& data) {
    TypedUnarchiver u(data);
    u.setGenericReading(true);
    Outline out;
    // Reads top-level groups until the data ends, so anything after a first root object is
    // outlined too.
    while (!u.atEnd()) {
        std::string types;
        const auto values = u.decodeAnyGroup(&types);
        outlineGroup(types, values, out);
    }
    return out;
}

// Days from 1970-01-01 to a civil date (proleptic Gregorian).
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, which puts the leap day last; January and February belong to
    // the year before. For 2001-01-01, y becomes 2000, era 5, yoe 0, and doy and doe 306, so the
    // result is 5 * 146097 + 306 - 719468 = 11323.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// The same outline from the independent reader's text (expected/*.txt).
Outline readExpected(const std::string& text) {
    Outline out;
    // That reader shows a URL's string inside the URL; the archive has a string object there.
    std::string rest = std::regex_replace(text, std::regex(R"(NSURL\(')"), "NSURL NSString('");
    // Dates become their seconds since 2001, as archived.
    static const std::regex date(R"(<NSDate: (\d+)-(\d+)-(\d+) (\d+):(\d+):(\d+)(\.\d+)?\+00:00>)");
    for (std::smatch m; std::regex_search(rest, m, date);) {
        // For 2001-09-09 01:46:40 this is 251 days * 86400 + 3600 + 46 * 60 + 40 = 21692800,
        // recorded as "d 21692800".
        const double seconds = double(daysFromCivil(std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3])) -
                                      daysFromCivil(2001, 1, 1)) * 86400 +
                               std::stoi(m[4]) * 3600 + std::stoi(m[5]) * 60 + std::stoi(m[6]) +
                               (m[7].matched ? std::stod("0" + m[7].str()) : 0.0);
        out.scalars.push_back(number('d', seconds));
        // The bare class name stays for the class pass below, and since it no longer matches the
        // date pattern, the loop moves on to the next date and ends.
        rest = m.prefix().str() + "NSDate" + m.suffix().str();
    }
    // Byte strings: b'\xde\xad...'.
    static const std::regex bytes(R"(b'((?:[^'\\]|\\x[0-9a-f]{2})*)')");
    std::string withoutBytes;
    for (auto it = std::sregex_iterator(rest.begin(), rest.end(), bytes); it != std::sregex_iterator(); ++it) {
        const std::string body = (*it)[1];
        // The prefix is the text between the previous match and this one, so "type b'q'" is
        // recognised by the five characters before its quote.
        if (it->prefix().str().size() >= 5 && it->prefix().str().substr(it->prefix().str().size() - 5) == "type ")
            continue;  // a type code, not data
        std::string raw;
        for (size_t i = 0; i < body.size(); ++i) {
            if (body[i] == '\\' && i + 3 < body.size() + 1 && body[i + 1] == 'x') {
                raw += static_cast<char>(std::stoi(body.substr(i + 2, 2), nullptr, 16));
                // With the loop's own increment this steps over the four characters of an escape:
                // \xde\xad becomes two bytes.
                i += 3;
            } else {
                raw += body[i];
            }
        }
        out.bytes.push_back(raw);
    }
    // Scalars: "type b'q': 1".
    static const std::regex scalar(R"(type b'([a-zA-Z])': (-?[0-9.]+))");
    for (auto it = std::sregex_iterator(rest.begin(), rest.end(), scalar); it != std::sregex_iterator(); ++it)
        out.scalars.push_back(number((*it)[1].str()[0], std::stod((*it)[2])));
    // Strings: NSString('...'), NSMutableString('...'), NSURL('...').
    static const std::regex string(R"(\('([^']*)'\))");
    for (auto it = std::sregex_iterator(rest.begin(), rest.end(), string); it != std::sregex_iterator(); ++it)
        out.strings.push_back((*it)[1]);
    // Object classes: every NS name except superclasses ("extends NSObject v0", "<NSObject>").
    std::string names = std::regex_replace(rest, std::regex(R"(\('[^']*'\)|b'[^']*'|extends NS\w+ v\d+|<NSObject>)"), "");
    // Quoted text was blanked out first, so an NS name inside a string's content is not taken for
    // an object's class.
    static const std::regex cls(R"(NS[A-Za-z]+)");
    for (auto it = std::sregex_iterator(names.begin(), names.end(), cls); it != std::sregex_iterator(); ++it)
        out.classes.push_back(it->str());
    return out;
}

// Matches greedily in one pass: order counts, extra entries in big are skipped, and an empty small
// matches anything. {"q 1", "f 3.5"} is found in {"i 2", "q 1", "f 3.5"}, but not if the last two
// are swapped.
bool isSubsequence(const std::vector<std::string>& small, const std::vector<std::string>& big) {
    size_t j = 0;
    for (const std::string& s : big)
        if (j < small.size() && s == small[j]) ++j;
    return j == small.size();
}

std::string joined(const std::vector<std::string>& v) {
    std::string s;
    for (const auto& x : v) s += (s.empty() ? "" : " | ") + x;
    return s;
}

}  // namespace

TEST(ArchiveFixtures, GenericReadingMatchesTheIndependentReader) {
    VX_REQUIRE_FIXTURES(kFolder);
    int compared = 0;
    size_t scalars = 0, strings = 0;
    for (const fs::path& file : archiveFiles()) {
        if (isExtraData(file)) continue;
        const fs::path expectedFile =
            vxtest::fixture(kFolder) / "expected" / (file.parent_path().filename().string() + "--" + file.filename().string() + ".txt");
        // Archives without an expected text are passed over; the minimum counts at the end keep
        // the test from succeeding with too few comparisons.
        if (!fs::exists(expectedFile)) continue;
        const auto bytes = vxtest::readFile(expectedFile);
        const Outline expected = readExpected(std::string(bytes.begin(), bytes.end()));
        const Outline got = readGenerically(vxtest::readFile(file));
        const std::string name = file.filename().string();
        EXPECT_EQ(got.classes, expected.classes) << name;
        EXPECT_EQ(got.strings, expected.strings) << name;
        EXPECT_EQ(got.bytes, expected.bytes) << name;
        // Our outline also shows the collections' counts, which the other reader prints as words.
        EXPECT_TRUE(isSubsequence(expected.scalars, got.scalars))
            << name << ": expected " << joined(expected.scalars) << " within " << joined(got.scalars);
        // Two empty outlines would compare equal, so a text in which no class was recognised has
        // to fail here.
        EXPECT_FALSE(expected.classes.empty()) << name;
        scalars += expected.scalars.size();
        strings += expected.strings.size();
        ++compared;
    }
    // The other reader's text was understood, not skipped.
    EXPECT_GE(compared, 27);
    EXPECT_GE(scalars, 30u);
    EXPECT_GE(strings, 30u);
}

TEST(ArchiveFixtures, TheEightByteIntegerTagIsRead) {
    VX_REQUIRE_FIXTURES(kFolder);
    const auto data = vxtest::readFile(vxtest::fixture(kFolder) / "foundation" / "NumberInt64");
    // The value lies below the 32-bit minimum of -2147483648, so a reader that took four bytes
    // could not produce it.
    const Outline got = readGenerically(data);
    EXPECT_EQ(got.classes, std::vector<std::string>{"NSNumber"});
    EXPECT_EQ(got.scalars, std::vector<std::string>{"q -9000000000"});
    TypedUnarchiver u(data);
    u.setGenericReading(true);
    auto* n = as<ArchivedObject>(u.decodeObject().get());
    ASSERT_NE(n, nullptr);
    // Checks the integer itself, whereas the outline's text went through a double.
    EXPECT_EQ(n->groups()[1].values[0].asInt(), -9000000000);
}

TEST(ArchiveFixtures, RecodingPlatformObjectsGivesTheSameBytes) {
    VX_REQUIRE_FIXTURES(kFolder);
    for (const fs::path& file : archiveFiles()) {
        if (isExtraData(file)) continue;
        const auto data = vxtest::readFile(file);
        std::string error;
        const Ref<Object> root = TypedUnarchiver::unarchiveObjectWithData(data, &error);
        ASSERT_TRUE(root) << file.filename() << ": " << error;
        // An object left in generic form could still write its bytes back, so this makes sure the
        // platform classes' own decoding and encoding are what the next line compares.
        EXPECT_EQ(as<ArchivedObject>(root.get()), nullptr) << file.filename() << " was not read into a platform object";
        EXPECT_EQ(TypedArchiver::archivedDataWithRootObject(root), data) << file.filename();
        // Generic objects write the same bytes back as well.
        TypedUnarchiver generic(data);
        generic.setGenericReading(true);
        EXPECT_EQ(TypedArchiver::archivedDataWithRootObject(generic.decodeObject()), data) << file.filename();
    }
}

TEST(ArchiveFixtures, ExtraDataFailsWithTheOffsetOfTheBadLength) {
    VX_REQUIRE_FIXTURES(kFolder);
    const auto data = vxtest::readFile(vxtest::fixture(kFolder) / "messages" / "ExtraData");
    std::string error;
    EXPECT_EQ(TypedUnarchiver::unarchiveObjectWithData(data, &error), nullptr);
    // The exact text is compared, so rewording the reader's message or changing how it counts
    // offsets breaks this test.
    EXPECT_EQ(error, "at byte 121: byte string length 157 exceeds the 120 bytes that remain");
    TypedUnarchiver u(data);
    u.setGenericReading(true);
    // Used directly, the reader throws; unarchiveObjectWithData instead returns null and fills in
    // the error.
    EXPECT_THROW(u.decodeObject(), ArchiveError);
}

TEST(ArchiveFixtures, EveryTruncationFailsCleanly) {
    VX_REQUIRE_FIXTURES(kFolder);
    for (const fs::path& file : archiveFiles()) {
        const auto data = vxtest::readFile(file);
        // Runs from the empty input up to one byte short of the file, leaving out the full length,
        // which may be readable.
        for (size_t n = 0; n < data.size(); ++n) {
            const std::span<const uint8_t> prefix(data.data(), n);
            std::string error;
            EXPECT_EQ(TypedUnarchiver::unarchiveObjectWithData(prefix, &error), nullptr) << file.filename() << " " << n;
            EXPECT_EQ(error.rfind("at byte ", 0), 0u) << file.filename() << " " << n << ": " << error;
            try {
                // Construction sits inside the try as well, so a prefix too short for the reader
                // to be set up may throw there.
                TypedUnarchiver u(prefix);
                u.setGenericReading(true);
                u.decodeObject();
                // Reached only when nothing was thrown, meaning a cut archive was accepted as
                // whole.
                ADD_FAILURE() << file.filename() << " " << n << " read generically";
            } catch (const ArchiveError&) {
            }
        }
    }
}

TEST(ArchiveFixtures, VersionsOfAWholeChainAreKnownFromOneObject) {
    VX_REQUIRE_FIXTURES(kFolder);
    const auto data = vxtest::readFile(vxtest::fixture(kFolder) / "messages" / "AttributedBodyTextOnly");
    TypedUnarchiver u(data);
    // Decoding comes first because the versions asked for below are learned from the classes met
    // in the stream.
    ASSERT_TRUE(u.decodeObject());
    EXPECT_EQ(u.versionForClassName("NSMutableAttributedString"), 0);
    EXPECT_EQ(u.versionForClassName("NSAttributedString"), 0);  // only ever a superclass here
    EXPECT_EQ(u.versionForClassName("NSMutableString"), 1);
    EXPECT_EQ(u.versionForClassName("NSString"), 1);
    EXPECT_EQ(u.versionForClassName("NSValue"), 0);
    // A class this archive does not mention gives kNotFound, which stays distinct from a genuine
    // version 0.
    EXPECT_EQ(u.versionForClassName("NSArray"), TypedUnarchiver::kNotFound);
}
