/*
 * Checks that an attributed string keeps its text and its runs of attributes in step, counted in
 * UTF-16 units. One mutable string goes through a sequence of edits, each working on what the one
 * before left, and after nearly every edit a helper turns the whole run list into compact text to
 * compare. Equality, hash, copies and description are then checked on strings whose text agrees
 * but whose runs may be cut elsewhere.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/AttributedString.h"
#include "platform/Class.h"
#include "platform/Number.h"

using namespace vx;

namespace {

Ref<Dictionary> attrs(const char* key, int value) {
    auto d = make<MutableDictionary>();
    d->setObject(Number::withInt(value), key);
    return d;
}

// Runs as "text:key=value|..." for compact comparisons.
std::string runsOf(const AttributedString& a) {
    std::string out;
    for (size_t i = 0; i < a.runs().size(); ++i) {
        if (i) out += "|";
        out += a.runText(i) + ":";
        // Dereferenced unchecked, so a run without attributes must still hold a dictionary, an
        // empty one.
        const Dictionary& d = *a.runs()[i].attributes;
        for (size_t k = 0; k < d.count(); ++k)
            out += (k ? "," : "") + d.keyAt(k)->description() + "=" + d.valueAt(k)->description();
        // The length in units closes each run, so one without attributes reads as "text:/3".
        out += "/" + std::to_string(a.runs()[i].length);
    }
    return out;
}

}  // namespace

TEST(AttributedStringValue, RunLengthsCountUtf16Units) {
    // "é😀x": é is one unit, the emoji two.
    const AttributedString a("\xc3\xa9\xf0\x9f\x98\x80x", attrs("B", 1));
    EXPECT_EQ(a.length(), 4u);
    ASSERT_EQ(a.runs().size(), 1u);
    EXPECT_EQ(a.runs()[0].length, 4u);
    EXPECT_EQ(AttributedString("").runs().size(), 0u);  // empty text: no runs

    // Starts from 9 so that outputs left unwritten would fail the two checks below.
    size_t start = 9, len = 9;
    EXPECT_NE(a.attributesAtIndex(3, &start, &len), nullptr);
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(len, 4u);
    EXPECT_EQ(a.attributesAtIndex(4), nullptr);

    // The run covers 2 of the 3 units; run lengths must add up to the text length.
    EXPECT_THROW(AttributedString(str("abc"), {AttributeRun{2, attrs("B", 1)}}), std::invalid_argument);
}

TEST(AttributedStringValue, EditsSplitAndJoinRuns) {
    MutableAttributedString m("Hello world", attrs("F", 0));
    m.addAttribute("B", Number::withInt(1), 6, 5);
    EXPECT_EQ(runsOf(m), "Hello :F=0/6|world:F=0,B=1/5");
    m.setAttributes(attrs("F", 0), 6, 5);  // back to equal attributes: the runs join again
    EXPECT_EQ(runsOf(m), "Hello world:F=0/11");

    m.setAttributes(attrs("U", 1), 2, 3);
    EXPECT_EQ(runsOf(m), "He:F=0/2|llo:U=1/3| world:F=0/6");
    // Replaced text takes the attributes of its first replaced unit.
    m.replaceCharacters(3, 4, "\xc3\xa9\xc3\xa9");
    // Units 3 to 6, "lo w", went out. Unit 3 carried U, so both é join the l in a run of 3, and
    // the last run shrinks from 6 to 4.
    EXPECT_EQ(m.text(), "Hel\xc3\xa9\xc3\xa9orld");
    EXPECT_EQ(runsOf(m), "He:F=0/2|l\xc3\xa9\xc3\xa9:U=1/3|orld:F=0/4");
    // An insertion takes the attributes of the unit before it.
    m.replaceCharacters(2, 0, "+");
    EXPECT_EQ(runsOf(m), "He+:F=0/3|l\xc3\xa9\xc3\xa9:U=1/3|orld:F=0/4");
    m.removeAttribute("U", 0, 100);  // clamped to the string
    // The middle run stays apart, since no attributes at all is not equal to F=0.
    EXPECT_EQ(runsOf(m), "He+:F=0/3|l\xc3\xa9\xc3\xa9:/3|orld:F=0/4");
    m.replaceCharacters(0, 100, "");
    EXPECT_EQ(m.length(), 0u);
    EXPECT_TRUE(m.runs().empty());

    m.appendString("ab", attrs("F", 2));
    // Source and target are the same object, so the text must double exactly once, and equal
    // attributes at the seam leave one run.
    m.appendAttributedString(m);
    EXPECT_EQ(runsOf(m), "abab:F=2/4");
    EXPECT_EQ(m.string().isa().name(), "NSMutableString");
}

TEST(AttributedStringValue, EqualityComparesAttributesPerUnitHoweverRunsAreCut) {
    const AttributedString whole("abcd", attrs("F", 1));
    // The constructor keeps this cut, as the two blocks in the description below show; isEqual and
    // hash have to look past it.
    const AttributedString cut(str("abcd"), {AttributeRun{1, attrs("F", 1)}, AttributeRun{3, attrs("F", 1)}});
    EXPECT_TRUE(whole.isEqual(cut));
    EXPECT_EQ(whole.hash(), cut.hash());
    const AttributedString other(str("abcd"), {AttributeRun{1, attrs("F", 1)}, AttributeRun{3, attrs("F", 2)}});
    EXPECT_FALSE(whole.isEqual(other));
    EXPECT_FALSE(whole.isEqual(AttributedString("abce", attrs("F", 1))));

    // Copies: the immutable copy of a mutable string is independent of it.
    auto m = whole.mutableCopy();
    Ref<Object> c = m->copy();
    m->replaceCharacters(0, 1, "z");
    EXPECT_TRUE(c->isEqual(whole));
    EXPECT_TRUE(c->isMemberOf(AttributedString::staticClass()));
    EXPECT_EQ(as<AttributedString>(c.get())->string().isa().name(), "NSString");
    EXPECT_EQ(cut.description(), "a{\n    F = 1;\n}bcd{\n    F = 1;\n}");
}
