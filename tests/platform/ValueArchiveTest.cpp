// The platform values in the typed archive: round trips through our writer and reader, the exact
// groups they write, the content of files written by the platform, and malformed input.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ArchiveTestSupport.h"
#include "platform/Array.h"
#include "platform/AttributedString.h"
#include "platform/Color.h"
#include "platform/DataBlock.h"
#include "platform/Date.h"
#include "platform/Dictionary.h"
#include "platform/Font.h"
#include "platform/Null.h"
#include "platform/Number.h"
#include "platform/Set.h"
#include "platform/String.h"
#include "platform/URL.h"
#include "support/Fixtures.h"

using namespace vx;
using vxtest::Bytes;
using vxtest::hexOf;

namespace {

using Pairs = std::initializer_list<std::pair<Ref<Object>, Ref<Object>>>;
using Objects = std::initializer_list<Ref<Object>>;

// Gives a number of type code 'q'. structureDiff compares type codes, so an expected value must
// use this where the archive holds a 'q' and Number::withInt where it holds an int.
Ref<Number> q(int64_t v) { return Number::withLongLong(v); }

// Equal values of the same classes all the way down: mutability, number type codes, dictionary
// and set order, run cuts of attributed strings. Answers the first difference, or "".
std::string structureDiff(const Object* a, const Object* b, const std::string& at = "root") {
    // Two nulls count as equal. The recursive calls rely on this for optional parts, such as the
    // base of a URL that has none.
    if (!a || !b) return a == b ? "" : at + ": nil against an object";
    // The class descriptors are compared by address, so a mutable object never matches an
    // immutable one. It also means that each as<...>(b) below succeeds whenever the same cast of a
    // did, and its result is used unchecked.
    if (&a->isa() != &b->isa()) return at + ": " + a->isa().name() + " against " + b->isa().name();
    // The loops over arrays, dictionaries and sets take their bounds from a alone, so they rely on
    // this test to have refused collections of another size.
    if (!a->isEqual(*b)) return at + ": " + a->description() + " != " + b->description();
    if (const auto* n = as<Number>(a)) {
        if (n->typeCode() != as<Number>(b)->typeCode())
            return at + ": type " + n->objCType() + " against " + as<Number>(b)->objCType();
    } else if (const auto* x = as<Array>(a)) {
        for (size_t i = 0; i < x->count(); ++i) {
            auto d = structureDiff(x->objectAtIndex(i), as<Array>(b)->objectAtIndex(i), at + "[" + std::to_string(i) + "]");
            if (!d.empty()) return d;
        }
    } else if (const auto* m = as<Dictionary>(a)) {
        // Entries are paired by position, not looked up by key, so two dictionaries with the same
        // content in another order are reported as different.
        for (size_t i = 0; i < m->count(); ++i) {
            const std::string here = at + "{" + std::to_string(i) + "}";
            auto d = structureDiff(m->keyAt(i), as<Dictionary>(b)->keyAt(i), here + " key");
            if (d.empty()) d = structureDiff(m->valueAt(i), as<Dictionary>(b)->valueAt(i), here);
            if (!d.empty()) return d;
        }
    } else if (const auto* s = as<Set>(a)) {
        for (size_t i = 0; i < s->count(); ++i) {
            auto d = structureDiff(s->objectAt(i), as<Set>(b)->objectAt(i), at + "(" + std::to_string(i) + ")");
            if (!d.empty()) return d;
            // The value beside each set member is its count. For a counted set made from "a", "b",
            // "a" it is 2 for "a" and 1 for "b".
            if (s->entries()[i].value != as<Set>(b)->entries()[i].value) return at + ": another count";
        }
    } else if (const auto* t = as<AttributedString>(a)) {
        const auto* u = as<AttributedString>(b);
        auto d = structureDiff(&t->string(), &u->string(), at + " string");
        if (!d.empty()) return d;
        // The number of runs is compared before the loop because the loop indexes both run lists
        // with a bound taken from t alone. Equal text and attributes cut into different runs are
        // thus a difference.
        if (t->runs().size() != u->runs().size()) return at + ": another number of runs";
        for (size_t i = 0; i < t->runs().size(); ++i) {
            if (t->runs()[i].length != u->runs()[i].length) return at + ": run " + std::to_string(i) + " length";
            d = structureDiff(t->runs()[i].attributes.get(), u->runs()[i].attributes.get(),
                              at + " run " + std::to_string(i));
            if (!d.empty()) return d;
        }
    } else if (const auto* l = as<URL>(a)) {
        // Only the base is followed here, as deep as the chain of bases goes. The URL's own string
        // is left to the isEqual test above.
        return structureDiff(l->baseURL(), as<URL>(b)->baseURL(), at + " base");
    }
    return "";
}

// Gives a null Ref when reading fails. The caller's error string, if passed, is overwritten on
// success too, so a message from an earlier call can't linger in it.
Ref<Object> unarchive(const std::vector<uint8_t>& data, std::string* error = nullptr) {
    std::string e;
    Ref<Object> o = TypedUnarchiver::unarchiveObjectWithData(data, &e);
    if (error) *error = e;
    return o;
}

// Run lengths count UTF-16 units of s. The callers here pass runs that add up to the whole string,
// such as 2 + 3 + 1 for "aabbbc".
Ref<AttributedString> attributed(Ref<String> s, std::vector<AttributeRun> runs) {
    return make<AttributedString>(std::move(s), std::move(runs));
}

}  // namespace

