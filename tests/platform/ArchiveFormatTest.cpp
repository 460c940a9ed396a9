// The byte format of the typed archive, with the test classes of ArchiveTestSupport.h only.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ArchiveTestSupport.h"
#include "platform/ArchivedObject.h"
#include "platform/DataBlock.h"
#include "platform/Array.h"
#include "platform/Dictionary.h"
#include "platform/String.h"
#include "platform/Thread.h"

using namespace vx;
using vxtest::ArchTestBase;
using vxtest::ArchTestNode;
using vxtest::ArchTestSub;
using vxtest::Bytes;
using vxtest::hexOf;

namespace {

// The tests compare exact bytes. 84 opens something new, 85 is nil, 86 ends an object; 81, 82 and
// 87 lead an integer of two, four or eight bytes, and 83 a real. Anything met before is written as
// a label, its index less 110, so index 0 is 92 and index 3 is 95. Strings are numbered in one
// table; objects, classes and C strings share another.
class ArchiveFormat : public testing::Test {
protected:
    // Runs before each test of the fixture, so the registration has to bear being repeated.
    void SetUp() override { vxtest::registerArchiveTestClasses(); }
};

// The bytes an archiver wrote after the header.
std::vector<uint8_t> body(const TypedArchiver& a) {
    // The header is already there when the archiver has been constructed, so the range is valid
    // even if nothing was encoded. Its 16 bytes are the version 04, the length 0b, the eleven
    // letters of the signature and 81 e8 03, which is 1000.
    const auto& d = a.data();
    return {d.begin() + 16, d.end()};
}

// Wraps a value whose type picks the alternative of the variant directly; the tests use it for
// selectors, classes and a nil C string.
template <class X>
TypedValue valueOf(X x) {
    TypedValue t;
    t.v = std::move(x);
    return t;
}

Ref<ArchTestNode> node(std::string name) {
    auto n = make<ArchTestNode>();
    n->name = std::move(name);
    return n;
}

// The message of the ArchiveError that reading `data` as one root object raises.
std::string readError(const std::vector<uint8_t>& data) {
    try {
        // Construction reads from the data too, so it stands inside the try with the decoding: a
        // failure in either comes back as text. Exceptions of other types pass through to the
        // test.
        TypedUnarchiver u(data);
        u.decodeObject();
    } catch (const ArchiveError& e) {
        return e.what();
    }
    return "no error";
}

}  // namespace

// Writes, for its members, a dictionary from "k<i>" to a list [member, shared], then a
// conditional link: either by making those temporaries or with encodeNewObject.
class ArchTestNewParts : public Object {
    VX_OBJECT(ArchTestNewParts)

public:
    // Picks one of the two ways to write the table. Both must give the same bytes, which the test
    // checks by archiving one graph each way.
    bool writesNew = false;
    std::vector<Ref<Object>> members;
    Ref<Object> shared;
    // Not owned: whoever sets it keeps the target alive. After reading, the target lives on only
    // because something else, such as the table, holds it.
    Object* link = nullptr;

    // The archiver calls this once in each of its two passes, so the calls made here must be the
    // same, in the same order, both times.
    void encodeWithCoder(TypedArchiver& c) const override {
        if (writesNew) {
            // No dictionary is made. The closure has to write what a MutableDictionary writes for
            // itself: the count as an int, then key and value in turn. Two members give 2, "k0",
            // list, "k1", list.
            c.encodeNewObject(MutableDictionary::staticClass(), [&] {
                c.encodeInt(static_cast<int32_t>(members.size()));
                for (size_t i = 0; i < members.size(); ++i) {
                    c.encodeNewString("k" + std::to_string(i));
                    // The same for a list: its count, always 2 here, then its items. From the
                    // second list on, the shared object goes out as a reference.
                    c.encodeNewObject(MutableArray::staticClass(), [&] {
                        c.encodeInt(2);
                        c.encodeObject(members[i].get());
                        c.encodeObject(shared.get());
                    });
                }
            });
        } else {
            // The temporaries stay alive until this block ends, so they outlast the encodeObject
            // call that reads them.
            auto d = make<MutableDictionary>();
            for (size_t i = 0; i < members.size(); ++i)
                d->setObject(make<MutableArray>(std::vector<Ref<Object>>{members[i], shared}), "k" + std::to_string(i));
            c.encodeObject(d.get());
        }
        // Written after the table on purpose: a member reached only through the table has its
        // number by now, so the link becomes a reference to it.
        c.encodeConditionalObject(link);
    }
    Ref<Object> table;  // as read
    void initWithCoder(TypedUnarchiver& c) override {
        // Reads in the order of writing. The table has to be stored first, since it is what keeps
        // the target of the raw link alive once the temporary reference is gone.
        table = c.decodeObject();
        link = c.decodeObject().get();
    }
};
VX_DEFINE_CLASS(ArchTestNewParts, Object, 0)

TEST_F(ArchiveFormat, HeaderIsLittleEndianStreamtyped) {
    TypedArchiver a;
    // An archiver that has encoded nothing already holds the whole header, and a reader placed on
    // it is at the end at once.
    EXPECT_EQ(a.data(), Bytes().littleHeader().get());
    TypedUnarchiver u(a.data());
    EXPECT_EQ(u.streamerVersion(), 4);
    EXPECT_FALSE(u.isBigEndian());
    EXPECT_EQ(u.systemVersion(), 1000);
    EXPECT_TRUE(u.atEnd());
}

