// Single-node data: headers, node classes only, class versions and damaged data.
#include <gtest/gtest.h>

#include <optional>
#include <random>

#include "core/CoreStandIns.h"
#include "platform/Dictionary.h"
#include "platform/Log.h"
#include "platform/Number.h"
#include "platform/String.h"

using namespace coretest;

namespace {

// Encodes the header string and then, if one is given, a single float, which is the layout a
// TestValue is read from in these tests. With std::nullopt the data ends right after the header,
// as if it had been cut off there.
std::vector<uint8_t> dataWithHeader(const std::string& header, std::optional<float> value) {
    TypedArchiver a;
    a.encodeObject(str(header).get());
    if (value) a.encodeFloat(*value);
    return a.data();
}

// Answers the version kept in the node's "Class Version" property, or -1 when the node has no
// dictionary or no such number in it.
int classVersionOf(const Quelcom& n) {
    auto* dic = n.objDicIfAny();
    auto* v = dic ? as<Number>(dic->objectForKey(std::string_view("Class Version"))) : nullptr;
    return v ? v->intValue() : -1;
}

}  // namespace

TEST(DataRepresentation, RoundTripWithTheVersionedHeader) {
    auto v = make<TestValue>();
    v->value = 42.5f;
    EXPECT_EQ(v->versionedClass(), "CoreTestValue-3");
    EXPECT_EQ(makeConstant("q")->versionedClass(), "Quelcom-2");
    const std::vector<uint8_t> data = v->dataRepresentation();
    Ref<Quelcom> back = Quelcom::initFromData(data);
    auto* tv = dynamic_cast<TestValue*>(back.get());
    ASSERT_NE(tv, nullptr);
    EXPECT_EQ(tv->value, 42.5f);
    // The 3 comes from the header "CoreTestValue-3": reading stores the header's version as a
    // property of the node.
    EXPECT_EQ(classVersionOf(*tv), 3);
    EXPECT_EQ(tv->operation(), nullptr);

    Ref<Quelcom> older = Quelcom::initFromData(dataWithHeader("CoreTestValue-1", 2.0f));
    ASSERT_NE(older, nullptr);
    EXPECT_EQ(classVersionOf(*older), 1);
    Ref<Quelcom> bare = Quelcom::initFromData(dataWithHeader("CoreTestValue", 2.0f));
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(classVersionOf(*bare), -1);  // no version, no property
    Ref<Quelcom> base = Quelcom::initFromData(makeConstant("q")->dataRepresentation());
    ASSERT_NE(base, nullptr);
    // The class objects are compared by address, so a node of a subclass would fail here.
    EXPECT_EQ(&base->isa(), &Quelcom::staticClass());
}

TEST(DataRepresentation, OnlyNodeClassesAreMade) {
    // A float follows each header, as in the data that loads above, so none of these is refused
    // for a missing value. "-3" has a version but no class name before the dash.
    for (const char* header : {"Couple-0", "NSString-1", "Operation-2", "CoreTestProbe-0", "VXResourceInfo-0",
                               "NoSuchClass-1", "", "-3", "VignetteProtocol-0"}) {
        EXPECT_EQ(Quelcom::initFromData(dataWithHeader(header, 1.0f)), nullptr) << header;
    }
    // A first object that is not a string, and data that is no archive at all.
    EXPECT_EQ(Quelcom::initFromData(TypedArchiver::archivedDataWithRootObject(make<TestValue>().get())), nullptr);
    const std::vector<uint8_t> junk{1, 2, 3, 4, 5};
    EXPECT_EQ(Quelcom::initFromData(junk), nullptr);
    EXPECT_EQ(Quelcom::initFromData({}), nullptr);
}