TEST(ValueArchive, EveryValueRoundTripsToAnEqualObjectOfTheSameClass) {
    auto bold = make<Dictionary>(Pairs{{str("Bold"), Number::withBool(true)}});
    auto plain = make<Dictionary>();
    auto styled = make<MutableAttributedString>("plain bold \xd8\xa3\xd9\x87 plain", plain);
    // Position and length are in UTF-16 units, where each of the two Arabic letters is one unit
    // but two bytes. Units 6 to 9 are the word "bold", and units 14 and 15 are the "pl" of the
    // last word. That cuts the 19 units into runs of 6, 4, 4, 2 and 3.
    styled->setAttributes(bold, 6, 4);
    styled->setAttributes(bold, 14, 2);
    // "a" is added three times, so the archive has to carry a count of 3 for it, which
    // structureDiff checks apart from the membership.
    auto counted = make<CountedSet>(Objects{str("a"), str("b"), str("a"), Number::withInt(3), str("a")});
    // 0x84, 0x85 and 0x86 are the stream's own marks for a new item, nil and the end of an object.
    // As content they must pass through as plain bytes.
    const uint8_t bytes[] = {0, 1, 2, 0x84, 0x85, 0x86, 255};

    // The list crosses each class with its edge cases: empty, nested, mutable and non-ASCII
    // values, and numbers under many type codes. The doubles 100.5 and 18.0 differ in form,
    // because a whole floating-point value is written as an integer; 18.0 must still come back as
    // a double, which only its type code tells.
    const std::vector<Ref<Object>> values = {
        str("Hello, world"),
        str(""),
        make<MutableString>("\xd8\xa3\xd9\x87\xd9\x84\xd8\xa7\xd9\x8b \xf0\x9f\x98\x80"),
        Number::withBool(true),
        Number::withChar(-128),
        make<Number>('C', int64_t(200)),
        Number::withShort(-30000),
        make<Number>('S', int64_t(65535)),
        Number::withInt(-111),
        Number::withInt(2147483647),
        Number::withUnsigned(4000000000u),
        Number::withLongLong(-9000000000LL),
        make<Number>('Q', int64_t(12345678901LL)),
        make<Number>('B', int64_t(1)),
        make<Number>('l', int64_t(-5)),
        make<Number>('L', int64_t(4000000000LL)),
        Number::withFloat(3.5f),
        Number::withFloat(-0.1f),
        Number::withDouble(100.5),
        Number::withDouble(18.0),
        Value::withPoint(0, 2.5f),
        Value::withRect(1, 2, 3, 4.25f),
        make<Array>(),
        make<Array>(Objects{str("top"), make<MutableArray>(Objects{q(1), q(2)}), Null::null()}),
        make<Dictionary>(Pairs{{str("k2"), str("v")}, {str("k1"), q(1)}}),
        make<MutableDictionary>(Pairs{{Number::withInt(7), make<DataBlock>(bytes, 3)}, {str("s"), make<Set>()}}),
        make<Set>(Objects{str("s2"), str("s1")}),
        make<MutableSet>(Objects{q(1), str("m1")}),
        counted,
        make<DataBlock>(bytes, sizeof bytes),
        make<MutableDataBlock>(bytes, 2),
        make<AttributedString>(),
        make<AttributedString>("Hello, world"),
        styled,
        make<URL>("https://example.com/path?q=1"),
        make<URL>("b/c.pim", make<URL>("file:///Users/me/")),
        Color::calibratedRGB(1, 0.5f, 0.25f, 1),
        Color::deviceRGB(0, 0, 0, 0.5f),
        Color::calibratedWhite(0.5f, 1),
        Color::deviceWhite(1, 1),
        Color::deviceCMYK(0.1f, 0.2f, 0.3f, 0.4f, 1),
        Color::named("System", "controlColor", Color::calibratedWhite(0.667f, 1)),
        make<Date>(21692800.0),
        make<Date>(700000000.523),
        make<Font>("Helvetica", 12),
        make<Font>("\xc3\x89l\xc3\xa9gante", 13.5f),
        Null::null(),
    };
    // An unreadable value ends the whole test through ASSERT_TRUE, while a mere difference is
    // recorded and the loop goes on. The trace line names the value in either case.
    for (const auto& v : values) {
        SCOPED_TRACE(v->isa().name() + " " + v->description());
        const std::vector<uint8_t> data = TypedArchiver::archivedDataWithRootObject(v.get());
        std::string error;
        Ref<Object> back = unarchive(data, &error);
        ASSERT_TRUE(back) << error;
        EXPECT_EQ(structureDiff(v.get(), back.get()), "");
        // What was read writes back the same bytes.
        EXPECT_EQ(hexOf(TypedArchiver::archivedDataWithRootObject(back.get())), hexOf(data));
    }
}

