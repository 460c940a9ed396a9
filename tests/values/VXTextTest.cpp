/*
 * Exercises the text value: how its plain text and optional styled version stay in step, how the
 * tag description is shortened, what can be turned into a text, what the two kinds of copy keep,
 * and how a committed change is undone. Each test builds its own objects, and the fixture's base
 * class registers the core and value classes before the first test runs.
 */
#include <gtest/gtest.h>

#include "core/NamedQuery.h"
#include "platform/AttributedString.h"
#include "platform/Dictionary.h"
#include "platform/String.h"
#include "values/Parameter.h"
#include "values/VXText.h"
#include "values/ValuesTestSupport.h"

namespace vx {
namespace {

class VXTextTest : public vxtest::ValuesTest {};

Ref<AttributedString> styled(const std::string& text) {
    auto attrs = make<MutableDictionary>();
    attrs->setObject(str("Helvetica-Bold"), "NSFont");
    return make<AttributedString>(text, attrs);
}

TEST_F(VXTextTest, PlainAndStyledValuesStayConsistent) {
    Ref<VXText> t = make<VXText>();
    EXPECT_EQ(t->text(), "");
    EXPECT_EQ(t->value()->utf8(), "");

    Ref<MutableAttributedString> abc = make<MutableAttributedString>("abc");
    abc->addAttribute("NSFont", str("Helvetica-Bold"), 0, 3);
    t->setAttributedValue(abc.get());
    EXPECT_EQ(t->text(), "abc");
    ASSERT_NE(t->attributedValue(), nullptr);
    EXPECT_TRUE(t->attributedValue()->isEqual(*abc));
    // A copy is kept: later edits of the string handed over do not reach the text.
    abc->appendString("def", nullptr);
    EXPECT_EQ(t->attributedValue()->text(), "abc");
    EXPECT_EQ(t->text(), "abc");

    // The same plain text keeps the styled version; a new one drops it.
    t->setValue("abc");
    EXPECT_NE(t->attributedValue(), nullptr);
    t->setValue("abd");
    EXPECT_EQ(t->text(), "abd");
    EXPECT_EQ(t->attributedValue(), nullptr);
}

TEST_F(VXTextTest, TagDescriptionTruncatesByCharacters) {
    struct Case {
        std::string text;
        std::string shown;
    };
    const std::string e = "\u00e9";            // two bytes
    const std::string clef = "\U0001D11E";     // four bytes, a surrogate pair in UTF-16
    auto times = [](const std::string& s, int n) {
        std::string r;
        for (int i = 0; i < n; ++i) r += s;
        return r;
    };
    // The limit is 20 characters, ellipsis included: 20 stay whole, 21 become 19 plus the
    // ellipsis. Twenty two-byte letters take 40 bytes and still fit, so bytes must not be counted;
    // the clef row rules out counting UTF-16 units.
    const Case cases[] = {
        {"", ""},
        {times("a", 20), times("a", 20)},
        {times("a", 21), times("a", 19) + "\u2026"},
        {"abcdefghijklmnopqrstuvwxy", "abcdefghijklmnopqrs\u2026"},
        {times(e, 20), times(e, 20)},
        {times(e, 25), times(e, 19) + "\u2026"},
        {times(clef, 21), times(clef, 19) + "\u2026"},
    };
    for (const Case& c : cases) EXPECT_EQ(VXText::withString(c.text)->tagDescription(), c.shown) << c.text;
}

TEST_F(VXTextTest, ReadFromDataCopyAndQueries) {
    Ref<VXText> t = VXText::withString("3.5 apples");
    // A text is handed back as the same object, a string is wrapped in a new text, and a number
    // gives null.
    EXPECT_EQ(VXText::readFromData(t.get()).get(), t.get());
    Ref<VXText> fromString = VXText::readFromData(str("hello"));
    ASSERT_TRUE(fromString);
    EXPECT_EQ(fromString->text(), "hello");
    EXPECT_FALSE(VXText::readFromData(Parameter::withValue(1).get()));

    const QueryMethod* numeric = findQuery(*t, "queryNUMERIC:");
    ASSERT_NE(numeric, nullptr);
    // Only the leading number of "3.5 apples" counts. 3.5 is exact in binary, so plain equality is
    // enough.
    EXPECT_EQ((*numeric)(*t), 3.5f);

    t->setAttributedValue(styled("styled").get());
    t->setDateOfBirth(50.0);
    Ref<Object> c = t->copy();
    auto* copy = as<VXText>(c.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->text(), "styled");
    EXPECT_NE(copy->attributedValue(), nullptr);
    // The copy's date is one more than the original's: 50 becomes 51.
    EXPECT_EQ(copy->dateOfBirth(), 51.0);

    // Taken from the original again, so 51 here also shows that the first copy left the original's
    // date at 50. Unlike copy, deepCopy drops the styled version.
    Ref<Quelcom> dq = t->deepCopy();
    auto* deep = as<VXText>(dq.get());
    ASSERT_NE(deep, nullptr);
    EXPECT_EQ(deep->text(), "styled");
    EXPECT_EQ(deep->attributedValue(), nullptr);
    EXPECT_EQ(deep->dateOfBirth(), 51.0);
}

TEST_F(VXTextTest, CommitRegistersTheInverse) {
    vxtest::RecordingUndo undo;
    vxtest::TestDocument doc;
    doc.undo = &undo;
    Ref<VXText> t = VXText::withString("old");
    t->setDocument(&doc);
    t->commitValueChangedFrom(str("old"), str("new"));
    EXPECT_EQ(t->text(), "new");
    ASSERT_EQ(undo.entries.size(), 1u);
    undo.runUndo();
    EXPECT_EQ(t->text(), "old");
    // Done while the document still exists, so that the text keeps no pointer to this local
    // object.
    t->setDocument(nullptr);
}

}  // namespace
}  // namespace vx
