// Single-node data: headers, the classes it may make, class versions and damaged data.
#include <gtest/gtest.h>

#include <optional>
#include <random>

#include "core/CoreStandIns.h"
#include "core/SingleNodeData.h"
#include "files/EngineRegistration.h"
#include "flow/Timer.h"
#include "values/Data.h"
#include "values/Parameter.h"
#include "values/ValuesRegistration.h"
#include "values/Vector.h"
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
    registerValueClasses();
    Ref<Vector> v = Vector::with(1.5f, -2.0f, 42.5f);
    EXPECT_EQ(v->versionedClass(), "Vector-1");
    EXPECT_EQ(makeConstant("q")->versionedClass(), "Quelcom-2");
    Ref<Quelcom> back = Quelcom::initFromData(v->dataRepresentation());
    auto* bv = as<Vector>(back.get());
    ASSERT_NE(bv, nullptr);
    EXPECT_EQ(bv->zCoord(), 42.5f);
    EXPECT_EQ(classVersionOf(*bv), 1);
    EXPECT_EQ(bv->operation(), nullptr);

    Ref<Quelcom> older = Quelcom::initFromData(dataWithHeader("Parameter-1", 2.0f));
    ASSERT_NE(older, nullptr);
    EXPECT_EQ(classVersionOf(*older), 1);
    Ref<Quelcom> bare = Quelcom::initFromData(dataWithHeader("Parameter", 2.0f));
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(as<Parameter>(bare.get())->value(), 2.0f);
    EXPECT_EQ(classVersionOf(*bare), -1);  // no version, no property
    Ref<Quelcom> base = Quelcom::initFromData(makeConstant("q")->dataRepresentation());
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(&base->isa(), &Quelcom::staticClass());
}

// Outside data names the class to make: only the value classes of the allow-list are made, never
// another node class (a scope, a placeholder, a subclass of a value class), an operation or a
// platform object.
TEST(DataRepresentation, OnlyTheValueClassesOfTheAllowListAreMade) {
    registerEngineClasses();
    for (std::string_view name : singleNodeData::nodeClassNames()) {
        const Class* c = Class::named(name);
        if (!c) continue;  // a layer not linked here
        EXPECT_TRUE(singleNodeData::mayMake(*c)) << name;
    }
    LogCapture capture;
    for (const char* header : {"CoreTestValue-3", "Bulle-0", "RootBulle-0", "ExplicitContainer-0", "UnknownQuelcom-0",
                               "Vignette-0", "Timer-1", "Couple-0", "NSString-1", "Operation-2", "CoreTestProbe-0",
                               "VXResourceInfo-0", "NoSuchClass-1", "", "-3", "VignetteProtocol-0"}) {
        EXPECT_EQ(Quelcom::initFromData(dataWithHeader(header, 1.0f)), nullptr) << header;
    }
    EXPECT_TRUE(capture.contains("Single-node data names the class Bulle, which is not made from data"));
    // A first object that is not a string, and data that is no archive at all.
    EXPECT_EQ(Quelcom::initFromData(TypedArchiver::archivedDataWithRootObject(make<TestValue>().get())), nullptr);
    const std::vector<uint8_t> junk{1, 2, 3, 4, 5};
    EXPECT_EQ(Quelcom::initFromData(junk), nullptr);
    EXPECT_EQ(Quelcom::initFromData({}), nullptr);
}

// Inside the data only plain values are read: a dictionary of the older form that holds a node
// frame with its operation (here a timer, which would start a thread) is refused whole.
TEST(DataRepresentation, NodeFramesInsideTheDataAreRefused) {
    registerEngineClasses();
    const size_t timersBefore = Timer::liveThreadCount();
    Ref<Quelcom> ticking = Operation::makeNode<Timer>();
    auto dictionary = make<MutableDictionary>();
    dictionary->setObject(make<MutableArray>(std::vector<Ref<Object>>{str("tick")}), "Keys");
    dictionary->setObject(make<MutableArray>(std::vector<Ref<Object>>{ticking}), "Values");
    TypedArchiver a;
    a.encodeObject(str("Data-1").get());
    a.encodeRootObject(dictionary.get());
    LogCapture quiet;
    EXPECT_EQ(Quelcom::initFromData(a.data()), nullptr);
    EXPECT_EQ(Timer::liveThreadCount(), timersBefore);

    // The same form with plain values is read.
    dictionary->setObject(make<MutableArray>(std::vector<Ref<Object>>{str("5")}), "Values");
    TypedArchiver plain;
    plain.encodeObject(str("Data-1").get());
    plain.encodeRootObject(dictionary.get());
    Ref<Quelcom> read = Quelcom::initFromData(plain.data());
    ASSERT_NE(as<Data>(read.get()), nullptr);
    EXPECT_EQ(as<Data>(read.get())->count(), 1u);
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
    registerValueClasses();
    const std::vector<uint8_t> data = Vector::with(5.0f, 6.0f, 7.0f)->dataRepresentation();
    LogCapture quiet;
    for (size_t cut = 0; cut <= data.size(); ++cut) {
        std::vector<uint8_t> part(data.begin(), data.begin() + static_cast<ptrdiff_t>(cut));
        Ref<Quelcom> n = Quelcom::initFromData(part);
        if (cut < data.size()) {
            EXPECT_EQ(n, nullptr) << cut;
        }
        auto target = make<TestValue>();
        target->checkClassAndInitFromData(part);
    }
    std::mt19937 random(99);
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> damaged = data;
        damaged[random() % damaged.size()] = uint8_t(random());
        Ref<Quelcom> n = Quelcom::initFromData(damaged);
        if (n) {
            EXPECT_TRUE(n->isKindOf<Quelcom>());
        }
        make<TestValue>()->checkClassAndInitFromData(damaged);
    }
}