// The archive writes an object once and refers back to it afterwards. The checks compare pointers,
// since isEqual would also accept separate copies of "same".
TEST(ValueArchive, ObjectsSharedInsideValuesStayShared) {
    auto shared = str("same");
    auto list = make<Array>(Objects{shared, shared, make<Dictionary>(Pairs{{shared, shared}})});
    Ref<Object> back = unarchive(TypedArchiver::archivedDataWithRootObject(list.get()));
    const auto* a = as<Array>(back.get());
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->objectAtIndex(0), a->objectAtIndex(1));
    const auto* d = as<Dictionary>(a->objectAtIndex(2));
    ASSERT_NE(d, nullptr);
    // The dictionary is nested one level down, so this shows that references reach across
    // containers and serve for keys as well as values.
    EXPECT_EQ(d->keyAt(0), a->objectAtIndex(0));
    EXPECT_EQ(d->valueAt(0), a->objectAtIndex(0));
    // A null read back is the shared null.
    Ref<Object> n = unarchive(TypedArchiver::archivedDataWithRootObject(Null::null()));
    EXPECT_EQ(n.get(), Null::null());
}

TEST(ValueArchive, GroupsAreTheOnesThePlatformWrites) {
    // After the header and the root's "@": each case's object bytes.
    struct Case {
        Ref<Object> object;
        const char* hex;
    };
    // A byte from 92 up is a reference: 92 plus an index into a table of what came before. In the
    // first case the strings are "@" (#0, from the root), three class names (#1 to #3), "*" (#4)
    // and "q" (#5), so 97 names the type "q" again. Objects and classes have a table of their own,
    // so in the set case 94 is object entry #2, the class NSObject. Adding a class to a chain
    // shifts the later references.
    const Case cases[] = {
        // NSNumber q 1: "*" new C string "q", then the "q" group.
        {q(1), "84 84 84 08 4e534e756d626572 00 84 84 07 4e5356616c7565 00 84 84 08 4e534f626a656374 00 85"
               " 84 01 2a 84 84 01 71 97 01 86"},
        // NSNumber c: one raw byte.
        {Number::withBool(true), "84 84 84 08 4e534e756d626572 00 84 84 07 4e5356616c7565 00 84 84 08 4e534f626a656374 00 85"
                                 " 84 01 2a 84 84 01 63 97 01 86"},
        // NSDate: "d" with an integral value as an integer.
        {make<Date>(21692800.0), "84 84 84 06 4e5344617465 00 84 84 08 4e534f626a656374 00 85 84 01 64 82 80 01 4b 01 86"},
        // NSMutableData: "i" length, "[4c]" bytes.
        {make<MutableDataBlock>(std::vector<uint8_t>{0xde, 0xad, 0xbe, 0xef}),
         "84 84 84 0d 4e534d757461626c6544617461 00 84 84 06 4e5344617461 00 84 84 08 4e534f626a656374 00 85"
         " 84 01 69 04 84 04 5b34635d deadbeef 86"},
        // NSSet: "I" count then "@" members.
        {make<Set>(Objects{str("s2")}), "84 84 84 05 4e53536574 00 84 84 08 4e534f626a656374 00 85 84 01 49 01"
                                        " 92 84 84 84 08 4e53537472696e67 01 94 84 01 2b 02 7332 86 86"},
        // NSCountedSet (guessed layout): "I" distinct count, then "@" member and "I" count.
        {make<CountedSet>(Objects{str("a"), str("a")}),
         "84 84 84 0c 4e53436f756e746564536574 00 84 84 0c 4e534d757461626c65536574 00 84 84 05 4e53536574 00"
         " 84 84 08 4e534f626a656374 00 85 84 01 49 01 92 84 84 84 08 4e53537472696e67 01 96 84 01 2b 01 61 86"
         " 97 02 86"},
        // NSURL without a base: "c" 0, then the string.
        {make<URL>("a:b"), "84 84 84 05 4e5355524c 00 84 84 08 4e534f626a656374 00 85 84 01 63 00"
                           " 92 84 84 84 08 4e53537472696e67 01 94 84 01 2b 03 613a62 86 86"},
        // NSColor calibrated white: "c" 3, then one "ff" group.
        {Color::calibratedWhite(0.5f, 1), "84 84 84 07 4e53436f6c6f72 00 84 84 08 4e534f626a656374 00 85 84 01 63 03"
                                          " 84 02 6666 83 0000003f 01 86"},
    };
    for (const auto& c : cases) {
        const std::vector<uint8_t> data = TypedArchiver::archivedDataWithRootObject(c.object.get());
        // The 19 bytes skipped are the 16 of the header and the root's type group 84 01 40. The
        // size check keeps begin() + 19 inside the vector.
        ASSERT_GT(data.size(), 19u);
        EXPECT_EQ(hexOf(std::vector<uint8_t>(data.begin() + 19, data.end())), hexOf(Bytes().hex(c.hex).get()))
            << c.object->description();
    }
}