TEST_F(ArchiveFormat, IntegersTakeTheShortestForm) {
    struct Case {
        int64_t value;
        const char* bytes;
    };
    // One byte holds -110 to 127, because 80 to 91 are kept for tags: -111 would be the byte 91
    // and so takes the two byte form. That form stops at -32767, and -32768 goes out in four
    // bytes, while INT32_MIN still fits the four byte form.
    const Case cases[] = {
        {0, "00"},           {127, "7f"},          {-110, "92"},         {-111, "81 91 ff"},
        {-128, "81 80 ff"},  {128, "81 80 00"},    {32767, "81 ff 7f"},  {-32767, "81 01 80"},
        {-32768, "82 00 80 ff ff"}, {40000, "82 40 9c 00 00"}, {INT32_MIN, "82 00 00 00 80"},
        {-9000000000, "87 00 e6 8e e7 fd ff ff ff"}, {int64_t(1) << 31, "87 00 00 00 80 00 00 00 00"},
    };
    for (const Case& c : cases) {
        TypedArchiver a;
        a.encodeLongLong(c.value);
        EXPECT_EQ(hexOf(body(a)), hexOf(Bytes().hex("84 01 71").hex(c.bytes))) << c.value;
        TypedUnarchiver u(a.data());
        EXPECT_EQ(u.decodeLongLong(), c.value);
        // Values that fit an int are written again as one. The number takes the same bytes; only
        // the type string changes, from q (71) to i (69).
        if (c.value >= INT32_MIN && c.value <= INT32_MAX) {
            TypedArchiver b;
            b.encodeInt(static_cast<int32_t>(c.value));
            EXPECT_EQ(hexOf(body(b)), hexOf(Bytes().hex("84 01 69").hex(c.bytes))) << c.value;
            TypedUnarchiver v(b.data());
            EXPECT_EQ(v.decodeInt(), c.value);
        }
    }
    // An unsigned value is written as the int of its bits and read back unsigned.
    TypedArchiver a;
    // The bits of 0xffffffff are those of the int -1, which fits the single byte ff. The type I
    // (49) is what tells the reader to hand it back unsigned.
    a.encodeUnsigned(0xffffffffu);
    EXPECT_EQ(hexOf(body(a)), "84 01 49 ff");
    TypedUnarchiver u(a.data());
    EXPECT_EQ(u.decodeUnsigned(), 0xffffffffu);
}

TEST_F(ArchiveFormat, IntegralRealsAreWrittenAsIntegers) {
    struct Case {
        double value;
        bool isFloat;
        const char* bytes;
    };
    // A real goes out as an integer when it survives the trip through float and int. 1708 is 06ac,
    // so 81 ac 06. 16777217 becomes 16777216 as a float, and 2147483646 rounds up to 2147483648,
    // past the largest int, so both keep all eight bytes after 83.
    const Case cases[] = {
        {1.0, true, "01"},
        {0.0, true, "00"},
        {18.0, true, "12"},
        {3.5, true, "83 00 00 60 40"},
        {-0.0, true, "00"},  // the sign is lost, as on the platform
        {1708.0, false, "81 ac 06"},
        {21692800.0, false, "82 80 01 4b 01"},
        {100.5, false, "83 00 00 00 00 00 20 59 40"},
        {16777217.0, false, "83 00 00 00 10 00 00 70 41"},  // beyond float precision: IEEE form
        {2147483646.0, false, "83 00 00 80 ff ff ff df 41"},
        {-2147483646.0, false, "83 00 00 80 ff ff ff df c1"},  // float rounding leaves int range
    };
    for (const Case& c : cases) {
        TypedArchiver a;
        if (c.isFloat) a.encodeFloat(static_cast<float>(c.value)); else a.encodeDouble(c.value);
        EXPECT_EQ(hexOf(body(a)), hexOf(Bytes().hex(c.isFloat ? "84 01 66" : "84 01 64").hex(c.bytes))) << c.value;
        TypedUnarchiver u(a.data());
        // The conditional widens the float to double. The float cases are exact in float, so plain
        // equality holds; -0.0 passes as well, since it compares equal to the 0 read back.
        EXPECT_EQ(c.isFloat ? u.decodeFloat() : u.decodeDouble(), c.value);
    }
    TypedArchiver a;
    // Neither value has an integer form, so both are written as IEEE bytes: eight for the double,
    // four for the float.
    a.encodeDouble(std::nan(""));
    a.encodeFloat(std::numeric_limits<float>::infinity());
    EXPECT_EQ(hexOf(body(a)), "84 01 64 83 00 00 00 00 00 00 f8 7f 84 01 66 83 00 00 80 7f");
    TypedUnarchiver u(a.data());
    // A NaN is unequal even to itself, so it can't be checked with EXPECT_EQ.
    EXPECT_TRUE(std::isnan(u.decodeDouble()));
    EXPECT_EQ(u.decodeFloat(), std::numeric_limits<float>::infinity());
}

TEST_F(ArchiveFormat, StructuresArraysAndGroupsKeepOneTypeStringPerCall) {
    TypedArchiver a;
    a.encodePoint(1, 2.5f);
    a.encodeRect(1, 2, 3, 4.25f);
    const double m[3] = {1, 0.5, -2};
    a.encodeDoubleArray(m);
    const uint8_t bytes[] = {0xde, 0xad, 0x00};
    a.encodeDataObject(bytes);
    const TypedValue ff[] = {TypedValue::real(1.5), TypedValue::real(2)};
    a.encodeValues("ff", ff);
    a.encodeSize(7, 8);
    // Each call writes one type string, then its values with no tags between them. A rectangle is
    // one nested structure of four floats; the data object takes two groups, its length as an int
    // and then "[3c]" with the raw bytes. In the array, -2 is the single byte fe.
    EXPECT_EQ(hexOf(body(a)), hexOf(Bytes()
                                        .hex("84").str("{_NSPoint=ff}").hex("01 83 00 00 20 40")
                                        .hex("84").str("{_NSRect={_NSPoint=ff}{_NSSize=ff}}").hex("01 02 03 83 00 00 88 40")
                                        .hex("84").str("[3d]").hex("01 83 00 00 00 00 00 00 e0 3f fe")
                                        .hex("84 01 69 03 84").str("[3c]").hex("de ad 00")
                                        .hex("84 02 66 66 83 00 00 c0 3f 02")
                                        .hex("84").str("{_NSSize=ff}").hex("07 08")));
    TypedUnarchiver u(a.data());
    float x, y, w, h;
    u.decodePoint(x, y);
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, 2.5f);
    u.decodeRect(x, y, w, h);
    EXPECT_EQ(h, 4.25f);
    EXPECT_EQ(u.decodeDoubleArray(3), std::vector<double>(m, m + 3));
    EXPECT_EQ(u.decodeDataObject(), std::vector<uint8_t>(bytes, bytes + 3));
    // "ff" written as one group cannot be read as two "f".
    try {
        // The calls above have read everything up to the "ff" group, so this one meets a type
        // string it didn't ask for.
        u.decodeFloat();
        FAIL() << "a group read with another grouping";
    } catch (const ArchiveError& e) {
        // The offset is that of the type string, not of the value: 16 bytes of header, then 21 for
        // the point, 45 for the rectangle, 17 for the doubles and 13 for the data make 112.
        EXPECT_EQ(e.offset(), 112u);
        EXPECT_NE(std::string(e.what()).find("type string \"ff\" where \"f\" was expected"), std::string::npos) << e.what();
    }
}

