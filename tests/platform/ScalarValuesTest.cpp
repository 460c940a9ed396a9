/*
 * Checks the platform's small value classes against expected values written out as literals:
 * numbers, structures, data blocks, dates, URLs, colours, fonts and the null object, then the
 * class registry that knows them by archive name. Many tests walk a table of cases in one loop and
 * stream a field of the case into the failure message, so a broken row names itself. The tests
 * hand no state to one another. The borrowed-data test is the one with a strict order of calls:
 * its reader's blocks point into the archive buffer, which must stay alive and unchanged until
 * they have taken bytes of their own.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "platform/Array.h"
#include "platform/Class.h"
#include "platform/Color.h"
#include "platform/DataBlock.h"
#include "platform/Date.h"
#include "platform/Font.h"
#include "platform/Null.h"
#include "platform/Number.h"
#include "platform/String.h"
#include "platform/TypedArchiver.h"
#include "platform/TypedUnarchiver.h"
#include "platform/URL.h"

using namespace vx;

// The type code decides both the stored range and the printed form. A boolean carries 'c' like a
// char, so the code alone cannot tell the two apart.
TEST(NumberValue, KeepsItsTypeCodeAndNarrowsToIt) {
    struct Case {
        Ref<Number> n;
        char code;
        std::string text;
    };
    // Narrowing wraps as in C: 300 - 256 = 44 for 'c', and -1 becomes 255 for 'C' and 2^64 - 1 for
    // 'Q'. Text follows the precision of the code, so 0.1f prints as 0.1 and not with the digits
    // it gains when widened to double.
    const Case cases[] = {
        {Number::withBool(true), 'c', "1"},
        {Number::withChar(-5), 'c', "-5"},
        {make<Number>('c', int64_t(300)), 'c', "44"},   // 300 as a signed char
        {make<Number>('C', int64_t(-1)), 'C', "255"},
        {Number::withShort(-2), 's', "-2"},
        {Number::withInt(42), 'i', "42"},
        {Number::withUnsigned(0xFFFFFFFFu), 'I', "4294967295"},
        {Number::withLongLong(-9000000000LL), 'q', "-9000000000"},
        {make<Number>('Q', int64_t(-1)), 'Q', "18446744073709551615"},
        {Number::withFloat(3.5f), 'f', "3.5"},
        {Number::withFloat(0.1f), 'f', "0.1"},
        {Number::withDouble(0.1), 'd', "0.1"},
        {Number::withDouble(1.0), 'd', "1"},
        {make<Number>('i', 2.9), 'i', "2"},
        {make<Number>('x', int64_t(7)), 'i', "7"},  // unknown codes fall back to int
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.n->typeCode(), c.code) << c.text;
        EXPECT_EQ(c.n->objCType(), std::string(1, c.code));
        EXPECT_EQ(c.n->description(), c.text);
    }
    EXPECT_EQ(Number::withFloat(0.1f)->doubleValue(), double(0.1f));  // the float is kept exactly
    EXPECT_TRUE(Number::withBool(true)->boolValue());
    // 1e30 is far beyond int64_t, and a plain C++ cast would be undefined. The conversion has to
    // clamp to the largest value instead.
    EXPECT_EQ(Number::withDouble(1e30)->longLongValue(), std::numeric_limits<int64_t>::max());
    // NaN has no integer value and casting it is undefined too, so it has to be caught before the
    // cast; it becomes 0.
    EXPECT_EQ(make<Number>('i', std::nan(""))->intValue(), 0);
}

// Equality, order and hash work on the numeric value and not on the type code. The three must
// agree, because equal numbers with different hashes would be lost in hashed containers.
TEST(NumberValue, EqualityAndOrderAreNumericAcrossCodes) {
    EXPECT_TRUE(Number::withInt(1)->isEqual(*Number::withDouble(1.0)));
    EXPECT_TRUE(Number::withBool(true)->isEqual(*Number::withLongLong(1)));
    EXPECT_EQ(Number::withInt(1)->hash(), Number::withDouble(1.0)->hash());
    // -0.0f and 0 are equal but differ in their bits, so the hash cannot be taken from the raw
    // bytes of the float.
    EXPECT_EQ(Number::withFloat(-0.0f)->hash(), Number::withInt(0)->hash());
    EXPECT_FALSE(Number::withInt(1)->isEqual(*Number::withDouble(1.5)));
    // Widened to double, 0.1f is about 0.1000000015, which is not the double nearest to 0.1.
    EXPECT_FALSE(Number::withFloat(0.1f)->isEqual(*Number::withDouble(0.1)));
    EXPECT_FALSE(Number::withDouble(std::nan(""))->isEqual(*Number::withDouble(std::nan(""))));
    EXPECT_LT(Number::withInt(2)->compare(*Number::withDouble(2.5)), 0);
    EXPECT_GT(Number::withDouble(-1.5)->compare(*Number::withInt(-2)), 0);
    // Large integers do not collapse through double rounding.
    const int64_t big = (int64_t(1) << 53) + 1;
    // 2^53 + 1 has no exact double. Converting it would round to 2^53 and the comparison would
    // wrongly give 0.
    EXPECT_GT(Number::withLongLong(big)->compare(*Number::withDouble(double(int64_t(1) << 53))), 0);
    // The 'Q' number is 2^64 - 1. Compared as signed 64-bit values it would be -1 and sort below
    // 5.
    EXPECT_GT(make<Number>('Q', int64_t(-1))->compare(*Number::withLongLong(5)), 0);
    EXPECT_FALSE(Number::withInt(1)->isEqual(*str("1")));
}

// A structure is equal to another only if the type string matches as well as the fields: the point
// and the size below both hold 1 and 2.5, yet differ.
TEST(ValueValue, StructuresCompareByTypeAndFields) {
    auto p = Value::withPoint(1, 2.5f);
    EXPECT_EQ(p->objCType(), "{_NSPoint=ff}");
    EXPECT_TRUE(p->isEqual(*Value::withPoint(1, 2.5f)));
    EXPECT_FALSE(p->isEqual(*Value::withPoint(1, 2)));
    EXPECT_FALSE(p->isEqual(*Value::withSize(1, 2.5f)));
    EXPECT_EQ(p->description(), "{_NSPoint=ff}: {1, 2.5}");
    EXPECT_EQ(Value::withRect(0, 0, 4, 3)->objCType(), "{_NSRect={_NSPoint=ff}{_NSSize=ff}}");
    // Classes are compared by address, so there must be exactly one class object for Value.
    EXPECT_EQ(Number::staticClass().superclass(), &Value::staticClass());
}

TEST(DataBlockValue, BytesEqualityCopiesAndDescription) {
    const uint8_t raw[] = {0xde, 0xad, 0xbe, 0xef, 0x00, 0x7f};
    auto d = make<DataBlock>(raw, sizeof raw);
    auto m = make<MutableDataBlock>(raw, 4);
    // Four of the six bytes are in the mutable block so far. Once the other two are appended the
    // blocks are equal, although one is mutable and the other is not.
    EXPECT_FALSE(d->isEqual(*m));
    m->appendBytes(raw + 4, 2);
    EXPECT_TRUE(d->isEqual(*m));
    EXPECT_EQ(d->hash(), m->hash());
    EXPECT_EQ(d->description(), "<deadbeef 007f>");
    // The copy is taken before the block is cut and regrown, so the checks at the end show that it
    // shares no storage with its source. Copying a mutable block gives a plain one.
    Ref<Object> c = m->copy();
    m->setLength(1);
    // Source and destination are the same buffer here. Growing it must not lose the source bytes
    // before they are copied: the single byte de becomes dede.
    m->appendData(*m);  // appending itself
    EXPECT_EQ(m->description(), "<dede>");
    EXPECT_TRUE(c->isEqual(*d));
    EXPECT_TRUE(c->isMemberOf(DataBlock::staticClass()));
}

// A reader that borrows data objects leaves their bytes in the archive; whatever is made from such
// a block to be kept (a copy, a change) holds bytes of its own.
TEST(DataBlockValue, BorrowedBlocksPointIntoTheArchiveAndCopyOutOfIt) {
    const uint8_t raw[] = {1, 2, 3, 4, 5};
    Ref<Array> list = make<Array>(std::vector<Ref<Object>>{make<DataBlock>(raw, sizeof raw),
                                                           make<MutableDataBlock>(raw, 3)});
    std::vector<uint8_t> archive = TypedArchiver::archivedDataWithRootObject(list.get());
    TypedUnarchiver reader(archive);
    // Borrowing has to be switched on before decoding, since it decides how each data object is
    // built.
    reader.setBorrowsDataObjects(true);
    Ref<Object> root = reader.decodeObject();
    auto* fixed = as<DataBlock>(as<Array>(root.get())->objertAtIndex(0));
    auto* grown = as<MutableDataBlock>(as<Array>(root.get())->objertAtIndex(1));
    ASSERT_TRUE(fixed && grown);
    // Mutable and immutable blocks are both borrowed and both listed.
    ASSERT_EQ(reader.borrowedDataObjects().size(), 2u);
    EXPECT_TRUE(fixed->isBorrowed());
    EXPECT_GE(fixed->bytes(), archive.data());
    EXPECT_LT(fixed->bytes(), archive.data() + archive.size());
    EXPECT_TRUE(fixed->isEqual(*make<DataBlock>(raw, sizeof raw)));
    EXPECT_EQ(fixed->hash(), make<DataBlock>(raw, sizeof raw)->hash());

    Ref<Object> copy = fixed->copy();
    Ref<MutableDataBlock> mutableCopy = fixed->mutableCopy();
    grown->appendBytes(raw, 1);  // takes its own bytes first: the archive stays as it was
    EXPECT_FALSE(grown->isBorrowed());
    // After this call the block no longer depends on the archive, so it survives the overwriting
    // below.
    fixed->ownBytes();
    EXPECT_FALSE(fixed->isBorrowed());
    const std::vector<uint8_t> before = archive;
    // Anything still pointing into the archive would now read zeros, so the unchanged descriptions
    // prove that all four blocks hold their own bytes.
    std::fill(archive.begin(), archive.end(), 0);
    EXPECT_EQ(copy->description(), "<01020304 05>");
    EXPECT_EQ(mutableCopy->description(), "<01020304 05>");
    EXPECT_EQ(fixed->description(), "<01020304 05>");
    // The three archived bytes, then the first byte of raw: 1, 2, 3, 1.
    EXPECT_EQ(grown->description(), "<01020301>");
    // Reading without borrowing copies as before.
    TypedUnarchiver plain(before);
    // This reader works on the copy saved before the archive was zeroed.
    Ref<Object> again = plain.decodeObject();
    EXPECT_FALSE(as<DataBlock>(as<Array>(again.get())->objertAtIndex(0))->isBorrowed());
    EXPECT_TRUE(plain.borrowedDataObjects().empty());
}

TEST(DateValue, CountsSecondsFrom2001AndDescribesInUtc) {
    // 2001 starts 978307200 seconds after 1970, and 21692800 + 978307200 = 1000000000.
    const Date d(21692800.0);
    EXPECT_EQ(d.description(), "2001-09-09 01:46:40 +0000");
    EXPECT_DOUBLE_EQ(d.timeIntervalSince1970(), 1000000000.0);
    // Times before the reference date must round down to the second and not towards zero, so -1
    // falls in the last second of 2000.
    EXPECT_EQ(Date(-1.0).description(), "2000-12-31 23:59:59 +0000");
    EXPECT_EQ(Date(700000000.523).description(), "2023-03-08 20:26:40.523 +0000");
    EXPECT_TRUE(d.isEqual(*Date::withTimeIntervalSince1970(1000000000.0)));
    const double now = Date::currentTimeIntervalSinceReferenceDate();
    EXPECT_GT(now, 7e8);  // after 2023
}

TEST(UrlValue, ResolvesAgainstItsBase) {
    auto base = make<URL>("http://a/b/c/d;p?q");
    struct Case {
        const char* ref;
        const char* expected;
    };
    // RFC 3986 section 5.4 examples.
    const Case cases[] = {
        {"g", "http://a/b/c/g"},      {"./g", "http://a/b/c/g"},   {"g/", "http://a/b/c/g/"},
        {"/g", "http://a/g"},         {"//g", "http://g"},         {"?y", "http://a/b/c/d;p?y"},
        {"g?y", "http://a/b/c/g?y"},  {"#s", "http://a/b/c/d;p?q#s"}, {"", "http://a/b/c/d;p?q"},
        {".", "http://a/b/c/"},       {"..", "http://a/b/"},       {"../g", "http://a/b/g"},
        {"../../../g", "http://a/g"}, {"g;x=1/../y", "http://a/b/c/y"}, {"g:h", "g:h"},
    };
    for (const auto& c : cases) {
        const URL u(c.ref, base);
        EXPECT_EQ(u.absoluteString(), c.expected) << c.ref;
    }
    const URL rel("x/y.pim", make<URL>("file:///Users/me/"));
    // The description shows the relative text and the base apart, while path() below works on the
    // resolved URL.
    EXPECT_EQ(rel.description(), "x/y.pim -- file:///Users/me/");
    EXPECT_EQ(rel.path(), "/Users/me/x/y.pim");
    EXPECT_EQ(rel.lastPathComponent(), "y.pim");
    EXPECT_FALSE(rel.isEqual(URL("file:///Users/me/x/y.pim")));  // equal only with the same base
}

// Encoding goes byte by byte over the UTF-8 text: the space becomes %20 and the two bytes of the
// accented letter become %C3%A9, while slashes stay. path() undoes it.
TEST(UrlValue, FileUrlsPercentEncodeTheirPath) {
    auto u = URL::fileURLWithPath("/tmp/a b/\xc3\xa9.pim");
    EXPECT_EQ(u->absoluteString(), "file:///tmp/a%20b/%C3%A9.pim");
    EXPECT_TRUE(u->isFileURL());
    EXPECT_EQ(u->path(), "/tmp/a b/\xc3\xa9.pim");
    EXPECT_EQ(u->scheme(), "file");
}

TEST(ColorValue, KindsAndConversionToDeviceRgb) {
    struct Case {
        Ref<Color> c;
        std::array<float, 4> rgba;
        const char* text;
    };
    // White fills all three channels. In the CMYK case full cyan removes the red and half black
    // leaves 0.5 of green and blue. The named colour takes its components from the colour passed
    // with it, but describes itself by its two names alone.
    const Case cases[] = {
        {Color::deviceRGB(1, 0, 0.5f), {1, 0, 0.5f, 1}, "NSDeviceRGBColorSpace 1 0 0.5 1"},
        {Color::calibratedRGB(0, 1, 0, 0.25f), {0, 1, 0, 0.25f}, "NSCalibratedRGBColorSpace 0 1 0 0.25"},
        {Color::deviceWhite(0.5f), {0.5f, 0.5f, 0.5f, 1}, "NSDeviceWhiteColorSpace 0.5 1"},
        {Color::calibratedWhite(0, 0.5f), {0, 0, 0, 0.5f}, "NSCalibratedWhiteColorSpace 0 0.5"},
        {Color::deviceCMYK(1, 0, 0, 0.5f), {0, 0.5f, 0.5f, 1}, "NSDeviceCMYKColorSpace 1 0 0 0.5 1"},
        {Color::named("System", "controlColor", Color::calibratedWhite(0.9f)), {0.9f, 0.9f, 0.9f, 1},
         "NSNamedColorSpace System controlColor"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.c->rgba(), c.rgba) << c.text;
        EXPECT_EQ(c.c->description(), c.text);
    }
    EXPECT_TRUE(Color::deviceRGB(1, 0, 0)->isEqual(*Color::deviceRGB(1, 0, 0, 1)));
    // Equal components are not enough: the colour space counts as well.
    EXPECT_FALSE(Color::deviceRGB(1, 0, 0)->isEqual(*Color::calibratedRGB(1, 0, 0)));
    // With no colour to fall back on, a named colour reads as opaque black.
    EXPECT_EQ(Color::named("System", "x", nullptr)->rgba(), (std::array<float, 4>{0, 0, 0, 1}));
}

TEST(FontValue, NamePropertyListRoundTripsAndAcceptsBothLengthReadings) {
    const std::vector<uint8_t> plist = Font::encodeNamePropertyList("Helvetica");
    ASSERT_EQ(plist.size(), 28u);  // 8 + BOM + 9 units, already a multiple of 4
    EXPECT_EQ(plist[0], 6);
    // Byte 4 counts 16-bit units: the byte order mark and the nine letters make 10, and 8 + 2 * 10
    // = 28 bytes.
    EXPECT_EQ(plist[4], 10);
    EXPECT_EQ(plist[8], 0xFF);
    EXPECT_EQ(plist[9], 0xFE);
    std::string name;
    ASSERT_TRUE(Font::decodeNamePropertyList(plist, name));
    EXPECT_EQ(name, "Helvetica");

    // The same bytes with a length that leaves the mark out.
    std::vector<uint8_t> noMark = plist;
    // With a count of 9 the decoder must notice that the mark was not counted, or the name would
    // lose its final letter.
    noMark[4] = 9;
    ASSERT_TRUE(Font::decodeNamePropertyList(noMark, name));
    EXPECT_EQ(name, "Helvetica");

    const std::vector<uint8_t> odd = Font::encodeNamePropertyList("Times-Roman");  // 12 units: padded
    EXPECT_EQ(odd.size() % 4, 0u);
    ASSERT_TRUE(Font::decodeNamePropertyList(odd, name));
    EXPECT_EQ(name, "Times-Roman");

    EXPECT_FALSE(Font::decodeNamePropertyList({1, 0, 0, 0, 0, 0, 0, 0}, name));
    // The length claims 65535 units but nothing follows the header, so it has to be checked
    // against the bytes present before any are read.
    EXPECT_FALSE(Font::decodeNamePropertyList({6, 0, 0, 0, 0xff, 0xff, 0, 0}, name));
    EXPECT_EQ(Font("LucidaGrande", 13).description(), "LucidaGrande 13pt");
}

TEST(NullValue, IsOneSharedValue) {
    EXPECT_EQ(Null::null(), Null::null());
    // A separately made instance still equals the shared one, so equality does not rest on the
    // address.
    EXPECT_TRUE(make<Null>()->isEqual(*Null::null()));
    EXPECT_FALSE(Null::null()->isEqual(*str("")));
    EXPECT_EQ(Null::null()->isa().name(), "NSNull");
}

TEST(PlatformClasses, RegisteredByArchiveNameWithTheirChains) {
    struct Case {
        const char* name;
        const char* super;
        int version;
    };
    // A null superclass marks the root of the hierarchy. The names are those used in archives, not
    // those of the C++ classes.
    const Case cases[] = {
        {"NSObject", nullptr, 0},          {"NSString", "NSObject", 1},
        {"NSMutableString", "NSString", 1}, {"NSValue", "NSObject", 0},
        {"NSNumber", "NSValue", 0},        {"NSArray", "NSObject", 0},
        {"NSMutableArray", "NSArray", 0},  {"NSDictionary", "NSObject", 0},
        {"NSMutableDictionary", "NSDictionary", 0}, {"NSSet", "NSObject", 0},
        {"NSMutableSet", "NSSet", 0},      {"NSCountedSet", "NSMutableSet", 0},
        {"NSData", "NSObject", 0},         {"NSMutableData", "NSData", 0},
        {"NSAttributedString", "NSObject", 0}, {"NSMutableAttributedString", "NSAttributedString", 0},
        {"NSURL", "NSObject", 0},          {"NSColor", "NSObject", 0},
        {"NSDate", "NSObject", 0},         {"NSFont", "NSObject", 21},
        {"NSNull", "NSObject", 0},
    };
    for (const auto& c : cases) {
        const Class* cls = Class::named(c.name);
        ASSERT_NE(cls, nullptr) << c.name;
        EXPECT_EQ(cls->version(), c.version) << c.name;
        // Guards the superclass before it is used; the comparison after it turns a missing
        // superclass into an empty name, so the root goes through the same check.
        if (c.super) {
            ASSERT_NE(cls->superclass(), nullptr) << c.name;
        }
        EXPECT_EQ(cls->superclass() ? cls->superclass()->name() : std::string(), c.super ? c.super : "") << c.name;
        Ref<Object> o = cls->create();
        ASSERT_TRUE(o) << c.name;
        // The object made through the class must report that very class, so a mutable class cannot
        // hand out an instance of its immutable parent.
        EXPECT_EQ(&o->isa(), cls) << c.name;
    }
}
