/*
 * Checks a node that turns a dictionary with a "Keys" list and a parallel "Values" list into a
 * lookup by key. The tests build such dictionaries, hand them over, and compare what the lookup
 * answers with the objects that went in. Object identity tells the ways of duplicating apart: a
 * plain copy shares values but has its own lists, sharing takes over the dictionary itself, and a
 * deep copy duplicates the values too. The static readers at the end turn an arbitrary object into
 * one wanted type, or refuse it and leave the output untouched.
 */
#include <gtest/gtest.h>

#include "core/NamedQuery.h"
#include "platform/Array.h"
#include "platform/AttributedString.h"
#include "platform/Dictionary.h"
#include "platform/Number.h"
#include "platform/String.h"
#include "values/Data.h"
#include "values/Parameter.h"
#include "values/VXText.h"
#include "values/ValuesTestSupport.h"
#include "values/Vector.h"

namespace vx {
namespace {

class DataTest : public vxtest::ValuesTest {};

// Each call wraps its arguments in new arrays, so two dictionaries built here never share a list.
// Position links the lists: the first key belongs to the first value, and so on.
Ref<MutableDictionary> twoLists(std::vector<Ref<Object>> keys, std::vector<Ref<Object>> values) {
    auto d = make<MutableDictionary>();
    d->setObject(make<MutableArray>(std::move(values)), "Values");
    d->setObject(make<MutableArray>(std::move(keys)), "Keys");
    return d;
}

TEST_F(DataTest, DataWithDictionaryBuildsTheLookup) {
    Ref<Parameter> n = Parameter::withValue(3);
    Ref<Data> d = Data::dataWithDictionary(*twoLists({str("a"), str("b")}, {str("x"), n}));
    ASSERT_NE(d->reducedDic(), nullptr);
    EXPECT_EQ(d->reducedDic()->count(), 2u);
    auto* a = as<String>(d->valueForKey("a"));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->utf8(), "x");
    // The lookup hands back the stored object itself, so identity is compared here rather than the
    // number 3.
    EXPECT_EQ(d->valueForKey("b"), n.get());
    EXPECT_EQ(d->valueForKey("c"), nullptr);
    EXPECT_EQ(d->tagDescription(), "2 first level elements");
    EXPECT_EQ(d->operation(), nullptr);