TEST_F(ArchiveFormat, GroupedValuesRoundTripGenerically) {
    TypedArchiver a;
    auto n = node("n");
    // One entry for each top level item of the type string below, in the same order. Arrays and
    // structures are lists of their own, so "{pair=c{_NSPoint=ff}}" takes one entry holding a char
    // and another list.
    const TypedValue values[] = {
        TypedValue::integer(-3),
        TypedValue::real(0.25),
        TypedValue::bytes("abc"),
        TypedValue::cstring("q"),
        valueOf(TypedValue::Selector{"connect:"}),
        TypedValue::list({TypedValue::integer(1), TypedValue::integer(2)}),
        TypedValue::list({TypedValue::integer(7), TypedValue::list({TypedValue::real(1), TypedValue::real(2)})}),
        TypedValue::bytes("xy"),
        TypedValue::object(n),
        valueOf(TypedValue::ClassValue{&ArchTestBase::staticClass()}),
        TypedValue{},
        valueOf(TypedValue::CString{std::nullopt}),
        TypedValue::integer(65535),
    };
    const char* types = "sd+*:[2i]{pair=c{_NSPoint=ff}}[2c]@#!*S";
    a.encodeRootObject(nullptr);  // allows the '@' value below to be a plain object write
    a.encodeValues(types, values);
    TypedUnarchiver u(a.data());
    EXPECT_EQ(u.decodeObject(), nullptr);
    // Peeking leaves the position alone: the group it names is still there for decodeAnyGroup.
    ASSERT_EQ(u.peekGroupType(), types);
    std::string read;
    const auto got = u.decodeAnyGroup(&read);
    EXPECT_EQ(read, types);
    ASSERT_EQ(got.size(), 13u);
    EXPECT_EQ(got[0].asInt(), -3);
    EXPECT_EQ(got[1].asReal(), 0.25);
    // The variant tells text kinds apart by type, so bytes, C string and selector are each fetched
    // as their own alternative.
    EXPECT_EQ(std::get<TypedValue::Bytes>(got[2].v).bytes, "abc");
    EXPECT_EQ(std::get<TypedValue::CString>(got[3].v).text, "q");
    EXPECT_EQ(std::get<TypedValue::Selector>(got[4].v).name, "connect:");
    EXPECT_EQ(std::get<TypedValue::List>(got[5].v).items[1].asInt(), 2);
    EXPECT_EQ(std::get<TypedValue::List>(std::get<TypedValue::List>(got[6].v).items[1].v).items[1].asReal(), 2);
    EXPECT_EQ(std::get<TypedValue::Bytes>(got[7].v).bytes, "xy");  // [Nc] arrays come as bytes
    ASSERT_NE(as<ArchTestNode>(got[8].asObject()), nullptr);
    EXPECT_EQ(as<ArchTestNode>(got[8].asObject())->name, "n");
    EXPECT_EQ(std::get<TypedValue::ClassValue>(got[9].v).cls, &ArchTestBase::staticClass());
    EXPECT_TRUE(std::holds_alternative<TypedValue::Nil>(got[10].v));
    // A nil C string is still a CString, with no text in it, unlike the ignored field before it,
    // which comes back as Nil.
    EXPECT_FALSE(std::get<TypedValue::CString>(got[11].v).text);
    EXPECT_EQ(got[12].asInt(), 65535);
    EXPECT_TRUE(u.atEnd());
    // At the end of the data there is no type to peek at, and the result is empty instead of an
    // error.
    EXPECT_FALSE(u.peekGroupType());
}

TEST_F(ArchiveFormat, TablesShareStringsByContentAndCStringsByText) {
    TypedArchiver a;
    const std::string q1 = "q", q2 = "q";
    a.encodeCString(&q1);
    a.encodeLongLong(5);
    a.encodeCString(&q2);  // another pointer, same text: a reference
    a.encodeCString(nullptr);
    // Read it as 84 01 2a for the type "*", 84 84 01 71 for a new C string with the new text "q",
    // 93 05 for the number, 92 92 for the second C string and 92 85 for nil. The number's type "q"
    // is the very string entry the C string made, hence 93. The last 92 of the second C string
    // counts in the other table, where it is the first entry.
    EXPECT_EQ(hexOf(body(a)), "84 01 2a 84 84 01 71 93 05 92 92 92 85");
    TypedUnarchiver u(a.data());
    EXPECT_EQ(u.decodeCString(), "q");
    EXPECT_EQ(u.decodeLongLong(), 5);
    EXPECT_EQ(u.decodeCString(), "q");
    EXPECT_EQ(u.decodeCString(), std::nullopt);
}