TEST(DataRepresentation, ReadingIntoANodeChecksItsClassAndChangesNothingOnFailure) {
    auto v = make<TestValue>();
    v->value = 1.0f;
    LogCapture capture;
    // "Quelcom-2" names a class the receiver belongs to, but holds no value to read.
    EXPECT_FALSE(v->checkClassAndInitFromData(makeConstant("q")->dataRepresentation()));
    // The class check passes here and the read fails later, on the missing value, so no mismatch
    // may be logged.
    EXPECT_FALSE(capture.contains("Class mismatch"));
    EXPECT_EQ(v->value, 1.0f);
    // The check is one-way: a TestValue accepts the name of its base class, but a plain Quelcom
    // refuses data of the subclass.
    EXPECT_FALSE(makeConstant("q")->checkClassAndInitFromData(v->dataRepresentation()));
    EXPECT_TRUE(capture.contains("Class mismatch Quelcom,(null) Name : q"));

    EXPECT_TRUE(v->checkClassAndInitFromData(dataWithHeader("CoreTestValue-2", 8.0f)));
    EXPECT_EQ(v->value, 8.0f);
    EXPECT_EQ(classVersionOf(*v), 2);

    // Truncated: the header is right, the value is missing.
    EXPECT_FALSE(v->checkClassAndInitFromData(dataWithHeader("CoreTestValue-3", std::nullopt)));
    EXPECT_EQ(v->value, 8.0f);
    // The refused header said 3 and the property still says 2, so a failed read must leave the
    // version alone as well as the value.
    EXPECT_EQ(classVersionOf(*v), 2);
    EXPECT_EQ(Quelcom::initFromData(dataWithHeader("CoreTestValue-3", std::nullopt)), nullptr);
}

TEST(DataRepresentation, VersionsResolveFromTheArchiveThenTheProperty) {
    auto v = make<TestValue>();
    TypedArchiver a;
    a.encodeObject(str("x").get());
    TypedUnarchiver none(a.data());
    // The archive's only object is this string, which carries no class version, so resolveVersion
    // has to turn to the property.
    none.decodeObject();
    LogCapture capture;
    // With no version in the archive or the property, the largest 32-bit int is compared instead.
    // It is above 3, so the conflict is logged and the class's own 3 is the answer.
    EXPECT_EQ(v->resolveVersion(none), 3);  // found nowhere: logged, ours used
    EXPECT_TRUE(capture.contains("Class version conflict may cause crash (CoreTestValue 2147483647 > 3)"));
    capture.clear();
    v->objDic()->setObject(Number::withInt(1), "Class Version");
    EXPECT_EQ(v->resolveVersion(none), 1);
    EXPECT_TRUE(capture.lines().empty());
    v->objDic()->setObject(Number::withInt(5), "Class Version");
    // A stored 5 is above the class's 3, so 3 is answered; the stored 1 before it was taken as it
    // is, without a log line.
    EXPECT_EQ(v->resolveVersion(none), 3);
    EXPECT_TRUE(capture.contains("(CoreTestValue 5 > 3)"));
}

TEST(DataRepresentation, ReadFromDataAnswersNodesOnly) {
    auto v = make<TestValue>();
    EXPECT_EQ(Quelcom::readFromData(v.get()).get(), v.get());
    EXPECT_EQ(Quelcom::readFromData(str("2.5").get()), nullptr);
    EXPECT_EQ(Quelcom::readFromData(nullptr), nullptr);
    EXPECT_EQ(Quelcom::readFromData(TestValue::staticClass(), v.get()).get(), v.get());
}

TEST(DataRepresentation, DamagedDataNeverCrashes) {
    auto v = make<TestValue>();
    v->value = 5.0f;
    const std::vector<uint8_t> data = v->dataRepresentation();
    LogCapture quiet;
    // The bound is inclusive: cut runs from empty data to the whole of it, and only the strict
    // prefixes must give null.
    for (size_t cut = 0; cut <= data.size(); ++cut) {
        std::vector<uint8_t> part(data.begin(), data.begin() + static_cast<ptrdiff_t>(cut));
        Ref<Quelcom> n = Quelcom::initFromData(part);
        if (cut < data.size()) {
            EXPECT_EQ(n, nullptr) << cut;
        }
        // A fresh target for each cut keeps one read from affecting the next. The result is
        // ignored, since the point is that the call returns.
        auto target = make<TestValue>();
        target->checkClassAndInitFromData(part);
    }
    // The fixed seed gives the same damage on each run, so a failure can be repeated.
    std::mt19937 random(99);
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> damaged = data;
        // One byte is overwritten, possibly with the value it already had or inside the float, so
        // a node may still come back. That is why null is not demanded below.
        damaged[random() % damaged.size()] = uint8_t(random());
        Ref<Quelcom> n = Quelcom::initFromData(damaged);
        if (n) {
            EXPECT_TRUE(n->isKindOf<Quelcom>());
        }
        make<TestValue>()->checkClassAndInitFromData(damaged);
    }
}