    // A query is found by its selector string and then called on the node. It answers a float,
    // hence 2.0f for two pairs.
    const QueryMethod* count = findQuery(*d, "queryCOUNT:");
    ASSERT_NE(count, nullptr);
    EXPECT_EQ((*count)(*d), 2.0f);
}

TEST_F(DataTest, UnequalListsKeepThePairsThatExist) {
    // Dictionaries handed over from outside are not trusted to be well formed.
    Ref<Data> d = Data::dataWithDictionary(*twoLists({str("a"), str("b"), str("c")}, {str("x")}));
    // Three keys against one value leave a single pair, a with x; b and c are dropped.
    EXPECT_EQ(d->count(), 1u);
    // A dictionary with neither list still gives a usable node, only an empty one.
    Ref<Data> empty = Data::dataWithDictionary(MutableDictionary{});
    EXPECT_EQ(empty->count(), 0u);
    EXPECT_EQ(empty->tagDescription(), "0 first level elements");
}

TEST_F(DataTest, CopySharesValuesButNotLists) {
    Ref<Parameter> n = Parameter::withValue(3);
    Ref<Data> d = Data::dataWithDictionary(*twoLists({str("a")}, {n}));
    d->setDateOfBirth(100.0);
    Ref<Object> c = d->copy();
    auto* copy = as<Data>(c.get());
    ASSERT_NE(copy, nullptr);
    // A copy is stamped one later than its source, so 100 becomes 101.
    EXPECT_EQ(copy->dateOfBirth(), 101.0);
    EXPECT_EQ(copy->valueForKey("a"), n.get());

    // Refilling the original's lists leaves the copy (a value held downstream) alone.
    as<MutableArray>(Data::keysOf(d->myDic()))->addObject(str("b"));
    as<MutableArray>(Data::valuesOf(d->myDic()))->addObject(str("y"));
    // Appending to the lists goes around the node, so the lookup is rebuilt from them before the
    // pairs are counted.
    d->recacheReducedDic();
    EXPECT_EQ(d->count(), 2u);
    // Rebuilding the copy's lookup as well is what proves the lists separate: shared lists would
    // make it count 2 here too.
    copy->recacheReducedDic();
    EXPECT_EQ(copy->count(), 1u);
}

TEST_F(DataTest, SetDataSharesTheDictionary) {
    Ref<Data> a = Data::dataWithDictionary(*twoLists({str("k")}, {str("v")}));
    Ref<Data> b = make<Data>();
    b->setData(*a);
    // Unlike copy(), setData takes over the same dictionary object, so a change made to its lists
    // through one node is visible in the other's dictionary.
    EXPECT_EQ(b->myDic(), a->myDic());
    EXPECT_EQ(b->count(), 1u);
}

TEST_F(DataTest, DeepCopyCopiesOneLevelDownPerKind) {
    Ref<Parameter> n = Parameter::withValue(7);
    Ref<MutableDictionary> nested = twoLists({str("inner")}, {Vector::with(1, 2, 3)});
    Ref<Data> d = Data::dataWithDictionary(
        *twoLists({str("node"), str("text"), str("group"), str("number")},
                  {n, str("hello"), nested, Number::withInt(5)}));
    Ref<Quelcom> dq = d->deepCopy();
    auto* deep = as<Data>(dq.get());
    ASSERT_NE(deep, nullptr);

    auto* copiedNode = as<Parameter>(deep->valueForKey("node"));
    ASSERT_NE(copiedNode, nullptr);
    // A node value is duplicated: a different object that holds the same 7.
    EXPECT_NE(copiedNode, n.get());
    EXPECT_EQ(copiedNode->value(), 7.0f);

    auto* text = as<String>(deep->valueForKey("text"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->utf8(), "hello");

    auto* group = as<Dictionary>(deep->valueForKey("group"));
    ASSERT_NE(group, nullptr);
    EXPECT_NE(group, nested.get());
    Array* innerValues = Data::valuesOf(group);
    ASSERT_NE(innerValues, nullptr);
    auto* innerVector = as<Vector>(innerValues->objertAtIndex(0));
    ASSERT_NE(innerVector, nullptr);
    // The copy reaches into the nested dictionary's values too: the inner Vector is a new object
    // with equal coordinates.
    EXPECT_NE(innerVector, as<Vector>(Data::valuesOf(nested)->objertAtIndex(0)));
    EXPECT_EQ(innerVector->coords(), (Vec3f{1, 2, 3}));

    auto* other = as<String>(deep->valueForKey("number"));
    ASSERT_NE(other, nullptr);
    // A bare Number is neither a node, a string nor a dictionary, and it comes out as the string
    // "?" instead of 5.
    EXPECT_EQ(other->utf8(), "?");
}

TEST_F(DataTest, ReadFromDataTakesDataAndDictionaries) {
    Ref<Data> d = make<Data>();
    // A Data passes through as the same object, without a copy.
    EXPECT_EQ(Data::readFromData(d.get()).get(), d.get());
    Ref<Data> fromDic = Data::readFromData(twoLists({str("a")}, {str("b")}).get());
    ASSERT_TRUE(fromDic);
    EXPECT_EQ(fromDic->count(), 1u);
    // Other kinds give an empty reference, even a Parameter, although it is a node as well.
    EXPECT_FALSE(Data::readFromData(str("a")));
    EXPECT_FALSE(Data::readFromData(Parameter::withValue(1).get()));
}

TEST_F(DataTest, TypedReaders) {
    float f = -1.0f;
    EXPECT_TRUE(Data::readFloatFromData(Parameter::withValue(2.5f).get(), f));
    EXPECT_EQ(f, 2.5f);
    EXPECT_TRUE(Data::readFloatFromData(str("0.75"), f));
    EXPECT_EQ(f, 0.75f);
    // Reset first, so that the -1 read after both refusals shows that neither of them wrote to f.
    f = -1.0f;
    EXPECT_FALSE(Data::readFloatFromData(Vector::with(1, 2, 3).get(), f));
    EXPECT_FALSE(Data::readFloatFromData(nullptr, f));
    EXPECT_EQ(f, -1.0f);

    Ref<String> s = str("untouched");
    // Numbers turn into text with two decimals here, so 2 reads 2.00.
    EXPECT_TRUE(Data::readStringFromData(Parameter::withValue(2).get(), s));
    EXPECT_EQ(s->utf8(), "2.00");
    EXPECT_TRUE(Data::readStringFromData(Parameter::withValue(-0.5f).get(), s));
    EXPECT_EQ(s->utf8(), "-0.50");
    EXPECT_TRUE(Data::readStringFromData(VXText::withString("text").get(), s));
    EXPECT_EQ(s->utf8(), "text");
    EXPECT_TRUE(Data::readStringFromData(str("plain"), s));
    EXPECT_EQ(s->utf8(), "plain");
    s = str("untouched");
    EXPECT_FALSE(Data::readStringFromData(Vector::with(1, 2, 3).get(), s));
    EXPECT_EQ(s->utf8(), "untouched");

    Ref<AttributedString> styled;
    Ref<VXText> plain = VXText::withString("abc");
    // Text without an attributed value set does not count as attributed, even though it has a
    // plain string.
    EXPECT_FALSE(Data::readAttributedStringFromData(plain.get(), styled));
    EXPECT_FALSE(styled);
    Ref<AttributedString> bold = make<AttributedString>(
        "abc", make<Dictionary>(std::initializer_list<std::pair<Ref<Object>, Ref<Object>>>{{str("Bold"), str("yes")}}));
    plain->setAttributedValue(bold.get());
    EXPECT_TRUE(Data::readAttributedStringFromData(plain.get(), styled));
    ASSERT_TRUE(styled);
    EXPECT_TRUE(styled->isEqual(*bold));
    // A raw string is refused here, although readStringFromData accepts one.
    EXPECT_FALSE(Data::readAttributedStringFromData(str("abc"), styled));
}

}  // namespace
}  // namespace vx