TEST_F(ArchiveFormat, ReferencesBeyondOneByteUseTheLongForm) {
    TypedArchiver a;
    // Each pass uses a new type string, so entry i of the string table is "{S<i>=i}".
    for (int i = 0; i < 300; ++i) {
        const TypedValue v[] = {TypedValue::list({TypedValue::integer(i)})};
        a.encodeValues("{S" + std::to_string(i) + "=i}", v);
    }
    const TypedValue v[] = {TypedValue::list({TypedValue::integer(9)})};
    a.encodeValues("{S250=i}", v);  // index 250 → label 140
    const auto& d = a.data();
    // Label 140 is 8c and over 127, so it is written like any integer of that size, 81 8c 00,
    // before the value 09. One byte reaches up to index 237, whose label is 127.
    EXPECT_EQ(hexOf({d.end() - 4, d.end()}), "81 8c 00 09");
    TypedUnarchiver u(d);
    // Each group holds one structure, and that structure one field.
    const auto field = [](const std::vector<TypedValue>& g) { return std::get<TypedValue::List>(g[0].v).items[0].asInt(); };
    // The reader has to pass all 300 groups first: the reference that follows means something only
    // once the table has been filled in the same order.
    for (int i = 0; i < 300; ++i) EXPECT_EQ(field(u.decodeValues("{S" + std::to_string(i) + "=i}")), i);
    EXPECT_EQ(field(u.decodeValues("{S250=i}")), 9);
}

TEST_F(ArchiveFormat, ObjectsWriteChainsReferencesAndEndMarkers) {
    auto root = node("r");
    auto child = node("c");
    child->link = root.get();
    root->children.push_back(child);
    const auto data = TypedArchiver::archivedDataWithRootObject(root);
    // In the object table the root is 92, its class 93, NSObject 94 and the child 95. In the
    // string table "@" is 92, the two class names 93 and 94, "+" 95 and "i" 96. So the child's 92
    // 84 93 95 01 63 is an object group, a new object, the class by reference, then "+" with the
    // name "c".
    EXPECT_EQ(hexOf(data), hexOf(Bytes()
                                     .littleHeader()
                                     .hex("84 01 40 84")
                                     .hex("84 84").str("ArchTestNode").hex("00")
                                     .hex("84 84").str("NSObject").hex("00 85")
                                     .hex("84 01 2b 01 72 84 01 69 01")
                                     .hex("92 84 93 95 01 63 96 00 92 92 86")  // child: class ref, link = ref to root
                                     .hex("92 85 86")));
    EXPECT_EQ(root->encodes, 2);  // two passes
    std::string error;
    auto back = TypedUnarchiver::unarchiveObjectWithData(data, &error);
    ASSERT_TRUE(back) << error;
    auto* r = as<ArchTestNode>(back.get());
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->children.size(), 1u);
    auto* c = as<ArchTestNode>(r->children[0].get());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->name, "c");
    EXPECT_EQ(c->link, r);  // the cycle resolves to the partly read root
    EXPECT_EQ(r->link, nullptr);
}

TEST_F(ArchiveFormat, ConditionalObjectsAreWrittenInFullAtTheFirstSpotOrNil) {
    auto root = node("root");
    auto a = node("a");
    auto b = node("b");
    auto lonely = node("lonely");  // only ever linked conditionally
    a->link = b.get();             // conditional first ...
    b->link = lonely.get();
    root->children = {a, b};       // ... unconditional later
    root->link = lonely.get();
    const auto data = TypedArchiver::archivedDataWithRootObject(root);
    // A conditional link doesn't make the archiver visit its target: with no unconditional path to
    // it, the object isn't encoded in either pass, and both links to it read back as nil.
    EXPECT_EQ(lonely->encodes, 0);

    auto back = TypedUnarchiver::unarchiveObjectWithData(data);
    auto* r = as<ArchTestNode>(back.get());
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->children.size(), 2u);
    auto* ra = as<ArchTestNode>(r->children[0].get());
    ASSERT_NE(ra, nullptr);
    // The link and the list entry must be one object, not two copies of it.
    EXPECT_EQ(ra->link, r->children[1].get());
    EXPECT_EQ(as<ArchTestNode>(r->children[1].get())->link, nullptr);
    EXPECT_EQ(r->link, nullptr);

    // Where the bytes stand: b in full inside a's conditional group, a reference in root's list.
    TypedUnarchiver g(data);
    // Generic reading keeps even known classes as their raw groups, which shows where in the
    // stream each object stands.
    g.setGenericReading(true);
    auto groot = g.decodeObject();
    auto* gr = as<ArchivedObject>(groot.get());
    ASSERT_NE(gr, nullptr);
    // A node writes its name, the number of children, one group for each child and the link: two
    // children make five groups, none make three. So index 2 is the first child here, and the link
    // in a.
    ASSERT_EQ(gr->groups().size(), 5u);
    auto* ga = as<ArchivedObject>(gr->groups()[2].values[0].asObject());
    ASSERT_NE(ga, nullptr);
    ASSERT_EQ(ga->groups().size(), 3u);
    auto* gb = as<ArchivedObject>(ga->groups()[2].values[0].asObject());
    ASSERT_NE(gb, nullptr);
    EXPECT_EQ(std::get<TypedValue::Bytes>(gb->groups()[0].values[0].v).bytes, "b");
    EXPECT_EQ(gr->groups()[3].values[0].asObject(), gb);
    // Numbers are given in order of writing, and b is written inside a.
    EXPECT_LT(ga->referenceNumber(), gb->referenceNumber());
}

