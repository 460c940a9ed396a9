/*
 * Checks arrays, dictionaries, sets and counted sets as containers that compare their contents by
 * value. Numbers of different types and mutable or immutable strings count as the same element,
 * key or member when their values agree, and equal containers must also hash alike. Copies share
 * their elements with the source but not its later changes. Several tests pass a container, or an
 * element it owns, to its own mutating method, where the argument changes during the call.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "platform/Array.h"
#include "platform/Class.h"
#include "platform/Dictionary.h"
#include "platform/Number.h"
#include "platform/Set.h"
#include "platform/String.h"

using namespace vx;

namespace {
// as gives null for an object of another class, so a wrong element shows up as a failed comparison
// rather than a crash.
std::string textOf(const Object* o) {
    const auto* s = as<String>(o);
    return s ? s->utf8() : "<not a string>";
}
}  // namespace

TEST(ArrayValue, EqualityCopiesAndMutation) {
    auto a = make<MutableArray>(std::initializer_list<Ref<Object>>{str("a"), Number::withInt(1), str("b")});
    auto b = make<Array>(std::initializer_list<Ref<Object>>{str("a"), Number::withDouble(1.0), str("b")});
    EXPECT_TRUE(a->isEqual(*b));  // elements compare by value, 1 == 1.0
    // Equal lists must hash alike, which requires the integer 1 and the double 1.0 to share a
    // hash.
    EXPECT_EQ(a->hash(), b->hash());
    EXPECT_EQ(a->indexOfObject(str("b")), 2u);
    EXPECT_EQ(a->indexOfObject(str("zz")), Array::npos);
    EXPECT_EQ(a->objertAtIndex(3), nullptr);
    EXPECT_THROW(a->objectAtIndex(3), std::out_of_range);

    // The copy of a mutable list is an immutable list of the same elements.
    Ref<Object> c = a->copy();
    const auto* ca = as<Array>(c.get());
    ASSERT_NE(ca, nullptr);
    EXPECT_TRUE(ca->isMemberOf(Array::staticClass()));
    // Compares pointers: the copy holds the very same elements, not duplicates of them.
    EXPECT_EQ(ca->objectAtIndex(0), a->objectAtIndex(0));
    a->addObject(str("c"));
    a->removeObjectAtIndex(0);
    // By now a holds 1, b, c, while the copy still has a, 1, b.
    EXPECT_EQ(ca->count(), 3u);
    EXPECT_EQ(textOf(ca->objectAtIndex(0)), "a");
    // An immutable list cannot change, so its copy is the list itself.
    EXPECT_EQ(b->copy().get(), b.get());

    a->insertObject(str("x"), 0);
    // Takes b out of x, 1, b, c, which leaves the three elements checked next.
    a->removeObject(str("b"));
    ASSERT_EQ(a->count(), 3u);
    EXPECT_EQ(textOf(a->objectAtIndex(0)), "x");
    EXPECT_EQ(textOf(a->lastObject()), "c");
    // The list is its own argument and grows while it is read. Only the three elements present at
    // the start may be added, hence 6.
    a->addObjectsFromArray(*a);
    EXPECT_EQ(a->count(), 6u);
    EXPECT_THROW(a->addObject(nullptr), std::invalid_argument);
    EXPECT_THROW(a->insertObject(str("y"), 99), std::out_of_range);
}

TEST(ArrayValue, RemovingTheLastOwnerOfTheArgumentIsSafe) {
    auto a = make<MutableArray>();
    a->addObject(str("only"));
    a->addObject(str("only"));
    Object* raw = a->objectAtIndex(0);
    a->removeObject(raw);  // `raw` dies with the first removal unless the list keeps it alive
    // Both equal strings must go, so the argument is still compared with after the list has given
    // up its first entry.
    EXPECT_TRUE(a->empty());
}

TEST(DictionaryValue, KeysCompareByValueAndKeepInsertionOrder) {
    auto d = make<MutableDictionary>();
    d->setObject(Number::withInt(1), "k1");
    d->setObject(str("v"), str("k2").get());
    d->setObject(Number::withInt(3), Number::withInt(7).get());
    d->setObject(str("again"), make<MutableString>("k1").get());  // equal key: replaced in place
    ASSERT_EQ(d->count(), 3u);
    EXPECT_EQ(textOf(d->keyAt(0)), "k1");
    EXPECT_EQ(textOf(d->valueAt(0)), "again");
    EXPECT_EQ(textOf(d->keyAt(1)), "k2");
    // Numbers as keys: 7, 7.0 and 7.0f are the same key.
    EXPECT_EQ(d->objectForKey(Number::withDouble(7.0).get()), d->valueAt(2));
    EXPECT_EQ(d->objectForKey(Number::withFloat(7.0f).get()), d->valueAt(2));
    EXPECT_EQ(d->objectForKey("missing"), nullptr);
    EXPECT_EQ(d->objectForKey(static_cast<const Object*>(nullptr)), nullptr);

    d->removeObjectForKey("k1");
    ASSERT_EQ(d->count(), 2u);
    EXPECT_EQ(textOf(d->keyAt(0)), "k2");
    d->setObject(str("back"), "k1");
    EXPECT_EQ(textOf(d->keyAt(2)), "k1");  // a removed key comes back at the end
}

TEST(DictionaryValue, AMutableKeyIsCopiedSoLaterChangesDoNotLoseTheEntry) {
    auto d = make<MutableDictionary>();
    auto key = make<MutableString>("name");
    d->setObject(str("v"), key.get());
    key->setString("other");
    EXPECT_NE(d->objectForKey("name"), nullptr);
    EXPECT_EQ(d->objectForKey("other"), nullptr);
    // The stored key is of the immutable class although a MutableString was passed in.
    EXPECT_TRUE(d->keyAt(0)->isMemberOf(String::staticClass()));
}

TEST(DictionaryValue, ManyKeysUseTheHashIndexAndSurviveRemovals) {
    auto d = make<MutableDictionary>();
    for (int i = 0; i < 200; ++i) d->setObject(Number::withInt(i), "key" + std::to_string(i));
    // Takes out 0, 3 and so on up to 198, 67 of the 200 keys spread over the whole order, so
    // lookups must still work after entries have moved.
    for (int i = 0; i < 200; i += 3) d->removeObjectForKey("key" + std::to_string(i));
    for (int i = 0; i < 200; ++i) {
        const auto* v = as<Number>(d->objectForKey("key" + std::to_string(i)));
        if (i % 3 == 0) {
            EXPECT_EQ(v, nullptr) << i;
        } else {
            ASSERT_NE(v, nullptr) << i;
            EXPECT_EQ(v->intValue(), i);
        }
    }
    // Keys 0 and 3 are gone and the rest closed up without gaps, still in the order they were
    // added.
    EXPECT_EQ(textOf(d->keyAt(0)), "key1");
    EXPECT_EQ(textOf(d->keyAt(1)), "key2");
    EXPECT_EQ(textOf(d->keyAt(2)), "key4");
}

TEST(DictionaryValue, EqualityIgnoresOrderAndCopiesShareValues) {
    auto a = make<MutableDictionary>();
    a->setObject(Number::withInt(1), "x");
    a->setObject(str("s"), "y");
    // Same entries as a but in reverse order, and with a long long in place of the int.
    auto b = make<Dictionary>(std::initializer_list<std::pair<Ref<Object>, Ref<Object>>>{
        {str("y"), str("s")}, {str("x"), Number::withLongLong(1)}});
    EXPECT_TRUE(a->isEqual(*b));
    // The hash may depend neither on the order of the entries nor on the type that holds the 1.
    EXPECT_EQ(a->hash(), b->hash());
    b = make<Dictionary>(std::initializer_list<std::pair<Ref<Object>, Ref<Object>>>{
        {str("y"), str("s")}, {str("x"), Number::withInt(2)}});
    EXPECT_FALSE(a->isEqual(*b));

    Ref<Object> c = a->copy();
    const auto* cd = as<Dictionary>(c.get());
    ASSERT_NE(cd, nullptr);
    EXPECT_FALSE(cd->isKindOf<MutableDictionary>());
    // The same pointer on both sides: copying the dictionary does not copy its values.
    EXPECT_EQ(cd->objectForKey("y"), a->objectForKey("y"));
    a->removeAllObjects();
    EXPECT_EQ(cd->count(), 2u);
    Ref<MutableDictionary> m = cd->mutableCopy();
    // The mutable copy is separate as well, so the new entry must not reach cd.
    m->setObject(str("z"), "z");
    EXPECT_EQ(cd->count(), 2u);
}

TEST(SetValue, MembersAreUniqueByValueInInsertionOrder) {
    auto s = make<MutableSet>();
    s->addObject(str("s2"));
    s->addObject(str("s1"));
    s->addObject(make<MutableString>("s2"));
    s->addObject(Number::withInt(5));
    s->addObject(Number::withDouble(5.0));
    // Five additions leave s2, s1 and 5, because the mutable "s2" equals the first string and 5.0
    // equals 5.
    ASSERT_EQ(s->count(), 3u);
    EXPECT_EQ(textOf(s->objectAt(0)), "s2");
    EXPECT_EQ(textOf(s->objectAt(1)), "s1");
    EXPECT_TRUE(s->containsObject(Number::withFloat(5.0f).get()));
    s->removeObject(str("s2").get());
    EXPECT_EQ(textOf(s->anyObject()), "s1");

    // Lists the members in the opposite order to s, which must not matter for equality.
    auto t = make<Set>(std::initializer_list<Ref<Object>>{Number::withInt(5), str("s1")});
    EXPECT_TRUE(s->isEqual(*t));
    EXPECT_TRUE(t->isSubsetOfSet(*s));
    s->unionSet(*make<Set>(std::initializer_list<Ref<Object>>{str("u")}));
    EXPECT_EQ(s->count(), 3u);
    // Drops the u that the union just added, as t lacks it, and so brings s back to equal t.
    s->intersectSet(*t);
    EXPECT_TRUE(s->isEqual(*t));
    // The argument shrinks together with the set being emptied, yet no member may be skipped.
    s->minusSet(*s);
    EXPECT_TRUE(s->empty());
}

TEST(CountedSetValue, CountsAdditionsAndForgetsAMemberAtZero) {
    auto users = make<CountedSet>();
    auto a = str("a"), b = str("b");
    users->addObject(a);
    users->addObject(b);
    // Another string object with equal text, so it raises the count of a to 2 instead of adding a
    // member.
    users->addObject(make<String>("a"));
    EXPECT_EQ(users->count(), 2u);  // distinct members
    EXPECT_EQ(users->countForObject(a.get()), 2u);
    EXPECT_EQ(users->countForObject(b.get()), 1u);
    EXPECT_EQ(users->countForObject(str("c").get()), 0u);
    users->removeObject(a.get());
    EXPECT_EQ(users->countForObject(a.get()), 1u);
    users->removeObject(a.get());
    EXPECT_FALSE(users->containsObject(a.get()));
    EXPECT_EQ(users->count(), 1u);
    users->removeObject(a.get());  // not a member: nothing happens
    EXPECT_EQ(users->countForObject(b.get()), 1u);

    // Copies are independent counted sets with the same counts; equality compares counts.
    users->addObject(b);
    Ref<Object> c = users->copy();
    auto* cc = as<CountedSet>(c.get());
    ASSERT_NE(cc, nullptr);
    EXPECT_TRUE(cc->isEqual(*users));
    // b now counts 3 in the copy and 2 in the original. The members are still the same, so only
    // the counts make the two differ.
    cc->addObject(b);
    EXPECT_EQ(users->countForObject(b.get()), 2u);
    EXPECT_FALSE(cc->isEqual(*users));
    EXPECT_EQ(CountedSet::staticClass().superclass(), &MutableSet::staticClass());
    EXPECT_EQ(MutableSet::staticClass().superclass(), &Set::staticClass());
}

TEST(CountedSetValue, LargeSetsKeepCountsThroughTheHashIndex) {
    auto s = make<CountedSet>();
    // Round 0 adds each number, round 1 the multiples of 2 and round 2 the multiples of 3.
    for (int round = 0; round < 3; ++round)
        for (int i = 0; i < 100; ++i)
            if (i % (round + 1) == 0) s->addObject(Number::withInt(i));
    // Each even number has been added at least twice, so one removal takes none of them to zero.
    for (int i = 0; i < 100; i += 2) s->removeObject(Number::withInt(i).get());
    for (int i = 0; i < 100; ++i) {
        // Added once, again when even, again when a multiple of 3; then one removal when even.
        const uint32_t expected = 1 + (i % 3 == 0 ? 1 : 0);
        EXPECT_EQ(s->countForObject(Number::withInt(i).get()), expected) << i;
    }
}

TEST(CollectionValues, DescriptionsNestReadably) {
    auto inner = make<Array>(std::initializer_list<Ref<Object>>{Number::withInt(1), str("two words")});
    auto d = make<MutableDictionary>();
    d->setObject(inner, "list");
    d->setObject(str(""), "empty");
    // Each level indents by four more spaces. Plain words stand bare, while the empty string and
    // the one with a space get quotes.
    EXPECT_EQ(d->description(), "{\n    list = (\n        1,\n        \"two words\"\n    );\n    empty = \"\";\n}");
    auto cs = make<CountedSet>(std::initializer_list<Ref<Object>>{str("a"), str("a")});
    // The number in brackets is the count: a was given twice and is listed once.
    EXPECT_EQ(cs->description(), "{(\n    a [2]\n)}");
    EXPECT_EQ(make<Array>()->description(), "()");
}
