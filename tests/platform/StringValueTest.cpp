/*
 * Checks the string classes, which expose UTF-8 text but count and index it in UTF-16 units. The
 * tests convert both ways, including malformed input, and map unit indexes back to byte offsets.
 * The rest cover equality and copying between immutable and mutable strings and the reading of
 * numbers from the start of a text.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "platform/Class.h"
#include "platform/String.h"

using namespace vx;

TEST(StringValue, Utf16LengthCountsUnitsNotBytes) {
    struct Case {
        const char* text;
        size_t bytes, units, codePoints;
    };
    // Bytes, units and code points diverge outside ASCII: in the last case the emoji takes four
    // bytes, two units and one code point, giving 1 + 4 + 1 = 6, 1 + 2 + 1 = 4 and 3. The literal
    // is split before "b" because a hex escape would otherwise swallow that letter as another
    // digit.
    const Case cases[] = {
        {"", 0, 0, 0},
        {"Hello, world", 12, 12, 12},
        {"\xc3\xa9t\xc3\xa9", 5, 3, 3},                  // été
        {"\xd8\xa3\xd9\x87\xd9\x84\xd8\xa7\xd9\x8b \xd8\xa8\xd8\xa7\xd9\x84\xd8\xb9\xd8\xa7\xd9\x84\xd9\x85", 25, 13, 13},
        {"\xe2\x82\xac", 3, 1, 1},                        // €
        {"a\xf0\x9f\x98\x80" "b", 6, 4, 3},               // a😀b: the emoji is a surrogate pair
    };
    for (const auto& c : cases) {
        const String s(c.text);
        EXPECT_EQ(s.utf8().size(), c.bytes) << c.text;
        EXPECT_EQ(s.utf16Length(), c.units) << c.text;
        EXPECT_EQ(s.utf16().size(), c.units) << c.text;
        EXPECT_EQ(codePointCount(s.utf8()), c.codePoints) << c.text;
        EXPECT_EQ(utf16ToUtf8(s.utf16()), c.text) << "round trip of " << c.text;
    }
}

TEST(StringValue, MalformedInputBecomesReplacementCharactersConsistently) {
    // A lone continuation byte, a truncated sequence, an overlong '/', an encoded surrogate.
    const std::string bad = "a\x80" "b\xe2\x82" "c\xc0\xaf" "d\xed\xa0\x80";
    const std::u16string units = utf8ToUtf16(bad);
    // Length counting and conversion must agree on how many replacements bad input yields, or a
    // length computed beforehand would not fit the converted text.
    EXPECT_EQ(units.size(), utf16Length(bad));
    EXPECT_EQ(units[0], u'a');
    EXPECT_EQ(units[1], 0xFFFD);
    EXPECT_EQ(units[2], u'b');
    // Unpaired surrogates in UTF-16 become U+FFFD in UTF-8.
    EXPECT_EQ(utf16ToUtf8(std::u16string{u'x', char16_t(0xD800), u'y'}), "x\xef\xbf\xbdy");
    EXPECT_EQ(utf16ToUtf8(std::u16string{char16_t(0xDC00)}), "\xef\xbf\xbd");
}

TEST(StringValue, Utf8OffsetOfUtf16IndexStepsOverWholeCodePoints) {
    const std::string s = "a\xc3\xa9\xf0\x9f\x98\x80z";  // a é 😀 z: units 0,1,2-3,4
    EXPECT_EQ(utf8OffsetOfUtf16Index(s, 0), 0u);
    EXPECT_EQ(utf8OffsetOfUtf16Index(s, 1), 1u);
    EXPECT_EQ(utf8OffsetOfUtf16Index(s, 2), 3u);
    EXPECT_EQ(utf8OffsetOfUtf16Index(s, 3), 3u);  // inside the pair: its start
    // The bytes before z are 1 + 2 + 4 = 7. An index past the end, as on the next line, clamps to
    // the size.
    EXPECT_EQ(utf8OffsetOfUtf16Index(s, 4), 7u);
    EXPECT_EQ(utf8OffsetOfUtf16Index(s, 99), s.size());
}

TEST(StringValue, EqualityIgnoresMutabilityButCopiesFollowIt) {
    auto imm = str("abc");
    auto mut = make<MutableString>("abc");
    EXPECT_TRUE(imm->isEqual(*mut));
    EXPECT_TRUE(mut->isEqual(*imm));
    // Equality crosses the two classes, so the hashes must match too.
    EXPECT_EQ(imm->hash(), mut->hash());
    EXPECT_FALSE(imm->isEqual(*str("abd")));

    // An immutable string's copy is itself; a mutable one's is an independent immutable string.
    EXPECT_EQ(imm->copy().get(), imm.get());
    Ref<Object> c = mut->copy();
    EXPECT_NE(c.get(), mut.get());
    EXPECT_TRUE(c->isMemberOf(String::staticClass()));
    mut->append("def");
    EXPECT_EQ(as<String>(c.get())->utf8(), "abc");
    // Editing the mutable copy must leave its immutable source alone.
    Ref<MutableString> mc = imm->mutableCopy();
    mc->setString("zz");
    EXPECT_EQ(imm->utf8(), "abc");

    EXPECT_EQ(imm->isa().name(), "NSString");
    EXPECT_EQ(mut->isa().name(), "NSMutableString");
    EXPECT_EQ(mut->isa().superclass(), &String::staticClass());
    EXPECT_EQ(String::staticClass().version(), 1);
    EXPECT_EQ(MutableString::staticClass().version(), 1);
}

TEST(StringValue, NumericValuesReadTheLeadingNumber) {
    EXPECT_FLOAT_EQ(str("  12.5abc")->floatValue(), 12.5f);
    EXPECT_FLOAT_EQ(str("abc")->floatValue(), 0.0f);
    EXPECT_DOUBLE_EQ(str("-3e2")->doubleValue(), -300.0);
    struct Case {
        const char* text;
        int64_t value;
    };
    const Case ints[] = {{"42", 42}, {"  -17x", -17}, {"+8", 8}, {"x1", 0}, {"", 0}, {"3.9", 3},
                         {"99999999999999999999", std::numeric_limits<int64_t>::max()},
                         {"-9223372036854775808", std::numeric_limits<int64_t>::min()},
                         {"-99999999999999999999", std::numeric_limits<int64_t>::min()}};
    // Reading skips leading spaces, takes an optional sign and stops at the first non-digit, so
    // "3.9" gives 3. Values beyond 64 bits clamp to the nearer limit.
    for (const auto& c : ints) EXPECT_EQ(parseLeadingInteger(c.text), c.value) << c.text;
    // Clamps to 2147483647; keeping just the low 32 bits would give 705032704.
    EXPECT_EQ(str("5000000000")->intValue(), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(str("-5000000000")->intValue(), std::numeric_limits<int32_t>::min());
}