TEST_F(ArchiveFormat, NewObjectsWriteAsTheTemporariesTheyStandFor) {
    // The second member is reached only inside the new objects, and linked conditionally after
    // them; the shared node is written once, then referred to by its number.
    ArchTestNewParts::staticClass();
    auto first = node("first");
    auto onlyInside = node("inside");
    auto shared = node("shared");
    auto holder = make<ArchTestNewParts>();
    holder->members = {first, onlyInside};
    holder->shared = shared;
    holder->link = onlyInside.get();
    // The list names two of the nodes again after the holder, so those entries test references to
    // objects first written inside the new ones.
    auto root = make<MutableArray>(std::vector<Ref<Object>>{holder, first, shared});

    const auto made = TypedArchiver::archivedDataWithRootObject(root);
    holder->writesNew = true;
    const auto data = TypedArchiver::archivedDataWithRootObject(root);
    // Comparing whole archives also checks the numbering: a new object that failed to take a
    // number, as its temporary does, would shift every later label.
    EXPECT_EQ(hexOf(data), hexOf(made));

    auto back = TypedUnarchiver::unarchiveObjectWithData(data);
    auto* list = as<Array>(back.get());
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 3u);
    auto* h = as<ArchTestNewParts>(list->objertAtIndex(0));
    ASSERT_NE(h, nullptr);
    auto* d = as<MutableDictionary>(h->table.get());
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->count(), 2u);
    auto* second = as<MutableArray>(d->objectForKey("k1"));
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(second->count(), 2u);
    auto* inside = as<ArchTestNode>(second->objertAtIndex(0));
    ASSERT_NE(inside, nullptr);
    EXPECT_EQ(inside->name, "inside");
    // The conditional link has to find the node that was written in full inside the table.
    EXPECT_EQ(h->link, inside);
    // The shared node is one object, whether reached through the table or through the outer list.
    EXPECT_EQ(second->objertAtIndex(1), list->objertAtIndex(2));
}

TEST_F(ArchiveFormat, AnArchiveWrittenAroundADataObjectIsTheOneWrittenWithIt) {
    // The same bytes twice in the list: the second is a reference to the first block, so only the
    // first place is left out; a block of other bytes of the same length is written in full.
    const std::vector<uint8_t> inner = TypedArchiver::archivedDataWithRootObject(node("inner").get());
    const std::vector<uint8_t> same = inner;
    // The block is built on the bytes of inner, which has to outlive it. The copy in same has
    // equal bytes at another address.
    auto block = MutableDataBlock::borrowing(inner);
    auto root = make<MutableArray>(std::vector<Ref<Object>>{
        make<String>("before"), block, make<MutableDataBlock>(same), block, make<String>("after")});
    const auto whole = TypedArchiver::archivedDataWithRootObject(root);

    // With and without spare capacity in the buffer, since the outer bytes have to go both before
    // and after what it already holds.
    for (const size_t room : {size_t(0), size_t(4096)}) {
        SCOPED_TRACE(room);
        TypedArchiver outer;
        outer.leaveOutDataObject(inner);
        outer.encodeRootObject(root);
        // The sizes add up only if exactly one copy is missing. The length of the block, its type
        // string and the reference to it later in the list are all still in the outer archive.
        EXPECT_EQ(outer.data().size() + inner.size(), whole.size());
        std::vector<uint8_t> given;
        given.reserve(inner.size() + room);
        given = inner;
        given.reserve(inner.size() + room);
        EXPECT_EQ(hexOf(outer.archiveAround(std::move(given))), hexOf(whole));
    }

    TypedArchiver without;
    without.leaveOutDataObject(inner);
    without.encodeRootObject(make<String>("no block"));
    // Nothing was left out, as the root holds no such block, so there is no place to put the
    // bytes.
    EXPECT_THROW(without.archiveAround(std::vector<uint8_t>(inner)), std::logic_error);
}

TEST_F(ArchiveFormat, ConditionalWritesNeedARootEncoding) {
    TypedArchiver a;
    // Whether a conditional object is written depends on the first pass over a root, so outside a
    // root encoding the call is refused, even for null.
    EXPECT_THROW(a.encodeConditionalObject(nullptr), std::logic_error);
    a.encodeRootObject(nullptr);
    // An archiver takes one root only; a second is refused even when the first was null.
    EXPECT_THROW(a.encodeRootObject(nullptr), std::logic_error);
}

TEST_F(ArchiveFormat, VersionsAreRecordedForEveryClassOfAChain) {
    auto sub = make<ArchTestSub>();
    sub->value = 7;
    sub->ratio = 0.5f;
    auto root = node("root");
    root->children = {sub};
    const auto data = TypedArchiver::archivedDataWithRootObject(root);
    TypedUnarchiver u(data);
    // Versions become known as class chains are read, so before the first object even a class that
    // is in the data isn't found.
    EXPECT_EQ(u.versionForClassName("ArchTestBase"), TypedUnarchiver::kNotFound);
    auto back = u.decodeObject();
    auto* s = as<ArchTestSub>(as<ArchTestNode>(back.get())->children[0].get());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->value, 7);
    EXPECT_EQ(s->ratio, 0.5f);
    EXPECT_EQ(s->baseVersionSeen, 2);  // known while the subclass is read
    EXPECT_EQ(s->subVersionSeen, 3);
    EXPECT_EQ(u.versionForClassName("NSObject"), 0);
    EXPECT_EQ(u.versionForClassName("ArchTestNode"), 0);
    // A name the archive doesn't hold gives the largest 32 bit integer, so callers must not take
    // the result for a version before checking it.
    EXPECT_EQ(u.versionForClassName("Quelcom"), 2147483647);
}

TEST_F(ArchiveFormat, ClassNamesAreSubstitutedOnReadingAndRenamedOnWriting) {
    auto base = make<ArchTestBase>();
    base->value = 41;
    TypedArchiver a;
    // The new name has to be set before encoding, when the class chain is written.
    a.encodeClassName("ArchTestBase", "OldBase");
    a.encodeRootObject(base);
    const auto data = a.data();
    EXPECT_NE(hexOf(data).find(hexOf(Bytes().str("OldBase"))), std::string::npos);
    {
        // The reader has no substitution yet, so the object is kept in generic form instead of
        // failing.
        TypedUnarchiver u(data);
        EXPECT_NE(as<ArchivedObject>(u.decodeObject().get()), nullptr);  // no class of that name
    }
    {
        TypedUnarchiver u(data);
        // This mapping belongs to the one reader; the global one below also serves readers made
        // inside unarchiveObjectWithData.
        u.decodeClassName("OldBase", "ArchTestBase");
        auto o = u.decodeObject();
        ASSERT_NE(as<ArchTestBase>(o.get()), nullptr);
        EXPECT_EQ(as<ArchTestBase>(o.get())->value, 41);
        EXPECT_EQ(u.versionForClassName("OldBase"), 2);  // keyed by the archived name
        EXPECT_EQ(u.versionForClassName("ArchTestBase"), TypedUnarchiver::kNotFound);
    }
    TypedArchiver g;
    g.encodeClassName("ArchTestBase", "GloballyOldBase");
    g.encodeRootObject(base);
    // A global mapping outlives this test, so it uses an archived name of its own that no other
    // test here relies on being unknown.
    TypedUnarchiver::decodeClassNameGlobally("GloballyOldBase", "ArchTestBase");
    auto o = TypedUnarchiver::unarchiveObjectWithData(g.data());
    ASSERT_NE(as<ArchTestBase>(o.get()), nullptr);
    EXPECT_EQ(as<ArchTestBase>(o.get())->value, 41);
}