TEST(ValueArchive, AttributedStringsNumberTheirDictionariesInOrderOfFirstUse) {
    auto one = make<Dictionary>(Pairs{{str("k"), Number::withInt(1)}});
    auto two = make<Dictionary>(Pairs{{str("k"), Number::withInt(2)}});
    auto oneAgain = make<Dictionary>(Pairs{{str("k"), Number::withInt(1)}});  // equal, another object
    // The runs get the dictionary numbers 1, 2 and 1. The third reuses number 1 because oneAgain
    // equals one, although it is another object with a key and a value of its own.
    auto a = attributed(str("aabbbc"), {{2, one}, {3, two}, {1, oneAgain}});
    const std::vector<uint8_t> data = TypedArchiver::archivedDataWithRootObject(a.get());
    // An equal dictionary takes the earlier number: the same bytes as sharing the object.
    auto shared = attributed(str("aabbbc"), {{2, one}, {3, two}, {1, one}});
    EXPECT_EQ(hexOf(data), hexOf(TypedArchiver::archivedDataWithRootObject(shared.get())));
    // The last run is "iI" (S#5) 1, 1 with nothing after it but the end of the object.
    ASSERT_GT(data.size(), 4u);
    // 97 is string #5, then come dictionary number 1, length 1 and the end mark 86. Only the first
    // use of a number is followed by the dictionary itself, so a second copy of it would show up
    // in these four bytes.
    EXPECT_EQ(hexOf(std::vector<uint8_t>(data.end() - 4, data.end())), "97 01 01 86");

    Ref<Object> root = unarchive(data);
    const auto* back = as<AttributedString>(root.get());
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->runs().size(), 3u);
    // Reading goes by the number, so runs 0 and 2 come back with one shared dictionary even though
    // the archived string held two equal ones.
    EXPECT_EQ(back->runs()[2].attributes.get(), back->runs()[0].attributes.get());
    EXPECT_NE(back->runs()[1].attributes.get(), back->runs()[0].attributes.get());
}

