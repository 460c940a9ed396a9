// Timers on their own threads in real documents: ticks reach the users through the update engine,
// the document clock starts, stops and resets them, "Start/Stop" and "Reset" drive them, and the
// thread always ends when the timer dies or its document closes. Every wait is on a condition
// (a probe's computations, the timer's firings, the end of a pass).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ClockTestSupport.h"
#include "core/NamedQuery.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"

namespace clocktest {
namespace {

// A timer node of a document with its operands and a probe built on its count.
struct TimerRig {
    Ref<Quelcom> node;
    Timer* timer = nullptr;
    Parameter* count = nullptr;
    Parameter* interval = nullptr;
    Parameter* startStop = nullptr;  // none: the timer follows the document clock alone
    Parameter* reset = nullptr;
    Probe* probe = nullptr;
};

class TimerThreadTest : public ClockDocumentTest {
protected:
    TimerRig makeTimer(VXDocument& d, float interval, bool withStartStop, float startStop = 1.0f) {
        TimerRig rig;
        rig.node = Operation::makeNode<Timer>();
        rig.node->setName("Clock");
        rig.node->setDocument(&d);
        rig.timer = static_cast<Timer*>(rig.node->operation());
        rig.count = as<Parameter>(rig.node.get());
        rig.interval = number(d, interval, "Interval");
        rig.timer->connect(rig.interval, Timer::kIntervalKey);
        if (withStartStop) {
            rig.startStop = number(d, startStop, "Start/Stop");
            rig.timer->connect(rig.startStop, Timer::kStartStopKey);
        }
        rig.reset = number(d, 0.0f, "Reset");
        rig.timer->connect(rig.reset, Timer::kResetKey);
        rig.probe = probe(d, rig.node.get());
        return rig;
    }
    TimerRig makeTimer(float interval, bool withStartStop, float startStop = 1.0f) {
        return makeTimer(*doc, interval, withStartStop, startStop);
    }
    // The first pass, as a load makes it: the timer is defined and its thread starts.
    void define(VXDocument& d, const TimerRig& rig) { runPass(d, {rig.node.get()}, true); }
    void define(const TimerRig& rig) { define(*doc, rig); }