TEST_F(ArchiveFormat, UnknownClassesAreKeptAndWrittenBackUnchanged) {
    auto base = make<ArchTestBase>();
    base->value = 1;
    auto sub = make<ArchTestSub>();
    sub->value = 2;
    sub->ratio = 0.75f;
    auto root = node("root");
    // The order matters: base is written first, so its class is already in the table when the
    // chain of the renamed class refers to it.
    root->children = {base, sub};
    TypedArchiver a;
    a.encodeClassName("ArchTestSub", "VanishedSub");  // its chain ends in a reference to ArchTestBase
    a.encodeRootObject(root);
    const auto data = a.data();

    std::vector<std::vector<ArchivedClass>> asked;
    TypedUnarchiver u(data);
    u.setMissingClassHandler([&](const std::vector<ArchivedClass>& chain) -> const Class* {
        asked.push_back(chain);
        return nullptr;
    });
    auto back = u.decodeObject();
    // The handler is asked once, with the chain from the class itself to its root. The known
    // ArchTestBase object doesn't reach it.
    ASSERT_EQ(asked.size(), 1u);
    ASSERT_EQ(asked[0].size(), 3u);
    EXPECT_EQ(asked[0][0].name, "VanishedSub");
    EXPECT_EQ(asked[0][0].version, 3);
    EXPECT_EQ(asked[0][1].name, "ArchTestBase");
    EXPECT_EQ(asked[0][1].version, 2);
    EXPECT_EQ(asked[0][2].name, "NSObject");
    auto* kept = as<ArchivedObject>(as<ArchTestNode>(back.get())->children[1].get());
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->archivedClass()->name(), "VanishedSub");
    // The kept class is new, but its superclass is the real registered one, since that part of the
    // chain was recognised.
    EXPECT_EQ(kept->archivedClass()->superclass(), &ArchTestBase::staticClass());
    // One group for each class of the chain that writes something: the value of the base, then the
    // float of the subclass.
    ASSERT_EQ(kept->groups().size(), 2u);
    EXPECT_EQ(kept->groups()[1].types, "f");
    EXPECT_EQ(kept->groups()[1].values[0].asReal(), 0.75);
    // Writing back needs no renaming: the kept object carries its archived name, versions and
    // groups, and the result matches byte for byte.
    EXPECT_EQ(TypedArchiver::archivedDataWithRootObject(back), data);

    // A handler may name a class that reads the layout.
    TypedUnarchiver v(data);
    v.setMissingClassHandler([](const std::vector<ArchivedClass>&) { return &ArchTestSub::staticClass(); });
    auto again = v.decodeObject();
    auto* s = as<ArchTestSub>(as<ArchTestNode>(again.get())->children[1].get());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->ratio, 0.75f);
}

TEST_F(ArchiveFormat, KeptObjectsLinkToTheirAncestorsWithoutOwningThem) {
    auto root = node("root");
    auto child = node("child");
    child->link = root.get();
    // A link to itself is the shortest cycle; the child's link to the root is the next one.
    root->link = root.get();
    root->children = {child};
    TypedArchiver a;
    a.encodeClassName("ArchTestNode", "GoneNode");
    a.encodeRootObject(root);
    const auto data = a.data();
    auto back = TypedUnarchiver::unarchiveObjectWithData(data);
    auto* r = as<ArchivedObject>(back.get());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->retainCount(), 1);  // neither the child nor itself owns it
    // Both objects are of the lost class. The root's groups are name, count, child and link; the
    // child has no children, so its link is at index 2 and the root's at 3.
    auto* c = as<ArchivedObject>(r->groups()[2].values[0].asObject());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->linkAt(2, 0), r);
    EXPECT_EQ(r->linkAt(3, 0), r);
    // The links aren't owned, yet they must still be written as references to the same objects.
    EXPECT_EQ(TypedArchiver::archivedDataWithRootObject(back), data);
}

TEST_F(ArchiveFormat, BigEndianStreamsAreRead) {
    // Only the bytes inside longer numbers are turned round, so 1000 is 81 03 e8; tags and single
    // bytes stay as they are. In the object's group, 92 is the type "i", the first string of this
    // stream, and 82 00 01 00 00 is 65536.
    const auto data = Bytes()
                          .bigHeader()
                          .hex("84 01 69 81 03 e8")                      // i 1000
                          .hex("84 01 71 87 ff ff ff fd e7 8e e6 00")    // q -9000000000
                          .hex("84 01 66 83 40 60 00 00")                // f 3.5
                          .hex("84 01 64 83 40 59 20 00 00 00 00 00")    // d 100.5
                          .hex("84 01 73 81 ff 80")                      // s -128
                          .hex("84 01 40 84 84 84").str("ArchTestBase").hex("02 84 84").str("NSObject")
                          .hex("00 85 92 82 00 01 00 00 86")              // object, i 65536
                          .get();
    TypedUnarchiver u(data);
    EXPECT_TRUE(u.isBigEndian());
    EXPECT_EQ(u.systemVersion(), 1000);
    EXPECT_EQ(u.decodeInt(), 1000);
    EXPECT_EQ(u.decodeLongLong(), -9000000000);
    EXPECT_EQ(u.decodeFloat(), 3.5f);
    EXPECT_EQ(u.decodeDouble(), 100.5);
    EXPECT_EQ(u.decodeValues("s")[0].asInt(), -128);
    auto o = u.decodeObject();
    ASSERT_NE(as<ArchTestBase>(o.get()), nullptr);
    EXPECT_EQ(as<ArchTestBase>(o.get())->value, 65536);
    EXPECT_TRUE(u.atEnd());
}