TEST(ValueArchive, FontsKeepWhatTheyReadAndDoNotUnderstand) {
    // NSFont v30 over NSObject; the name's length leaves the byte-order mark out; after the four
    // flag groups comes a group no reader documents.
    std::vector<uint8_t> plist = Font::encodeNamePropertyList("Helvetica");
    // Byte 4 of the name data holds the length in characters. It becomes 9, the letters of
    // "Helvetica" alone, so the font has to keep the name data as it was read to pass the byte
    // comparison below.
    plist[4] = 9;
    // The stream is put together by hand. str() writes a length byte and then the characters,
    // while text() writes the characters alone, which is why the 05 before "[28c]" is spelled out.
    // The 1c in the "i" group is the same 28, the size of the name data that follows.
    std::vector<uint8_t> data = Bytes()
                                    .littleHeader()
                                    .hex("84 01 40 84 84 84")
                                    .str("NSFont")
                                    .hex("1e 84 84")
                                    .str("NSObject")
                                    .hex("00 85 84 01 69 1c 84 05")
                                    .text("[28c]")
                                    .get();
    data.insert(data.end(), plist.begin(), plist.end());
    // 84 01 66 0c is the size 12 as a float. The "c" type is spelled out once and then referred to
    // as 98, giving the flags 0, 1, 0 and 4. 95 refers back to the "i" type for the last group,
    // whose value is 7.
    const std::vector<uint8_t> tail = Bytes().hex("84 01 66 0c 84 01 63 00 98 01 98 00 98 04 95 07 86").get();
    data.insert(data.end(), tail.begin(), tail.end());

    std::string error;
    Ref<Object> read = unarchive(data, &error);
    const auto* f = as<Font>(read.get());
    ASSERT_NE(f, nullptr) << error;
    EXPECT_EQ(f->fontName(), "Helvetica");
    EXPECT_EQ(f->pointSize(), 12.0f);
    EXPECT_EQ(f->flags(), (std::array<int8_t, 4>{0, 1, 0, 4}));
    // The flags and the size have accessors checked above, but the closing "i" group has none
    // here. Only this comparison shows that its 7 was kept and written in the same place.
    EXPECT_EQ(hexOf(TypedArchiver::archivedDataWithRootObject(read.get())), hexOf(data));
    EXPECT_FALSE(f->isEqual(Font("Helvetica", 12)));  // the flags differ from a new font's
}

// ---- Files written by the platform

