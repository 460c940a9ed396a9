// Single-node data representations of the value classes: headers, round trips, the checked
// reading of dictionaries, and damaged input of every kind.
#include <gtest/gtest.h>

#include <functional>

#include "platform/Array.h"
#include "platform/DataBlock.h"
#include "platform/Dictionary.h"
#include "platform/Log.h"
#include "platform/Number.h"
#include "platform/String.h"
#include "values/Data.h"
#include "values/Parameter.h"
#include "values/VXText.h"
#include "values/ValuesTestSupport.h"
#include "values/Vector.h"

namespace vx {
namespace {

class DataRepresentationTest : public vxtest::ValuesTest {};

// Builds the dictionary form that Data uses: two lists in which the key and its value share an
// index. The lengths are not checked, so the tests can also make faulty dictionaries with it.
Ref<MutableDictionary> twoLists(std::vector<Ref<Object>> keys, std::vector<Ref<Object>> values) {
    auto d = make<MutableDictionary>();
    d->setObject(make<MutableArray>(std::move(values)), "Values");
    d->setObject(make<MutableArray>(std::move(keys)), "Keys");
    return d;
}

// A data block holding a label and then `root`, as the dictionary form is laid out.
std::vector<uint8_t> labelled(const std::string& label, const Object* root) {
    // The label is encoded on its own and the root after it; readers have to decode the two
    // objects in this order.
    TypedArchiver archiver;
    archiver.encodeObject(str(label).get());
    archiver.encodeRootObject(root);
    return archiver.data();
}

// Decodes only the first object, so it works whatever follows. Data that starts with something
// other than a string gives "".
std::string headerOf(const std::vector<uint8_t>& bytes) {
    TypedUnarchiver coder(bytes);
    Ref<Object> h = coder.decodeObject();
    auto* s = as<String>(h.get());
    return s ? s->utf8() : "";
}

int classVersionOf(Quelcom& node) {
    auto* n = as<Number>(node.objDic()->objectForKey(std::string_view("Class Version")));
    // -1 stands for no version recorded, which keeps it apart from the valid version 0.
    return n ? n->intValue() : -1;
}

TEST_F(DataRepresentationTest, HeadersAndExplicitValues) {
    Ref<Parameter> p = Parameter::withValue(0.1f);
    const std::vector<uint8_t> pd = p->dataRepresentation();
    // The header is the class name, a dash and the class version.
    EXPECT_EQ(headerOf(pd), "Parameter-0");
    {
        TypedUnarchiver coder(pd);
        // The header has to be decoded first to bring the coder to the value. After that one float
        // nothing may follow.
        coder.decodeObject();
        // Exact comparison is meant: the float has to come back unchanged, although 0.1 has no
        // exact binary form.
        EXPECT_EQ(coder.decodeFloat(), 0.1f);
        EXPECT_TRUE(coder.atEnd());
    }
    Ref<Quelcom> pn = Quelcom::initFromData(pd);
    ASSERT_TRUE(pn);
    // Stops the test here if the class is wrong, since the static_cast below checks nothing.
    ASSERT_TRUE(pn->isKindOf<Parameter>());
    EXPECT_EQ(static_cast<Parameter&>(*pn).value(), 0.1f);
    // The version from the header is found again in the properties of the loaded node.
    EXPECT_EQ(classVersionOf(*pn), 0);

    Ref<Vector> v = Vector::with(1, -2, 3.5f);
    const std::vector<uint8_t> vd = v->dataRepresentation();
    EXPECT_EQ(headerOf(vd), "Vector-1");
    Ref<Quelcom> vn = Quelcom::initFromData(vd);
    ASSERT_TRUE(vn);
    ASSERT_TRUE(vn->isKindOf<Vector>());
    EXPECT_EQ(static_cast<Vector&>(*vn).coords(), v->coords());
    EXPECT_EQ(classVersionOf(*vn), 1);

    // A letter outside ASCII shows that the text keeps its encoding on the way through.
    Ref<VXText> t = VXText::withString("\u00fcber");
    const std::vector<uint8_t> td = t->dataRepresentation();
    EXPECT_EQ(headerOf(td), "VXText-0");
    Ref<Quelcom> tn = Quelcom::initFromData(td);
    ASSERT_TRUE(tn);
    ASSERT_TRUE(tn->isKindOf<VXText>());
    EXPECT_EQ(static_cast<VXText&>(*tn).text(), "\u00fcber");

    // Data of one class refuses to go into a node of another.
    LogCapture logs;
    EXPECT_FALSE(p->checkClassAndInitFromData(vd));
    EXPECT_TRUE(logs.contains("Class mismatch"));
    // A refused reading leaves the node as it was, with its old value.
    EXPECT_EQ(p->value(), 0.1f);
    Ref<Parameter> target = Parameter::withValue(9);
    EXPECT_TRUE(target->checkClassAndInitFromData(pd));
    EXPECT_EQ(target->value(), 0.1f);
}

TEST_F(DataRepresentationTest, DataRoundTripKeepsOrderKindsAndNesting) {
    Ref<MutableDictionary> inner = twoLists({str("deep"), str("n")}, {str("down here"), Parameter::withValue(8)});
    Ref<Data> nestedNode = Data::dataWithDictionary(*twoLists({str("x")}, {str("in a node")}));
    // One value of each kind, under keys that are not in alphabetical order, so that any sorting
    // on the way would show in the order check below.
    Ref<Data> d = Data::dataWithDictionary(*twoLists(
        {str("z-text"), str("a-param"), str("m-vector"), str("group"), str("text node"), str("data node"), str("other")},
        {str("hello"), Parameter::withValue(2.5f), Vector::with(1, 2, 3), inner, VXText::withString("words"),
         nestedNode, Number::withInt(4)}));

    const std::vector<uint8_t> bytes = d->dataRepresentation();
    EXPECT_EQ(headerOf(bytes), "Data-2");
    Ref<Quelcom> q = Quelcom::initFromData(bytes);
    ASSERT_TRUE(q);
    auto* back = as<Data>(q.get());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(classVersionOf(*back), 2);

    Array* keys = Data::keysOf(back->myDic());
    ASSERT_NE(keys, nullptr);
    ASSERT_EQ(keys->count(), 7u);
    // The order in which the keys were given above.
    const char* order[] = {"z-text", "a-param", "m-vector", "group", "text node", "data node", "other"};
    for (size_t i = 0; i < 7; ++i) EXPECT_EQ(as<String>(keys->objertAtIndex(i))->utf8(), order[i]);

    EXPECT_EQ(as<String>(back->valueForKey("z-text"))->utf8(), "hello");
    auto* param = as<Parameter>(back->valueForKey("a-param"));
    ASSERT_NE(param, nullptr);
    EXPECT_EQ(param->value(), 2.5f);
    auto* vec = as<Vector>(back->valueForKey("m-vector"));
    ASSERT_NE(vec, nullptr);
    EXPECT_EQ(vec->coords(), (Vec3f{1, 2, 3}));
    auto* text = as<VXText>(back->valueForKey("text node"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), "words");
    auto* dataNode = as<Data>(back->valueForKey("data node"));
    ASSERT_NE(dataNode, nullptr);
    EXPECT_EQ(as<String>(dataNode->valueForKey("x"))->utf8(), "in a node");
    // A Number is not among the kinds that can be written. It is replaced by the text "?", and its
    // key stays in place.
    EXPECT_EQ(as<String>(back->valueForKey("other"))->utf8(), "?");

    // A nested dictionary comes back as a plain Dictionary with its two lists, whereas the Data
    // node above comes back as a node.
    auto* group = as<Dictionary>(back->valueForKey("group"));
    ASSERT_NE(group, nullptr);
    Array* gk = Data::keysOf(group);
    Array* gv = Data::valuesOf(group);
    ASSERT_TRUE(gk && gv);
    ASSERT_EQ(gv->count(), 2u);
    EXPECT_EQ(as<String>(gk->objertAtIndex(0))->utf8(), "deep");
    EXPECT_EQ(as<String>(gv->objertAtIndex(0))->utf8(), "down here");
    ASSERT_NE(as<Parameter>(gv->objertAtIndex(1)), nullptr);
    EXPECT_EQ(as<Parameter>(gv->objertAtIndex(1))->value(), 8.0f);

    // The nested dictionary travels as a one-element list of its own "Group" archive.
    TypedUnarchiver coder(bytes);
    // Steps over the "Data-2" header to reach the root dictionary.
    coder.decodeObject();
    Ref<Object> root = coder.decodeObject();
    // Index 3 is "group" in the key order above.
    auto* written = as<Array>(Data::valuesOf(as<Dictionary>(root.get()))->objertAtIndex(3));
    ASSERT_NE(written, nullptr);
    ASSERT_EQ(written->count(), 1u);
    auto* block = as<DataBlock>(written->objertAtIndex(0));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(headerOf(block->vector()), "Group");
    // Index 1 is "a-param": a node is written as a bare data block. The list around the block is
    // what marks a nested dictionary, so the two can be told apart on reading.
    EXPECT_NE(as<DataBlock>(Data::valuesOf(as<Dictionary>(root.get()))->objertAtIndex(1)), nullptr);
}

TEST_F(DataRepresentationTest, OlderDataVersions) {
    // Version 1 held the dictionary itself.
    Ref<MutableDictionary> dic = twoLists({str("a")}, {str("b")});
    Ref<Quelcom> v1 = Quelcom::initFromData(labelled("Data-1", dic.get()));
    ASSERT_TRUE(v1);
    EXPECT_EQ(as<String>(static_cast<Data&>(*v1).valueForKey("a"))->utf8(), "b");
    // Version 0 held nothing.
    TypedArchiver archiver;
    // Only the header is written, with no root after it; reading has to give an empty node instead
    // of failing.
    archiver.encodeObject(str("Data-0").get());
    Ref<Quelcom> v0 = Quelcom::initFromData(archiver.data());
    ASSERT_TRUE(v0);
    EXPECT_EQ(static_cast<Data&>(*v0).count(), 0u);
    // A version 1 dictionary of the wrong shape is refused.
    LogCapture logs;
    // Two wrong shapes: a root that is a string, and two keys with only one value.
    EXPECT_FALSE(Quelcom::initFromData(labelled("Data-1", str("not a dictionary").get())));
    EXPECT_FALSE(Quelcom::initFromData(labelled("Data-1", twoLists({str("a"), str("b")}, {str("c")}).get())));
    EXPECT_TRUE(logs.contains("Data representation refused"));
}

// Nested "Group" archives `levels` deep under a "Data-2" root.
std::vector<uint8_t> nested(int levels) {
    // The empty innermost dictionary is the first level and the loop adds levels - 1 more, each a
    // "Group" block in a one-element list. The "Data-2" root is not counted: nested(1) is a root
    // holding one empty group.
    Ref<MutableDictionary> innermost = twoLists({}, {});
    std::vector<uint8_t> block = labelled("Group", innermost.get());
    for (int i = 1; i < levels; ++i) {
        Ref<Object> wrapped = make<Array>(std::vector<Ref<Object>>{make<DataBlock>(block)});
        block = labelled("Group", twoLists({str("k")}, {wrapped}).get());
    }
    Ref<Object> wrapped = make<Array>(std::vector<Ref<Object>>{make<DataBlock>(block)});
    return labelled("Data-2", twoLists({str("k")}, {wrapped}).get());
}

TEST_F(DataRepresentationTest, MalformedDictionariesAreRefusedAsAWhole) {
    // A case gives the data as a function, called only when its turn comes, and the reason that
    // has to be logged beside the general refusal.
    struct Case {
        const char* what;
        std::function<std::vector<uint8_t>()> bytes;
        const char* logged;
    };
    const Case cases[] = {
        {"root not a dictionary", [] { return labelled("Data-2", str("text").get()); }, "the root is not a dictionary"},
        {"unequal lists", [] { return labelled("Data-2", twoLists({str("a"), str("b")}, {str("x")}).get()); },
         "unequal length"},
        {"keys missing",
         [] {
             // Built by hand, since twoLists always sets both lists.
             auto d = make<MutableDictionary>();
             d->setObject(make<MutableArray>(std::vector<Ref<Object>>{str("x")}), "Values");
             return labelled("Data-2", d.get());
         },
         "keys or values missing"},
        {"key not a string", [] { return labelled("Data-2", twoLists({Number::withInt(1)}, {str("x")}).get()); },
         "a key is not a string"},
        {"empty nested list", [] { return labelled("Data-2", twoLists({str("a")}, {make<Array>()}).get()); },
         "an empty nested list"},
        {"number value", [] { return labelled("Data-2", twoLists({str("a")}, {Number::withInt(3)}).get()); },
         "Invalid type inside Data dataRepresentation"},
        {"list without archive",
         [] {
             Ref<Object> l = make<Array>(std::vector<Ref<Object>>{str("x")});
             return labelled("Data-2", twoLists({str("a")}, {l}).get());
         },
         "Invalid type inside Data dataRepresentation"},
        {"damaged nested archive",
         [] {
             // The list has the right form, one data block, but the bytes in it are no archive.
             // Damage in a nested dictionary refuses the whole, unlike damage in a single node,
             // which the placeholder test covers.
             Ref<Object> l = make<Array>(std::vector<Ref<Object>>{make<DataBlock>(std::vector<uint8_t>{1, 2, 3})});
             return labelled("Data-2", twoLists({str("a")}, {l}).get());
         },
         "damaged"},
        {"nesting 65 deep", [] { return nested(65); }, "nesting deeper than 64"},
    };
    for (const Case& c : cases) {
        // A new capture for each case, so that a message from an earlier one cannot satisfy the
        // checks.
        LogCapture logs;
        EXPECT_FALSE(Quelcom::initFromData(c.bytes())) << c.what;
        EXPECT_TRUE(logs.contains("Data representation refused")) << c.what;
        EXPECT_TRUE(logs.contains(c.logged)) << c.what;
    }
    // The bound itself is still allowed: 64 levels load, while 65 are refused in the table above.
    Ref<Quelcom> deepest = Quelcom::initFromData(nested(64));
    EXPECT_TRUE(deepest);
}

TEST_F(DataRepresentationTest, ANodeThatCannotBeReadStaysAPlaceholder) {
    // Both blocks stand directly in the value list, so they are read as nodes: one names a class
    // that does not exist, the other holds broken bytes. Each becomes "?" and the rest of the
    // dictionary still loads.
    Ref<Object> unknown = make<DataBlock>(labelled("NoSuchClass-3", str("x").get()));
    Ref<Object> broken = make<DataBlock>(std::vector<uint8_t>{4, 11, 's'});
    LogCapture logs;
    Ref<Quelcom> q = Quelcom::initFromData(labelled("Data-2", twoLists({str("a"), str("b")}, {unknown, broken}).get()));
    ASSERT_TRUE(q);
    auto& d = static_cast<Data&>(*q);
    EXPECT_EQ(as<String>(d.valueForKey("a"))->utf8(), "?");
    EXPECT_EQ(as<String>(d.valueForKey("b"))->utf8(), "?");
    EXPECT_TRUE(logs.contains("kept as ?"));
}

TEST_F(DataRepresentationTest, WritingStopsAtTheNestingBound) {
    Ref<MutableDictionary> top = twoLists({}, {});
    // Points at the innermost dictionary so far. Each new one is held by the value list of its
    // parent, so the pointer stays valid after the local reference is gone.
    MutableDictionary* cur = top.get();
    // 70 levels have to lie above Data::kMaxNesting; if that bound is raised, this number must
    // grow with it.
    for (int i = 0; i < 70; ++i) {
        Ref<MutableDictionary> next = twoLists({}, {});
        as<MutableArray>(Data::keysOf(cur))->addObject(str("k"));
        as<MutableArray>(Data::valuesOf(cur))->addObject(next);
        cur = next.get();
    }
    // Loading has to succeed, because the writer cuts the nesting off at a depth the reader still
    // accepts.
    Ref<Quelcom> q = Quelcom::initFromData(Data::dataRepresentationOfDic(*top, "Data-2")->vector());
    ASSERT_TRUE(q);
    int depth = 0;
    Object* v = static_cast<Data&>(*q).valueForKey("k");
    // Follows the only entry of each dictionary downwards; the loop ends at the first value that
    // is no dictionary. The top one is not counted, so depth is the number of nested levels
    // written.
    while (auto* dic = as<Dictionary>(v)) {
        ++depth;
        v = Data::valuesOf(dic)->objertAtIndex(0);
    }
    EXPECT_EQ(depth, Data::kMaxNesting);
    // Where the writer stopped, the placeholder text stands in place of the next dictionary.
    ASSERT_NE(as<String>(v), nullptr);
    EXPECT_EQ(as<String>(v)->utf8(), "?");
}

// Every value class's data survives truncation at every length and corruption of every byte:
// a strict prefix gives no node, a damaged byte gives a well-formed node or none, never a crash.
TEST_F(DataRepresentationTest, TruncatedAndCorruptedDataNeverCrash) {
    // Holds a node, a nested dictionary with a node in it and a text, so that the damage below
    // reaches each of these forms.
    Ref<Data> data = Data::dataWithDictionary(*twoLists(
        {str("p"), str("g"), str("s")},
        {Parameter::withValue(1), twoLists({str("v")}, {Vector::with(1, 2, 3)}), str("text")}));
    const std::vector<std::vector<uint8_t>> samples = {
        Parameter::withValue(3.25f)->dataRepresentation(),
        Vector::with(1, 2, 3)->dataRepresentation(),
        VXText::withString("some text")->dataRepresentation(),
        data->dataRepresentation(),
    };
    LogCapture quiet;
    for (const std::vector<uint8_t>& full : samples) {
        // The undamaged sample has to load first, or the refusals below would prove nothing.
        ASSERT_TRUE(Quelcom::initFromData(full));
        // Starts with empty input and ends one byte short of the whole.
        for (size_t n = 0; n < full.size(); ++n) {
            std::vector<uint8_t> prefix(full.begin(), full.begin() + n);
            EXPECT_FALSE(Quelcom::initFromData(prefix)) << headerOf(full) << " cut at " << n;
        }
        for (size_t i = 0; i < full.size(); ++i) {
            // Flips the lowest bit, the highest bit or all of them: 0x04 becomes 0x05, 0x84 or
            // 0xfb. No mask is zero, so the byte does change each time.
            for (uint8_t flip : {0x01, 0x80, 0xff}) {
                std::vector<uint8_t> bad = full;
                bad[i] ^= flip;
                // Stays empty when the data is refused; the check below passes over that case and
                // over nodes of other classes.
                Ref<Quelcom> q;
                EXPECT_NO_THROW(q = Quelcom::initFromData(bad));
                // A dictionary that comes out of damaged data is still well formed.
                if (auto* d = as<Data>(q.get()); d && d->myDic()) {
                    Array* k = Data::keysOf(d->myDic());
                    Array* v = Data::valuesOf(d->myDic());
                    // Stops before the counts are read if a list is missing. Unequal counts would
                    // leave a key without its value.
                    ASSERT_TRUE(k && v);
                    EXPECT_EQ(k->count(), v->count());
                }
            }
        }
    }
}

}  // namespace
}  // namespace vx