TEST_F(ArchiveFormat, MalformedStreamsFailWithTheirOffset) {
    // A known class reading one "i" (its groups start at byte 49) and an unknown one read
    // generically (groups at byte 45).
    const auto known = [](std::string_view rest) {
        return Bytes().littleHeader().hex("84 01 40 84 84 84").str("ArchTestBase").hex("02 84 84").str("NSObject")
            .hex("00 85").hex(rest).get();
    };
    const auto unknown = [](std::string_view rest) {
        return Bytes().littleHeader().hex("84 01 40 84 84 84").str("Unknown7").hex("00 84 84").str("NSObject")
            .hex("00 85").hex(rest).get();
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        size_t offset;
        const char* message;
    };
    // Each offset is that of the byte which opens the faulty item. In "object reference to a
    // class", 92 at 45 is the type and 93 at 46 the label of the class. In "class chain into
    // itself", 93 is the class being read. The long label ending in 7f lies 55 below the largest
    // 64 bit integer, so adding 110 to get its index would overflow.
    const Case cases[] = {
        {"streamer version", Bytes().hex("03 0b").text("streamtyped").hex("81 e8 03").get(), 0, "streamer version 3"},
        {"signature", Bytes().hex("04 0b").text("streamtypex").hex("81 e8 03").get(), 2, "signature"},
        {"truncated header", Bytes().hex("04 0b").text("stream").get(), 2, "runs past the end"},
        {"nothing after the header", Bytes().littleHeader().get(), 16, "found the end of the data"},
        {"type reference out of range", Bytes().littleHeader().hex("95").get(), 16, "outside the table"},
        {"type reference past the largest label", Bytes().littleHeader().hex("87 c8 ff ff ff ff ff ff 7f").get(), 16,
         "outside the table"},
        {"other type", Bytes().littleHeader().hex("84 01 69 01").get(), 16, "\"i\" where \"@\""},
        {"nil type", Bytes().littleHeader().hex("85").get(), 16, "found nil"},
        {"string past the end", Bytes().littleHeader().hex("84 09 40").get(), 17, "exceeds"},
        {"object truncated", known(""), 49, "found the end of the data"},
        {"missing end of object", known("84 01 69 05 84 01 69 06 86"), 53, "expected the end of the object"},
        {"integer tag in a value", known("84 01 69 86"), 52, "found tag 0x86"},
        {"integer out of range", known("84 01 69 87 00 00 00 00 01 00 00 00 86"), 52, "out of range"},
        {"object reference to a class", unknown("92 93 86"), 46, "is not an object"},
        {"object reference out of range", unknown("92 a0 86"), 46, "outside the table of 3"},
        {"class chain into itself", Bytes().littleHeader().hex("84 01 40 84 84 84").str("Loop").hex("00 93").get(),
         28, "refers back into itself"},
        {"object without class", Bytes().littleHeader().hex("84 01 40 84 85").get(), 19, "without a class"},
        {"array past the end", unknown("84 04 5b 39 63 5d 01 02 86"), 45, "needs 9 bytes, 3 remain"},
        {"array of empty elements", unknown("84 04 5b 35 21 5d 86"), 45, "empty elements"},
        {"unsupported code", unknown("84 01 76 00 86"), 45, "malformed type string"},
        {"unterminated structure", unknown("84 03 7b 61 3d 86"), 45, "malformed type string"},
        {"C string reference to an object", unknown("84 01 2a 92 86"), 48, "is not a C string"},
        {"end of data inside an object", unknown("84 01 69 01"), 49, "found the end of the data"},
    };
    for (const Case& c : cases) {
        std::string message;
        size_t offset = 0;
        // The reader is made inside the try, since a bad header belongs to the cases as well.
        try {
            TypedUnarchiver u(c.data);
            u.decodeObject();
            message = "no error";
        } catch (const ArchiveError& e) {
            message = e.what();
            offset = e.offset();
        }
        EXPECT_NE(message.find(c.message), std::string::npos) << c.name << ": " << message;
        EXPECT_EQ(offset, c.offset) << c.name << ": " << message;
        std::string error;
        // The convenience call must not throw: it returns null and passes on the same message.
        EXPECT_EQ(TypedUnarchiver::unarchiveObjectWithData(c.data, &error), nullptr) << c.name;
        EXPECT_EQ(error, message) << c.name;
    }
}

TEST_F(ArchiveFormat, CostlyTypeStringsAreRefused) {
    // 200 ignored fields then one byte: the reader would walk the long type for each reference.
    std::string types(200, '!');
    types += 'c';
    auto data = Bytes().littleHeader().hex("84 81 c9 00").text(types).hex("00").get();
    try {
        TypedUnarchiver u(data);
        u.decodeAnyGroup();
        FAIL();
    } catch (const ArchiveError& e) {
        EXPECT_NE(std::string(e.what()).find("too long for its values"), std::string::npos) << e.what();
    }
}