namespace {

// The expected value is a function, so nothing is built until the test reaches that file, and each
// call makes fresh objects.
struct FixtureCase {
    const char* file;
    std::function<Ref<Object>()> expected;
};

// Makes the part number an int, as the files that use it store it. TextStylesMixed stores the same
// attribute as a 'q' and so builds its own pair instead of calling this.
Ref<Dictionary> messagePart(int64_t v) {
    return make<Dictionary>(Pairs{{str("__kIMMessagePartAttributeName"), Number::withInt(static_cast<int32_t>(v))}});
}

std::vector<FixtureCase> fixtureCases() {
    // The lambdas below outlive this function, so they capture this array and the Arabic string by
    // value. A captured array is copied whole, and the pointer handed to DataBlock then refers to
    // the lambda's copy.
    const uint8_t data[] = {0xde, 0xad, 0xbe, 0xef, 0x00, 0x7f};
    const std::string arabic = "\xd8\xa3\xd9\x87\xd9\x84\xd8\xa7\xd9\x8b \xd8\xa8\xd8\xa7\xd9\x84\xd8\xb9\xd8\xa7\xd9\x84\xd9\x85";
    return {
        {"foundation/NSString", [] { return str("Hello, world"); }},
        {"foundation/NSMutableString", [] { return make<MutableString>("Hello, world"); }},
        {"foundation/NSArray", [] { return make<Array>(Objects{str("a"), q(1), str("b")}); }},
        {"foundation/NSArrayEmpty", [] { return make<Array>(); }},
        {"foundation/NSArrayNested", [] { return make<Array>(Objects{str("top"), make<Array>(Objects{q(1), q(2)})}); }},
        {"foundation/NSArrayWithNull", [] { return make<Array>(Objects{str("x"), Null::null(), str("y")}); }},
        {"foundation/NSMutableArray", [] { return make<MutableArray>(Objects{str("x"), q(2)}); }},
        {"foundation/NSDictionary", [] { return make<Dictionary>(Pairs{{str("k2"), str("v")}, {str("k1"), q(1)}}); }},
        {"foundation/NSMutableDictionary", [] { return make<MutableDictionary>(Pairs{{str("key"), q(9)}}); }},
        {"foundation/NSSet", [] { return make<Set>(Objects{str("s2"), str("s1")}); }},
        {"foundation/NSMutableSet", [] { return make<MutableSet>(Objects{str("m1")}); }},
        {"foundation/NSData", [data] { return make<DataBlock>(data, 6); }},
        {"foundation/NSMutableData", [data] { return make<MutableDataBlock>(data, 4); }},
        {"foundation/NestedData",
         [] {
             const uint8_t a[] = {1, 2}, b[] = {3, 4, 5};
             return make<Array>(Objects{make<DataBlock>(a, 2), make<MutableDataBlock>(b, 3)});
         }},
        {"foundation/NestedStrings", [] { return make<Array>(Objects{str("imm"), make<MutableString>("mut")}); }},
        {"foundation/NSDate", [] { return make<Date>(21692800.0); }},
        {"foundation/NSDateFractional", [] { return make<Date>(700000000.523); }},
        {"foundation/NSURL", [] { return make<URL>("https://example.com/path?q=1"); }},
        {"foundation/NumberBool", [] { return Number::withBool(true); }},
        {"foundation/NumberFloat", [] { return Number::withFloat(3.5f); }},
        {"foundation/NumberInt", [] { return Number::withInt(42); }},
        {"foundation/NumberInt64", [] { return q(-9000000000LL); }},
        {"foundation/NSAttributedString", [] { return make<AttributedString>("Hello, world", make<Dictionary>()); }},
        {"foundation/NestedAttributed",
         [] { return make<Array>(Objects{make<AttributedString>("styled", make<Dictionary>())}); }},
        {"messages/Blank", [] { return make<AttributedString>(""); }},
        {"messages/Arabic", [arabic] { return attributed(str(arabic), {{13, messagePart(0)}}); }},
        {"messages/AttributedBodyTextOnly",
         [] {
             auto m = make<MutableAttributedString>("Noter test", messagePart(0));
             return Ref<Object>(m);
         }},
        {"messages/TextStylesMixed",
         [] {
             // Each call makes a new key and a new number, so the three dictionaries share
             // nothing. That is enough for structureDiff, which compares content; what the file
             // itself shares is checked in PlatformFilesKeepWhatTheyShare.
             const auto dir = [] { return std::pair<Ref<Object>, Ref<Object>>{str("__kIMBaseWritingDirectionAttributeName"), q(-1)}; };
             const auto part = [] { return std::pair<Ref<Object>, Ref<Object>>{str("__kIMMessagePartAttributeName"), q(0)}; };
             auto d1 = make<Dictionary>(Pairs{dir(), part(), {str("__kIMTextUnderlineAttributeName"), Number::withInt(1)}});
             auto d2 = make<Dictionary>(Pairs{dir(), part()});
             auto d3 = make<Dictionary>(Pairs{dir(), part(), {str("__kIMTextEffectAttributeName"), q(10)}});
             // The runs are "Underline" (9), " normal " (8), "jitter" (6) and " normal" (7), 30
             // units together. The second and fourth use the same dictionary.
             return Ref<Object>(attributed(str("Underline normal jitter normal"), {{9, d1}, {8, d2}, {6, d3}, {7, d2}}));
         }},
    };
}

}  // namespace

