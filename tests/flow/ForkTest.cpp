#include <gtest/gtest.h>

#include "flow/Fork.h"
#include "flow/ForkNoLoop.h"
#include "flow/FlowTestSupport.h"
#include "platform/Class.h"
#include "values/Linear.h"
#include "values/Parameter.h"
#include "values/Vector.h"

namespace vx {
namespace {

class ForkTest : public vxtest::FlowTest {};

// A fork node with its operands, detached when the test ends.
template <class Op>
struct ForkNode {
    Ref<Quelcom> node = Operation::makeNode<Op>();
    ForkNode() = default;
    ForkNode(const ForkNode&) = delete;
    ~ForkNode() { node->detachQuelcom(); }
    Op& op() const { return *static_cast<Op*>(node->operation()); }
    void connect(const char* key, Quelcom* operand) { op().connect(operand, key); }
    uint32_t run() {
        op().updateDefinition();
        return op().performOperation();
    }
    Parameter* held() const { return as<Parameter>(static_cast<Object*>(node->indirection())); }
};

// A node computed by an operation that has not run yet: not usable downstream.
Ref<Parameter> unusableNode() { return static_cast<Parameter*>(Operation::makeNode<Linear>().get()); }

TEST_F(ForkTest, TakesACopyAndHoldsItWhileTriggerIsZero) {
    ForkNode<Fork> f;
    EXPECT_TRUE(f.node->alwaysUpdate());
    EXPECT_FALSE(f.node->isKindOf<Parameter>());  // a plain node standing for its copy
    Ref<Parameter> feed = Parameter::withValue(5);
    feed->setDateOfBirth(1000.0);
    Ref<Parameter> trigger = Parameter::withValue(0);
    f.connect("Alimentation", feed);
    f.connect("Trigger", trigger);

    // Before its first value, a fork takes one even with the trigger at 0.
    EXPECT_EQ(f.run(), 2u);
    EXPECT_EQ(f.op().status(), 0u);
    ASSERT_NE(f.held(), nullptr);
    EXPECT_NE(f.held(), feed.get());
    EXPECT_EQ(f.held()->value(), 5.0f);
    EXPECT_EQ(f.held()->dateOfBirth(), 1001.0);
    EXPECT_EQ(f.held()->operation(), nullptr);
    EXPECT_EQ(f.node->resolveIndirection(), f.held());

    feed->setValue(6);
    feed->setDateOfBirth(2000.0);
    EXPECT_EQ(f.run(), 0u);
    EXPECT_EQ(f.held()->value(), 5.0f);

    trigger->setValue(1);
    EXPECT_EQ(f.run(), 2u);
    EXPECT_EQ(f.held()->value(), 6.0f);
}

TEST_F(ForkTest, StampComparisonAgainstTheSource) {
    ForkNode<Fork> f;
    Ref<Parameter> feed = Parameter::withValue(5);
    f.connect("Alimentation", feed);
    ASSERT_EQ(f.run(), 2u);
    Parameter* first = f.held();
    // A copy is born one after its source, so an unchanged source is copied again.
    EXPECT_EQ(f.run(), 2u);
    EXPECT_NE(f.held(), first);
    // A held value with the source's own stamp counts as taken.
    f.held()->setDateOfBirth(feed->dateOfBirth());
    Parameter* same = f.held();
    EXPECT_EQ(f.run(), 0u);
    EXPECT_EQ(f.held(), same);
}

TEST_F(ForkTest, SourceChoice) {
    Ref<Parameter> feed = Parameter::withValue(5);
    Ref<Parameter> origin = Parameter::withValue(1);
    {
        // A negative trigger resets from the origin although the feed is usable.
        ForkNode<Fork> f;
        Ref<Parameter> reset = Parameter::withValue(-1);
        f.connect("Alimentation", feed);
        f.connect("Origin", origin);
        f.connect("Trigger", reset);
        EXPECT_EQ(f.run(), 2u);
        EXPECT_EQ(f.held()->value(), 1.0f);
    }
    {
        // No feed: the origin.
        ForkNode<Fork> f;
        f.connect("Origin", origin);
        EXPECT_EQ(f.run(), 2u);
        EXPECT_EQ(f.held()->value(), 1.0f);
    }
    {
        // An unusable feed: the origin.
        ForkNode<Fork> f;
        Ref<Parameter> notYet = unusableNode();
        ASSERT_TRUE(notYet->isNotUsable());
        f.connect("Alimentation", notYet);
        f.connect("Origin", origin);
        EXPECT_EQ(f.run(), 2u);
        EXPECT_EQ(f.held()->value(), 1.0f);
        notYet->detachQuelcom();
    }
    {
        // A trigger that is not a number is ignored, and never makes the fork irregular.
        ForkNode<Fork> f;
        Ref<Vector> v = Vector::with(0, 0, 0);
        f.connect("Alimentation", feed);
        f.connect("Trigger", v);
        EXPECT_EQ(f.run(), 2u);
        EXPECT_EQ(f.op().status(), 0u);
        EXPECT_EQ(f.held()->value(), 5.0f);
    }
    {
        // Nothing to copy: nothing happens while nothing is held; a held value is let go.
        ForkNode<Fork> f;
        EXPECT_EQ(f.run(), 0u);
        EXPECT_EQ(f.node->indirection(), nullptr);
        f.connect("Origin", origin);
        EXPECT_EQ(f.run(), 2u);
        f.op().connect(nullptr, "Origin");
        EXPECT_EQ(f.run(), 2u);
        EXPECT_EQ(f.node->indirection(), nullptr);
    }
}

TEST_F(ForkTest, TheCopyLivesInTheForksScope) {
    ForkNode<Fork> f;
    Ref<Quelcom> scope = make<Quelcom>();
    f.node->setBubble(scope);
    Ref<Parameter> feed = Parameter::withValue(5);
    f.connect("Alimentation", feed);
    ASSERT_EQ(f.run(), 2u);
    EXPECT_EQ(f.held()->bubble(), scope.get());
}

TEST_F(ForkTest, ForkNoLoopNeedsAFeedAndANumericTrigger) {
    {
        ForkNode<ForkNoLoop> f;
        EXPECT_TRUE(f.node->alwaysUpdate());
        Ref<Parameter> origin = Parameter::withValue(1);
        f.connect("Origin", origin);
        EXPECT_EQ(f.run(), 1u);
        EXPECT_EQ(f.op().status(), 1u);
        Ref<Vector> v = Vector::with(0, 0, 0);
        f.connect("Trigger", v);
        f.run();
        EXPECT_EQ(f.op().status(), 1u + 1024u);
    }
    {
        ForkNode<ForkNoLoop> f;
        Ref<Parameter> feed = Parameter::withValue(5);
        Ref<Parameter> trigger = Parameter::withValue(0);
        f.connect("Alimentation", feed);
        f.connect("Trigger", trigger);
        EXPECT_EQ(f.run(), 2u);
        EXPECT_EQ(f.held()->value(), 5.0f);
        EXPECT_EQ(f.run(), 0u);  // held
        trigger->setValue(1);
        f.held()->setDateOfBirth(feed->dateOfBirth());
        EXPECT_EQ(f.run(), 0u);  // the source's stamp
        feed->setDateOfBirth(feed->dateOfBirth() + 1000);
        EXPECT_EQ(f.run(), 2u);
    }
    {
        // Without any source it answers a change each time (it has no "nothing held" test).
        ForkNoLoop::staticClass();
        ForkNode<ForkNoLoop> f;
        Ref<Parameter> notYet = unusableNode();
        f.connect("Alimentation", notYet);
        EXPECT_EQ(f.run(), 2u);
        EXPECT_EQ(f.run(), 2u);
        EXPECT_EQ(f.node->indirection(), nullptr);
        notYet->detachQuelcom();
    }
}

// The feed's operation asks the fork for its value while the feed is being computed, as a loop
// through the fork does (the fork's operands first, as an evaluation reads them).
class AskFork : public Operation {
    VX_OBJECT(AskFork)
public:
    Fork* fork = nullptr;
    uint32_t answer = 0;
    std::vector<Quelcom*> operandsSeen;
    uint32_t performOperation() override {
        operandsSeen = fork->operands();
        answer = fork->performOperation();
        return result::kChanged;
    }
    const Class& expectedResult() const override { return Parameter::staticClass(); }
};
VX_DEFINE_CLASS_NAMED(AskFork, "AskForkForTests", Operation, 0)

TEST_F(ForkTest, AskedFromInsideItsLoopTheForkKeepsItsValue) {
    AskFork::staticClass();
    ForkNode<Fork> f;
    Ref<Quelcom> feed = Operation::makeNode<AskFork>();
    auto& ask = static_cast<AskFork&>(*feed->operation());
    ask.fork = &f.op();
    Ref<Parameter> origin = Parameter::withValue(1);
    Ref<Parameter> trigger = Parameter::withValue(1);
    f.connect("Alimentation", feed);
    f.connect("Origin", origin);
    f.connect("Trigger", trigger);

    // The feed has not run yet: the fork starts from the origin.
    ASSERT_EQ(f.run(), 2u);
    Parameter* held = f.held();
    EXPECT_EQ(held->value(), 1.0f);
    EXPECT_EQ(f.op().operands().size(), 3u);

    // The loop asks: the held value is new to it. The feed leaves the operands, and the held
    // value, newer than the one released, forces the fork's next computation.
    uint32_t pass = 1;
    feed->markAsUpdate(pass);
    feed->autoUpdate(pass);
    EXPECT_EQ(ask.answer, 6u);
    EXPECT_EQ(f.held(), held);
    EXPECT_EQ(f.op().releasedDoB(), held->dateOfBirth());
    EXPECT_EQ(ask.operandsSeen, (std::vector<Quelcom*>{origin.get(), trigger.get()}));
    EXPECT_TRUE(f.node->forcedUpdate());

    // The fork's own computation: the released stamp becomes the last one; the feed's stamp is
    // already held, so nothing is copied.
    feed->setDateOfBirth(held->dateOfBirth());
    f.node->markAsUpdate(++pass);
    f.node->autoUpdate(pass);
    EXPECT_EQ(f.op().lastReleasedDoB(), held->dateOfBirth());
    EXPECT_EQ(f.held(), held);
    EXPECT_FALSE(f.node->forcedUpdate());

    // The loop asks again: a value it has seen.
    feed->markAsUpdate(++pass);
    feed->autoUpdate(pass);
    EXPECT_EQ(ask.answer, 4u);
    EXPECT_EQ(f.held(), held);
    EXPECT_FALSE(f.node->forcedUpdate());
    feed->detachQuelcom();
}

}  // namespace
}  // namespace vx