TEST_F(ArchiveFormat, NestingIsBounded) {
    // Objects nested one in another, deeper than the stack of the reading thread holds: read on a
    // thread with a small stack, the reader stops with an error instead of overflowing it.
    Bytes b;
    // Builds an outermost node with an empty name and a count of one, so the reader expects a
    // child next.
    b.littleHeader().hex("84 01 40 84 84 84").str("ArchTestNode").hex("00 84 84").str("NSObject").hex("00 85");
    b.hex("84 01 2b 00 84 01 69 01");
    // Seven bytes a level: an object group, a new node of the known class, an empty name and again
    // one child. No object is ever closed, so the stack check has to stop the reader before it
    // gets to the end of the data, which would give another message.
    for (int i = 0; i < 2000; ++i) b.hex("92 84 93 95 00 96 01");
    std::string error;
    {
        // The inner block ends the life of the thread object before the error is looked at.
        Thread small("small stack", size_t(512) << 10, [&](RunLoop&) { error = readError(b); });
    }
    EXPECT_NE(error.find("more than this thread's stack holds"), std::string::npos) << error;

    Bytes t;
    t.littleHeader().hex("84 82 00 02 00 00");
    std::string nested;
    for (int i = 0; i < 300; ++i) nested += "{a=";
    nested += "c";
    for (int i = 0; i < 300; ++i) nested += "}";
    // The text must have exactly the 512 characters that the length 82 00 02 00 00 announces.
    nested.resize(512, ' ');
    t.text(nested);
    try {
        TypedUnarchiver u(t.get());
        u.decodeAnyGroup();
        FAIL();
    } catch (const ArchiveError& e) {
        EXPECT_NE(std::string(e.what()).find("malformed type string"), std::string::npos) << e.what();
    }
}

TEST_F(ArchiveFormat, EveryTruncationFailsCleanly) {
    auto root = node("root");
    auto sub = make<ArchTestSub>();
    sub->ratio = 0.1f;
    root->children = {sub, node("x")};
    root->link = sub.get();
    const auto data = TypedArchiver::archivedDataWithRootObject(root);
    // Cuts the archive at every length from 0 up to one byte short, so the end falls inside the
    // header, type strings, class chains, numbers and objects in turn.
    for (size_t n = 0; n < data.size(); ++n) {
        std::string error;
        EXPECT_EQ(TypedUnarchiver::unarchiveObjectWithData({data.data(), n}, &error), nullptr) << n;
        EXPECT_NE(error.find("at byte "), std::string::npos) << n << ": " << error;
    }
    // The whole archive does read, which shows that the failures above come from the cut alone.
    EXPECT_NE(TypedUnarchiver::unarchiveObjectWithData(data), nullptr);
}

TEST_F(ArchiveFormat, SkippingReadsToTheEndOfAnObject) {
    // The object to be skipped contains another with an 86 of its own, so a search for the first
    // end tag would stop too early; the groups have to be parsed. The second object uses labels
    // from the first, 93 for the class and 94 for "i", and reads correctly only if the tables are
    // intact and the position is right.
    const auto data = Bytes()
                          .littleHeader()
                          .hex("84 01 40 84 84 84").str("SkipMe").hex("00 85")
                          .hex("84 01 69 05")                                          // "i" 5
                          .hex("84 02 40 66 84 84 84").str("NSObject").hex("00 85 86")  // "@f" {NSObject,
                          .hex("83 00 00 80 3f")                                       //   1.0}
                          .hex("84 01 63 07 86")                                       // "c" 7, end
                          .hex("92 84 93 94 09 86")                                    // a second one: "i" 9
                          .get();
    TypedUnarchiver u(data);
    // No class is registered under the archived name, so the handler supplies one that reads the
    // first int and skips the rest.
    u.setMissingClassHandler([](const std::vector<ArchivedClass>&) { return &vxtest::ArchTestSkipper::staticClass(); });
    auto a = u.decodeObject();
    auto b = u.decodeObject();
    ASSERT_NE(as<vxtest::ArchTestSkipper>(a.get()), nullptr);
    ASSERT_NE(as<vxtest::ArchTestSkipper>(b.get()), nullptr);
    EXPECT_EQ(as<vxtest::ArchTestSkipper>(a.get())->first, 5);
    EXPECT_EQ(as<vxtest::ArchTestSkipper>(b.get())->first, 9);
    EXPECT_TRUE(u.atEnd());
}

TEST_F(ArchiveFormat, APlatformListHoldingItsUnknownOwnerIsRefused) {
    // An object of an unknown class owns what its groups hold; a list inside it that refers back to
    // it would close a cycle of owners.
    const auto data = Bytes()
                          .littleHeader()
                          .hex("84 01 40 84 84 84").str("Gone").hex("00 85")
                          .hex("92 84 84 84").str("NSArray").hex("00 84 84").str("NSObject").hex("00 85")
                          .hex("84 01 69 01 92 92 86 86")
                          .get();
    std::string error;
    EXPECT_EQ(TypedUnarchiver::unarchiveObjectWithData(data, &error), nullptr);
    EXPECT_NE(error.find("contains itself"), std::string::npos) << error;
}

// The first pass keeps notes in an object's entry until the object is written; one written before
// the root must keep its number, so that meeting it again inside the root writes a reference.
TEST_F(ArchiveFormat, AnObjectWrittenBeforeTheRootIsReferredToInsideIt) {
    auto shared = make<ArchTestBase>();
    shared->value = 5;
    auto last = make<ArchTestBase>();
    last->value = 9;
    auto root = node("root");
    // Puts the object written earlier between two new ones, so a wrong number or a second full
    // copy would upset what follows it.
    root->children = {node("first"), shared, last};
    TypedArchiver a;
    // A plain write, outside the root encoding: it gives the object a number before the first pass
    // starts.
    a.encodeObject(shared);
    a.encodeRootObject(root);
    TypedUnarchiver u(a.data());
    // Both top level objects come from one reader, as the reference inside the root points into
    // the table that the first one filled.
    auto before = u.decodeObject();
    auto back = u.decodeObject();
    auto* r = as<ArchTestNode>(back.get());
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->children.size(), 3u);
    // The same address proves it was a reference; an equal copy would not do.
    EXPECT_EQ(r->children[1].get(), before.get());
    ASSERT_NE(as<ArchTestBase>(r->children[2].get()), nullptr);
    // The object after the reference still reads correctly, so the stream stayed in step.
    EXPECT_EQ(as<ArchTestBase>(r->children[2].get())->value, 9);
}