    // Waits until nothing of the timer is under way: its thread has served what it had and the
    // pass of its last tick has ended.
    void settle(const TimerRig& rig) {
        ASSERT_TRUE(rig.timer->syncWithTimerThread(kPatience));
        ASSERT_TRUE(doc->engine().waitUntilIdle(kPatience));
    }
};

// Each value is the one before plus 1, except exactly `resets` drops to 0.
void expectCountsWithResets(const std::vector<float>& seen, int resets) {
    int drops = 0;
    for (size_t i = 1; i < seen.size(); ++i) {
        if (seen[i] == 0.0f) {
            ++drops;
            continue;
        }
        EXPECT_EQ(seen[i], seen[i - 1] + 1.0f) << "at " << i;
    }
    EXPECT_EQ(drops, resets);
}

TEST_F(TimerThreadTest, TicksAdvanceTheCountAsTheClockImpliesAndReachTheUsersThroughPasses) {
    TimerRig rig = makeTimer(0.02f, false);
    define(rig);
    EXPECT_TRUE(rig.timer->hasThread());
    EXPECT_TRUE(rig.timer->canRun());
    EXPECT_FALSE(rig.timer->isRunning());  // without "Start/Stop" it waits for "StartClocks"
    ASSERT_EQ(rig.probe->seen(), std::vector<float>{0.0f});

    // Another document's clock is not ours.
    {
        Ref<VXDocument> other = make<VXDocument>();
        other->startTime();
        EXPECT_FALSE(rig.timer->isRunning());
        other->close();
    }

    int views = 0;
    ObserverToken viewsToken =
        NotificationCenter::defaultCenter().observe("UpdateViews", doc.get(), [&](const Notification&) { ++views; });
    const TimePoint t0 = SteadyClock::now();
    doc->startTime();
    EXPECT_TRUE(rig.timer->isRunning());
    ASSERT_TRUE(rig.probe->waitForCount(1 + 5));
    doc->stopTime();
    const TimePoint t1 = SteadyClock::now();
    EXPECT_FALSE(rig.timer->isRunning());
    settle(rig);

    // One pass per tick, each seeing its own count.
    const std::vector<float> seen = rig.probe->seen();
    const float k = rig.count->value();
    ASSERT_GE(k, 5.0f);
    ASSERT_EQ(seen.size(), size_t(k) + 1);
    expectCountsWithResets(seen, 0);
    EXPECT_EQ(seen.back(), k);
    EXPECT_EQ(rig.timer->firings(), uint64_t(k));

    // The count, the clock and the time the test saw agree.
    const double interval = double(0.02f);
    EXPECT_NEAR(rig.timer->accumulated(), k * interval, 1e-9);
    const double elapsed = rig.timer->queryELAPSED();
    EXPECT_GE(elapsed, rig.timer->accumulated());
    EXPECT_LE(elapsed, rig.timer->accumulated() + interval + 1e-9);
    const QueryMethod* query = findQuery(*rig.timer, "queryELAPSED:");  // as the Query operation asks
    ASSERT_NE(query, nullptr);
    EXPECT_EQ((*query)(*rig.timer), float(elapsed));
    EXPECT_LE(k, std::floor(secondsOf(t1 - t0) / interval) + 1);  // never faster than its period

    // The views were asked to redraw.
    EXPECT_TRUE(mainLoop.runUntil([&] { return views > 0; }, kPatience));

    // Started again it goes on from the count it had.
    doc->startTime();
    ASSERT_TRUE(rig.probe->waitForValue(k + 2));
    doc->stopTime();
    settle(rig);
    expectCountsWithResets(rig.probe->seen(), 0);
    EXPECT_NEAR(rig.timer->accumulated(), rig.count->value() * interval, 1e-9);
}

// A run up to a document time: the periods that end by the held time tick, the one that ends
// exactly at it included, and the next waits however long the clock runs on; raised, it goes on.
TEST_F(TimerThreadTest, TicksAfterAHeldDocumentTimeWaitUntilItIsRaised) {
    TimerRig rig = makeTimer(0.02f, false);
    define(rig);
    const double start = doc->stopSequenceTime();  // the clock starts from it
    rig.timer->holdTicksAfter(start + 0.1);
    doc->startTime();
    ASSERT_TRUE(mainLoop.runUntil(
        [&] { return doc->sequenceTime() >= start + 0.16 && !rig.timer->hasTickDueBy(start + 0.1); }, kPatience));
    settle(rig);
    EXPECT_EQ(rig.count->value(), 5.0f);
    EXPECT_EQ(rig.timer->firings(), 5u);
    EXPECT_TRUE(rig.timer->hasTickDueBy(start + 0.12));  // the sixth period has ended and waits

    rig.timer->holdTicksAfter(start + 0.2);
    ASSERT_TRUE(mainLoop.runUntil([&] { return !rig.timer->hasTickDueBy(start + 0.2); }, kPatience));
    settle(rig);
    EXPECT_EQ(rig.count->value(), 10.0f);
    EXPECT_EQ(rig.probe->seen(), (std::vector<float>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    doc->stopTime();
}

TEST_F(TimerThreadTest, AResetRestartsTheCountAndTheTimerKeepsRunning) {
    enum class Way { ResetClocks, ResetClocksUnderUpdateLock, ResetOperand };
    for (Way way : {Way::ResetClocks, Way::ResetClocksUnderUpdateLock, Way::ResetOperand}) {
        SCOPED_TRACE(int(way));
        TimerRig rig = makeTimer(0.01f, true);
        define(rig);
        doc->startTime();
        ASSERT_TRUE(rig.timer->isRunning());
        ASSERT_TRUE(rig.probe->waitForValue(3));

        const size_t before = rig.probe->count();
        switch (way) {
            case Way::ResetClocks:
                doc->resetTime();
                break;
            case Way::ResetClocksUnderUpdateLock:
                // The handler never waits for updateLock: a poster holding it is not blocked.
                ASSERT_TRUE(doc->engine().acquireUpdateLock(kPatience));
                doc->resetTime();
                doc->updateLock().release();
                break;
            case Way::ResetOperand:
                rig.reset->setValue(1);
                runPass(rig.reset->builtOnMe(), false);
                rig.reset->setValue(0);
                break;
        }
        ASSERT_TRUE(rig.probe->waitForValue(0, before));
        ASSERT_TRUE(rig.probe->waitForValue(2, before));
        EXPECT_TRUE(rig.timer->isRunning());
        doc->stopTime();
        settle(rig);
        expectCountsWithResets(rig.probe->seen(), 1);
        // The periods counted since the reset are those of the count.
        EXPECT_NEAR(rig.timer->accumulated(), rig.count->value() * double(0.01f), 1e-9);
        rig.node->deleteQuelcom();
    }
}

TEST_F(TimerThreadTest, StartStopZeroStopsTheTimerAndStartClocksLeavesItStopped) {
    TimerRig a = makeTimer(0.01f, true, 1.0f);
    TimerRig b = makeTimer(0.01f, false);
    runPass({a.node.get(), b.node.get()}, true);
    doc->startTime();
    ASSERT_TRUE(a.timer->waitForFirings(2, kPatience));

    a.startStop->setValue(0);
    runPass(a.startStop->builtOnMe(), false);
    EXPECT_FALSE(a.timer->isRunning());
    EXPECT_FALSE(a.timer->canRun());
    settle(a);
    const float stoppedAt = a.count->value();
    const uint64_t firings = a.timer->firings();
    const double elapsed = a.timer->queryELAPSED();

    doc->startTime();
    EXPECT_FALSE(a.timer->isRunning());
    // While the other timer ends three periods of the same length, the stopped one ends none.
    ASSERT_TRUE(b.timer->waitForFirings(b.timer->firings() + 3, kPatience));
    EXPECT_EQ(a.timer->firings(), firings);
    EXPECT_EQ(a.count->value(), stoppedAt);
    EXPECT_EQ(a.timer->queryELAPSED(), elapsed);

    // "Start/Stop" above 0 starts it again while the clock runs.
    a.startStop->setValue(1);
    runPass(a.startStop->builtOnMe(), false);
    EXPECT_TRUE(a.timer->isRunning());
    ASSERT_TRUE(a.probe->waitForValue(stoppedAt + 1));
    doc->stopTime();
}

TEST_F(TimerThreadTest, AStartMadeWhileTheThreadIsBeingMadeIsNotLost) {
    // The clock runs before the timer is defined: the first pass makes the thread and starts the
    // timer in the same evaluation.
    doc->startTime();
    TimerRig rig = makeTimer(0.01f, true, 1.0f);
    define(rig);
    EXPECT_TRUE(rig.timer->isRunning());
    ASSERT_TRUE(rig.probe->waitForValue(2));
    doc->stopTime();
}

TEST_F(TimerThreadTest, AnIntervalThatIsNotAPositiveNumberNeverRuns) {
    for (float interval : {0.0f, -1.0f, std::nanf("")}) {
        SCOPED_TRACE(interval);
        LogCapture logs;
        TimerRig rig = makeTimer(interval, true, 1.0f);
        define(rig);
        doc->startTime();
        EXPECT_FALSE(rig.timer->isRunning());
        EXPECT_TRUE(logs.contains("the timer does not start"));
        doc->stopTime();
        rig.node->deleteQuelcom();
    }

    // A running timer offered an unusable interval keeps its period; a usable one is taken.
    TimerRig rig = makeTimer(0.01f, true, 1.0f);
    define(rig);
    doc->startTime();
    ASSERT_TRUE(rig.timer->waitForFirings(1, kPatience));
    {
        LogCapture logs;
        rig.interval->setValue(0);
        runPass(rig.interval->builtOnMe(), false);
        EXPECT_TRUE(logs.contains("the timer keeps its period"));
    }
    EXPECT_TRUE(rig.timer->isRunning());
    EXPECT_EQ(rig.timer->timeInterval(), double(0.01f));
    rig.interval->setValue(0.02f);
    runPass(rig.interval->builtOnMe(), false);
    EXPECT_EQ(rig.timer->timeInterval(), double(0.02f));
    ASSERT_TRUE(rig.timer->waitForFirings(rig.timer->firings() + 2, kPatience));
    doc->stopTime();
}

TEST_F(TimerThreadTest, ATimerThatDiesEndsItsThreadWhateverItsState) {
    enum class State { Idle, Running, Stopped, TickWaitingForTheLock };
    for (State state : {State::Idle, State::Running, State::Stopped, State::TickWaitingForTheLock}) {
        SCOPED_TRACE(int(state));
        const size_t base = Timer::liveThreadCount();
        TimerRig rig = makeTimer(0.01f, state != State::Idle);
        define(rig);
        ASSERT_EQ(Timer::liveThreadCount(), base + 1);
        if (state != State::Idle) {
            doc->startTime();
            ASSERT_TRUE(rig.timer->waitForFirings(1, kPatience));
        }
        if (state == State::Stopped) doc->stopTime();

        // Deleted under updateLock, as closing does; a tick may be waiting for that lock.
        {
            ASSERT_TRUE(doc->engine().acquireUpdateLock(kPatience));
            struct Release {
                VXDocument& d;
                ~Release() { d.updateLock().release(); }
            } release{*doc};
            if (state == State::TickWaitingForTheLock) {
                // Ticks are counted under the lock we hold: a period beyond them waits for it.
                ASSERT_TRUE(rig.timer->waitForFirings(rig.timer->ticks() + 1, kPatience));
            }
            rig.node->deleteQuelcom();
            EXPECT_EQ(Timer::liveThreadCount(), base);
            EXPECT_FALSE(rig.timer->hasThread());
        }

        // Its handlers are gone with it.
        const uint64_t firings = rig.timer->firings();
        const float count = rig.count->value();
        doc->startTime();
        doc->resetTime();
        doc->stopTime();
        EXPECT_FALSE(rig.timer->isRunning());
        EXPECT_EQ(rig.timer->firings(), firings);
        EXPECT_EQ(rig.count->value(), count);
    }
}

TEST_F(TimerThreadTest, ClosingADocumentLeavesNoTimerThread) {
    const size_t base = Timer::liveThreadCount();
    Ref<VXDocument> d = make<VXDocument>();
    TimerRig running = makeTimer(*d, 0.01f, true, 1.0f);
    TimerRig stopped = makeTimer(*d, 0.01f, true, 0.0f);
    TimerRig idle = makeTimer(*d, 0.01f, false);
    runPass(*d, {running.node.get(), stopped.node.get(), idle.node.get()}, true);
    EXPECT_EQ(Timer::liveThreadCount(), base + 3);
    d->startTime();
    ASSERT_TRUE(running.timer->waitForFirings(2, kPatience));
    EXPECT_FALSE(stopped.timer->isRunning());
    d->stopTime();
    idle.timer->stop();
    running.timer->start();  // still ticking when the document closes

    d->close();
    EXPECT_EQ(Timer::liveThreadCount(), base);
    for (const TimerRig* rig : {&running, &stopped, &idle}) EXPECT_FALSE(rig->timer->hasThread());
}

TEST_F(TimerThreadTest, DefinitionStatusFollowsTheOperands) {
    Ref<Quelcom> node = Operation::makeNode<Timer>();
    auto* timer = static_cast<Timer*>(node->operation());
    EXPECT_EQ(timer->keys(), (std::vector<std::string>{"Start/Stop", "Interval", "Reset"}));
    EXPECT_TRUE(node->isKindOf<Parameter>());
    timer->updateDefinition();
    EXPECT_EQ(timer->status(), 1u);  // no "Interval"
    EXPECT_FALSE(timer->defined());
    EXPECT_EQ(timer->performOperation(), 1u);
    EXPECT_FALSE(timer->hasThread());  // not in a document

    Ref<ExplicitContainer> notANumber = make<ExplicitContainer>();
    Ref<Parameter> number = Parameter::withValue(1);
    struct Case {
        const char* key;
        uint32_t status;
    };
    for (Case c : {Case{"Start/Stop", 256}, Case{"Reset", 1024}}) {
        timer->connect(number.get(), "Interval");
        timer->connect(notANumber.get(), c.key);
        timer->updateDefinition();
        EXPECT_EQ(timer->status(), c.status) << c.key;
        timer->connect(nullptr, c.key);
    }
    timer->connect(notANumber.get(), "Interval");
    timer->updateDefinition();
    EXPECT_EQ(timer->status(), 512u);
    timer->connect(number.get(), "Interval");
    timer->updateDefinition();
    EXPECT_EQ(timer->status(), 0u);
    EXPECT_TRUE(timer->defined());
    EXPECT_EQ(timer->performOperation(), 2u);
    EXPECT_FALSE(timer->hasThread());
    node->detachQuelcom();
}

TEST_F(TimerThreadTest, ANodeThatIsNotANumberIsLoggedAtEachTick) {
    // A timer operation put on a plain node (as a damaged file may do).
    Ref<Timer> timer = make<Timer>();
    Ref<Quelcom> node = make<Quelcom>();
    timer->initWithRepresentant(node.get());
    node->setOperation(timer.get());
    Parameter* interval = number(0.01f);
    timer->connect(interval, Timer::kIntervalKey);
    node->setDocument(doc.get());
    LogCapture logs;
    runPass({node.get()}, true);
    doc->startTime();
    ASSERT_TRUE(timer->waitForFirings(2, kPatience));
    doc->stopTime();
    ASSERT_TRUE(timer->syncWithTimerThread(kPatience));
    size_t lines = 0;
    for (const std::string& line : logs.lines())
        if (line.rfind(" Timer ! representant is a ", 0) == 0) ++lines;
    EXPECT_EQ(lines, timer->firings());
}

}  // namespace
}  // namespace clocktest
