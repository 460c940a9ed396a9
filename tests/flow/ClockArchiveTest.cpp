// Archives of timers and sequencers: the frames written, and what older versions read as.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ClockTestSupport.h"
#include "platform/Array.h"
#include "platform/TypedArchiver.h"

namespace clocktest {
namespace {

// The position in the list is the index under which a node is found after reading, so operands
// listed first come back at 0 and their user at 1.
Ref<Array> graph(std::initializer_list<Quelcom*> nodes) {
    std::vector<Ref<Object>> items;
    for (Quelcom* n : nodes) items.emplace_back(n);
    return make<Array>(std::move(items));
}

class ClockArchiveTest : public ::testing::Test {
protected:
    // Reading finds classes by name, so they have to be registered before the first archive is
    // read.
    static void SetUpTestSuite() { registerClockTestClasses(); }
};

// Writes what a sequencer of version 0 wrote: the operation frame alone.
class VersionZeroSequencer : public Sequencer {
public:
    // Leaves out what Sequencer writes after the operation frame.
    void encodeWithCoder(TypedArchiver& coder) const override { Operation::encodeWithCoder(coder); }
    // Recorded under the real class, so reading creates an ordinary Sequencer. The version
    // recorded with it is the present one, which is why the test sets it to 0 in the bytes.
    const Class& classForArchiver() const override { return Sequencer::staticClass(); }
};

TEST_F(ClockArchiveTest, ClassVersions) {
    // The tests below treat 1 as the present layout and 0 as the old one, and would lose their
    // meaning if these numbers moved.
    EXPECT_EQ(Timer::staticClass().version(), 1);
    EXPECT_EQ(Sequencer::staticClass().version(), 1);
    EXPECT_EQ(Class::named("Timer"), &Timer::staticClass());
    EXPECT_EQ(Class::named("Sequencer"), &Sequencer::staticClass());
}

TEST_F(ClockArchiveTest, ATimerKeepsItsOperandsAndAVersionZeroOneDeclaresTheKeysItLacks) {
    // Both rounds write the same kind of timer with the present code. In the second, just the
    // recorded version is changed, so a difference in the result comes from how the reader treats
    // that number.
    for (int version : {1, 0}) {
        SCOPED_TRACE(version);
        Ref<Quelcom> node = Operation::makeNode<Timer>();
        auto* timer = static_cast<Timer*>(node->operation());
        Ref<Parameter> interval = Parameter::withValue(0.25f);
        timer->connect(interval.get(), Timer::kIntervalKey);
        timer->removeOperandWithKey(Timer::kResetKey);  // as a timer of an older layout
        as<Parameter>(node.get())->setValue(7);

        // Operands are written where they are listed; the couples refer to them.
        std::vector<uint8_t> bytes = vxtest::archive(graph({interval.get(), node.get()}).get());
        // Changed in the finished bytes; the assertion makes sure that the entry for Timer was
        // found.
        if (version == 0) {
            ASSERT_TRUE(vxtest::setRecordedVersion(bytes, "Timer", 0));
        }
        Ref<Array> graphBack = vxtest::unarchive<Array>(bytes);
        ASSERT_TRUE(graphBack);
        // Index 1, because the interval was listed before the timer's node.
        Ref<Parameter> back(as<Parameter>(graphBack->objertAtIndex(1)));
        ASSERT_TRUE(back);
        auto* t = back->operationAs<Timer>();
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->representant(), back.get());
        EXPECT_EQ(back->value(), 7.0f);
        auto* i = as<Parameter>(static_cast<Object*>(t->directOperandForKey(Timer::kIntervalKey)));
        ASSERT_NE(i, nullptr);
        EXPECT_EQ(i->value(), 0.25f);
        // The key was removed before writing. A version 1 archive is taken at its word and stays
        // without it, while for version 0 the reader adds the missing key.
        EXPECT_EQ(t->coupleForKey(Timer::kResetKey) != nullptr, version == 0);
        EXPECT_NE(t->coupleForKey(Timer::kStartStopKey), nullptr);
        // Times start at 0 and the thread waits for a definition in a document.
        EXPECT_EQ(t->queryELAPSED(), 0.0);
        EXPECT_FALSE(t->hasThread());
        t->updateDefinition();
        EXPECT_EQ(t->status(), 0u);
        // The definition was updated outside a document, so there is still no thread.
        EXPECT_FALSE(t->hasThread());
        // Operations and nodes refer to each other, so the written node, the one read back and its
        // interval are detached by hand.
        vxtest::detachAll({back.get(), node.get(), as<Quelcom>(graphBack->objertAtIndex(0))});
    }
}

TEST_F(ClockArchiveTest, ASequencerKeepsItsOutputs) {
    Ref<ExplicitContainer> source = make<ExplicitContainer>();
    Ref<Quelcom> node = Operation::makeNode<Sequencer>();
    auto* seq = static_cast<Sequencer*>(node->operation());
    seq->connect(source.get(), Sequencer::kSourceKey);
    Ref<Array> graphBack = vxtest::roundTrip<Array>(graph({source.get(), node.get()}).get());
    ASSERT_TRUE(graphBack);
    Ref<Quelcom> back(as<Quelcom>(graphBack->objertAtIndex(1)));
    ASSERT_TRUE(back);
    auto* s = back->operationAs<Sequencer>();
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->initOutput(), nullptr);
    ASSERT_NE(s->postOutput(), nullptr);
    // The outputs must be new nodes made for the copy and not those of the sequencer that was
    // written.
    EXPECT_NE(s->initOutput(), seq->initOutput());
    EXPECT_EQ(s->initOutput()->nameText(), "Init");
    EXPECT_EQ(s->postOutput()->nameText(), "Post");
    // The outputs point back to the node that was read, so the links were rebuilt within the copy.
    EXPECT_EQ(s->initOutput()->specialLink(), back.get());
    EXPECT_EQ(s->postOutput()->specialLink(), back.get());
    EXPECT_NE(as<ExplicitContainer>(static_cast<Object*>(s->directOperandForKey(Sequencer::kSourceKey))), nullptr);
    EXPECT_EQ(s->currentIndex(), 0u);
    vxtest::detachAll({back.get(), node.get(), as<Quelcom>(graphBack->objertAtIndex(0))});
}

TEST_F(ClockArchiveTest, AVersionZeroSequencerMakesNewOutputs) {
    Ref<VersionZeroSequencer> old = make<VersionZeroSequencer>();
    // Called without a node, this returns a new one; the next line gives that node its operation,
    // which closes the link in the other direction.
    Ref<Quelcom> node = old->initWithRepresentant(nullptr);
    node->setOperation(old.get());
    std::vector<uint8_t> bytes = vxtest::archive(node.get());
    ASSERT_TRUE(vxtest::setRecordedVersion(bytes, "Sequencer", 0));
    Ref<Quelcom> back = vxtest::unarchive<Quelcom>(bytes);
    ASSERT_TRUE(back);
    auto* s = back->operationAs<Sequencer>();
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->initOutput(), nullptr);
    ASSERT_NE(s->postOutput(), nullptr);
    EXPECT_EQ(s->initOutput()->nameText(), "Init");
    EXPECT_EQ(s->postOutput()->specialLink(), back.get());
    // The exact count also rules out that Init and Post were made twice.
    EXPECT_EQ(s->outputs().size(), 3u);
    vxtest::detachAll({back.get(), node.get()});
}

}  // namespace
}  // namespace clocktest
