/*
 * Runs two operations that forward a node instead of computing a value: the result is read from
 * the node's indirection(). Choose forwards one of two operands depending on a number, Propagate
 * forwards its feed when the trigger's date of birth moves. The tests connect operands, call run()
 * and compare its code: 2 when the result changed, 0 when nothing did, 1 when the operation could
 * not work. The operation remembers the last stamp in currentDoB(), so the order of the runs
 * within a test matters.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "flow/Choose.h"
#include "flow/FlowTestSupport.h"
#include "flow/Propagate.h"
#include "values/Parameter.h"
#include "values/Vector.h"

namespace vx {
namespace {

class ChooseTest : public vxtest::FlowTest {};
class PropagateTest : public vxtest::FlowTest {};

template <class Op>
struct Gate {
    // The gate keeps the node alive and reaches the operation through it. The destructor detaches
    // the node, so a copy would detach the same one twice; copying is therefore deleted.
    Ref<Quelcom> node = Operation::makeNode<Op>();
    Gate() = default;
    Gate(const Gate&) = delete;
    ~Gate() { node->detachQuelcom(); }
    Op& op() const { return *static_cast<Op*>(node->operation()); }
    void connect(const char* key, Quelcom* operand) { op().connect(operand, key); }
    uint32_t run() {
        // The definition is brought up to date first, because operands may have been connected or
        // removed since the last run.
        op().updateDefinition();
        return op().performOperation();
    }
};

TEST_F(ChooseTest, PicksOneFromHalfUp) {
    Ref<Parameter> one = Parameter::withValue(1);
    Ref<Parameter> zero = Parameter::withValue(0);
    struct Case {
        std::optional<float> pick;
        bool chooseOne;
    };
    // 0.5 is the first value that picks One, and 0.49 still picks Zero. Without a pick the choice
    // is Zero, whereas NaN, which fails every ordered comparison, must give One.
    const Case cases[] = {{0.5f, true}, {0.49f, false}, {7, true}, {-1, false}, {{}, false}, {NAN, true}};
    for (const Case& c : cases) {
        Gate<Choose> g;
        g.connect("One", one);
        g.connect("Zero", zero);
        Ref<Parameter> pick = c.pick ? Parameter::withValue(*c.pick) : nullptr;
        if (pick) g.connect("Pick", pick);
        EXPECT_EQ(g.run(), 2u);
        // The chosen node itself, not a copy.
        EXPECT_EQ(g.node->indirection(), c.chooseOne ? one.get() : zero.get()) << (c.pick ? *c.pick : -99);
        EXPECT_EQ(g.op().currentDoB(), g.node->indirection()->dateOfBirth());
    }
}

TEST_F(ChooseTest, ReportsAChangeOnlyForANewChoiceOrStamp) {
    Ref<Parameter> one = Parameter::withValue(1);
    Ref<Parameter> zero = Parameter::withValue(0);
    Ref<Parameter> pick = Parameter::withValue(1);
    Gate<Choose> g;
    g.connect("One", one);
    g.connect("Zero", zero);
    g.connect("Pick", pick);
    EXPECT_EQ(g.run(), 2u);
    EXPECT_EQ(g.run(), 0u);
    // Moves the stamp and leaves the value alone, so a comparison of values would miss this
    // change.
    one->setDateOfBirth(one->dateOfBirth() + 1000);
    EXPECT_EQ(g.run(), 2u);
    pick->setValue(0);
    EXPECT_EQ(g.run(), 2u);
    EXPECT_EQ(g.node->indirection(), zero.get());

    // The chosen key without a node: a choose that points somewhere lets go; then nothing.
    g.op().connect(nullptr, "Zero");
    EXPECT_EQ(g.run(), 2u);
    EXPECT_EQ(g.node->indirection(), nullptr);
    EXPECT_EQ(g.op().currentDoB(), 0.0);
    EXPECT_EQ(g.run(), 0u);
}

TEST_F(ChooseTest, APickThatIsNotANumberMakesItIrregular) {
    Ref<Parameter> one = Parameter::withValue(1);
    Ref<Vector> v = Vector::with(0, 0, 0);
    Gate<Choose> g;
    g.connect("One", one);
    g.connect("Pick", v);
    EXPECT_EQ(g.run(), 1u);
    // The status differs from that of a missing operand, which is 1 in the Propagate test below.
    EXPECT_EQ(g.op().status(), 1024u);
    EXPECT_FALSE(g.op().defined());
    EXPECT_EQ(g.node->indirection(), nullptr);
}

TEST_F(PropagateTest, FollowsTheTriggersStampOnly) {
    Ref<Parameter> feed = Parameter::withValue(5);
    Ref<Parameter> trigger = Parameter::withValue(0);
    Gate<Propagate> g;
    g.connect("Alimentation", feed);
    g.connect("Trigger", trigger);
    EXPECT_EQ(g.run(), 2u);
    EXPECT_EQ(g.node->indirection(), feed.get());
    EXPECT_EQ(g.op().currentDoB(), trigger->dateOfBirth());

    // Whatever the feed does, nothing until the trigger's stamp moves.
    feed->setValue(6);
    // The feed gets a new value and a later stamp, and still the run returns 0.
    feed->setDateOfBirth(feed->dateOfBirth() + 1000);
    EXPECT_EQ(g.run(), 0u);
    trigger->setDateOfBirth(trigger->dateOfBirth() + 1000);
    EXPECT_EQ(g.run(), 2u);
    EXPECT_EQ(g.run(), 0u);
}

TEST_F(PropagateTest, NeedsBothOperandsAndTracesOnRequest) {
    Ref<Parameter> feed = Parameter::withValue(5);
    Gate<Propagate> g;
    g.connect("Alimentation", feed);
    EXPECT_EQ(g.run(), 1u);
    EXPECT_EQ(g.op().status(), 1u);

    Ref<Parameter> trigger = Parameter::withValue(0);
    // A fixed stamp makes the printed line predictable. The current stamp in it is 0 because the
    // run before failed for lack of a trigger.
    trigger->setDateOfBirth(1234.5);
    g.connect("Trigger", trigger);
    g.op().setDebugState(2);
    testing::internal::CaptureStdout();
    EXPECT_EQ(g.run(), 2u);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Date of birth 1234.500000, current 0.000000\n");
}

}  // namespace
}  // namespace vx