TEST(ValueArchive, PlatformFilesReadAsTheirContentAndWriteBackTheSame) {
    VX_REQUIRE_FIXTURES("typedstream/foundation");
    for (const auto& c : fixtureCases()) {
        SCOPED_TRACE(c.file);
        const std::vector<uint8_t> bytes = vxtest::readFile(vxtest::fixture(std::string("typedstream/") + c.file));
        // The skip above looks only for the foundation folder. A single file that can't be opened
        // is read as an empty vector and fails here under its own name.
        ASSERT_FALSE(bytes.empty());
        std::string error;
        Ref<Object> read = unarchive(bytes, &error);
        ASSERT_TRUE(read) << error;
        Ref<Object> expected = c.expected();
        EXPECT_EQ(structureDiff(expected.get(), read.get()), "");
        // The content check can't see how the file was encoded. Comparing bytes also pins the
        // order of the tables, the shared references and the number forms that the writer chooses.
        EXPECT_EQ(hexOf(TypedArchiver::archivedDataWithRootObject(read.get())), hexOf(bytes));
    }
}

TEST(ValueArchive, PlatformFilesKeepWhatTheyShare) {
    VX_REQUIRE_FIXTURES("typedstream/messages");
    Ref<Object> read = unarchive(vxtest::readFile(vxtest::fixture("typedstream/messages/TextStylesMixed")));
    const auto* a = as<AttributedString>(read.get());
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->runs().size(), 4u);
    // The fourth run repeats dictionary number 2: the same object, not an equal one.
    EXPECT_EQ(a->runs()[3].attributes.get(), a->runs()[1].attributes.get());
    // The second dictionary's keys are references to the first one's.
    EXPECT_EQ(a->runs()[1].attributes->keyAt(0), a->runs()[0].attributes->keyAt(0));
    // Run 2 starts at unit 17, after runs of 9 and 8 units, and is 6 units long.
    EXPECT_EQ(a->runText(2), "jitter");

    // The Arabic text: 25 UTF-8 bytes in 13 UTF-16 units, one run over all of it.
    read = unarchive(vxtest::readFile(vxtest::fixture("typedstream/messages/Arabic")));
    a = as<AttributedString>(read.get());
    ASSERT_NE(a, nullptr);
    // Twelve letters of two bytes each and one space make 25 bytes, but only 13 UTF-16 units.
    // text() is measured in bytes, while length() and the run lengths are in units.
    EXPECT_EQ(a->text().size(), 25u);
    EXPECT_EQ(a->length(), 13u);
    EXPECT_EQ(a->runs()[0].length, 13u);
}

TEST(ValueArchive, CorruptPlatformFileIsAnErrorNotACrash) {
    VX_REQUIRE_FIXTURES("typedstream/messages/ExtraData");
    std::string error;
    Ref<Object> read = unarchive(vxtest::readFile(vxtest::fixture("typedstream/messages/ExtraData")), &error);
    // A failed read has to show both signs: no object, and a message saying why.
    EXPECT_FALSE(read);
    EXPECT_FALSE(error.empty());
}

// ---- Malformed contents of the values themselves

namespace {

// A stream whose root is a new object of the one-class chain `cls` (v`version`) over NSObject,
// followed by `contents` and the end marker. Table O: #0 the object, #1 its class, #2 NSObject.
// Table S: #0 "@", #1 the class name, #2 "NSObject".
std::vector<uint8_t> rootObject(const char* cls, int version, const char* contents) {
    // The bytes read: type "@", then 84 for a new object, 84 for its new class and 84 for a new
    // string with the class name. The contents can count on this fixed start, so their own first
    // new string is always #3.
    std::vector<uint8_t> out = Bytes().littleHeader().hex("84 01 40 84 84 84").str(cls).get();
    // The version is written as a single plain byte, so only small values suit this helper; the
    // cases below all pass 0.
    out.push_back(static_cast<uint8_t>(version));
    // 00 85 gives NSObject version 0 and no superclass, which ends the class chain.
    const std::vector<uint8_t> rest = Bytes().hex("84 84").str("NSObject").hex("00 85").hex(contents).hex("86").get();
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

// Turns a successful read into the text "no error". It contains none of the expected fragments, so
// a malformed stream that gets accepted fails the check with a readable message.
std::string readError(const std::vector<uint8_t>& data) {
    std::string error;
    Ref<Object> o = unarchive(data, &error);
    return o ? "no error" : error;
}

}  // namespace

TEST(ValueArchive, MalformedValueContentsAreRefused) {
    struct Case {
        const char* what;
        std::vector<uint8_t> data;
        const char* message;
    };
    // The meaning of 92 depends on its place: as a type it is string #0, "@", and as an object it
    // is object #0, the root. So 92 92 is an object group holding the root itself. In the huge set
    // count, 82 introduces four little-endian bytes, which give 2147483647. The number case names
    // its type as 96, string #4, because here NSNumber sits directly on NSObject and adds one
    // class name less.
    const Case cases[] = {
        // "i" 100 elements with nothing after them.
        {"count beyond the data", rootObject("NSArray", 0, "84 01 69 64"), "element count"},
        {"negative count", rootObject("NSArray", 0, "84 01 69 ff"), "negative"},
        {"huge set count", rootObject("NSSet", 0, "84 01 49 82 ff ff ff 7f"), "element count"},
        // One element: "@" then a reference to object #0, the array itself.
        {"array inside itself", rootObject("NSArray", 0, "84 01 69 01 92 92"), "contains itself"},
        {"dictionary inside itself", rootObject("NSDictionary", 0, "84 01 69 01 92 92 92 85"), "contains itself"},
        {"nil element", rootObject("NSArray", 0, "84 01 69 01 92 85"), "nil"},
        // "*" new C string "{x=i}" and a matching group: not a number type.
        {"number of a structure type", rootObject("NSNumber", 0, "84 01 2a 84 84 05 7b783d697d 96 05"), "number of type"},
        {"colour of unknown kind", rootObject("NSColor", 0, "84 01 63 09"), "unknown kind"},
        // The string "ab", then a run of 3 units.
        {"run past the string",
         rootObject("NSAttributedString", 0,
                    "92 84 84 84 08 4e53537472696e67 01 94 84 01 2b 02 6162 86 84 02 6949 01 03 92 85"),
         "remain"},
        // The string "ab", then dictionary number 2 before number 1.
        {"run dictionary out of order",
         rootObject("NSAttributedString", 0,
                    "92 84 84 84 08 4e53537472696e67 01 94 84 01 2b 02 6162 86 84 02 6949 02 02"),
         "out of order"},
        {"URL without a string", rootObject("NSURL", 0, "84 01 63 00 92 85"), "without a string"},
    };
    for (const auto& c : cases) {
        const std::string e = readError(c.data);
        // Only a fragment of the message is matched, so its wording may change around that
        // fragment. Each case has to fail for its own reason, not just fail.
        EXPECT_NE(e.find(c.message), std::string::npos) << c.what << ": " << e;
    }
}

TEST(ValueArchive, ACollectionMayHoldAnObjectOfAnotherKindThatIsStillBeingRead) {
    // A node whose child list lists the node again (the way a node's users list their user): the
    // list holds it; the node class owns the back-link question, not the list.
    vxtest::registerArchiveTestClasses();
    auto root = make<vxtest::ArchTestNode>();
    root->name = "root";
    auto list = make<MutableArray>();
    // The list now holds the node that is about to hold the list, a cycle of root, list and root
    // again. When the stream is read, the list meets a reference to a node whose own reading
    // hasn't finished.
    list->addObject(root);
    root->children.push_back(list);
    const std::vector<uint8_t> data = TypedArchiver::archivedDataWithRootObject(root.get());
    root->children.clear();  // break the cycle made for the test

    std::string error;
    Ref<Object> back = unarchive(data, &error);
    auto* node = as<vxtest::ArchTestNode>(back.get());
    ASSERT_NE(node, nullptr) << error;
    ASSERT_EQ(node->children.size(), 1u);
    auto* l = as<Array>(node->children[0].get());
    ASSERT_NE(l, nullptr);
    // The element must be the very node being returned, not a copy. This is the counterpart of the
    // "array inside itself" case above, where the container refers to itself directly and is
    // refused.
    EXPECT_EQ(l->objectAtIndex(0), node);
    // The copy that was read has the same cycle, and its two references would keep node and list
    // alive after the test.
    node->children.clear();
}
