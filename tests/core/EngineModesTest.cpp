// Immediate and deferred passes, the mode switch, spells, suspension, the time-out, and the
// hand-overs to the main thread.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "EngineTestSupport.h"
#include "core/UpdateTimeOutPort.h"
#include "platform/Dictionary.h"
#include "platform/MainThread.h"
#include "platform/Number.h"

using namespace enginetest;

namespace {

// Drives the update engine through whole passes and checks which nodes ran, in what order, and
// what state the pass left behind. Most tests build a small graph, run a load pass to settle it,
// then hook compute functions that change mode, suspend, push spells or stall from inside an
// evaluation. runPass() returns once the engine is idle, so the checks after it read settled
// state.
class EngineModes : public RecordingEngineFixture {
protected:
    // Writes the limit, in seconds, into the settings of this test's own fresh document. 0.05
    // expires long before runUntilAborted() runs out of patience.
    void setTimeOut(double seconds) {
        doc->docSettings()->setObject(Number::withDouble(seconds), std::string_view("Update Time Out"));
    }
    // An operation that runs until the pass is told to stop (or the patience runs out).
    static uint32_t runUntilAborted(VXDocument& d, std::atomic<bool>& sawAbort) {
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (!d.engine().exitUpdateNow() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        // Read again because either condition can end the loop: true means the pass was told to
        // stop, false means the 30 seconds of kPatience ran out first.
        sawAbort = d.engine().exitUpdateNow();
        return result::kChanged;
    }
};

}  // namespace

TEST_F(EngineModes, DeferredPassesPoolTheirNodesForTheNextImmediatePass) {
    Num* s = addValue(*doc, "S");
    Quelcom* a = addStep(*doc, "A", s);
    Quelcom* b = addStep(*doc, "B", a);
    // Loading comes before record(), so the evaluations of the load pass never appear in the
    // expected orders.
    loadPass(*doc);
    record(a);
    record(b);
    // Answers "changed" whatever the value. After loading, A already holds 0 * 1 + 1 = 1, so the
    // normal computation would answer 0 and B would never become due.
    stepOf(a)->compute = [](Step&) { return result::kChanged; };
    NoteRecorder notes({"UpdateStart", "UpdateEnd"}, doc.get());

    doc->setDocumentMode(VXDocument::kNewDocumentMode & ~VXDocument::kModeImmediate);
    // With the immediate bit cleared the pass runs A alone. B is not propagated to, and A goes to
    // the pool, so the change is still known to the next immediate pass.
    runPass(*doc, {a}, false);
    EXPECT_EQ(takeOrder(), (std::vector<std::string>{"A"}));
    EXPECT_EQ(doc->engine().immediatePool(), (std::vector<Quelcom*>{a}));
    EXPECT_TRUE(notes.seen().empty());

    doc->setDocumentMode(VXDocument::kNewDocumentMode);
    // The request is empty: A comes from the pool, and B follows because A answers "changed"
    // again.
    runPass(*doc, {}, false);
    EXPECT_EQ(takeOrder(), (std::vector<std::string>{"A", "B"}));
    EXPECT_TRUE(doc->engine().immediatePool().empty());
    EXPECT_EQ(notes.seen(), (std::vector<std::string>{"UpdateStart", "UpdateEnd"}));
}

TEST_F(EngineModes, SwitchBitTogglesImmediateAfterThePassItRuns) {
    struct Case {
        int32_t mode;
        bool immediatePass;
        int32_t after;
    };
    const int32_t base = VXDocument::kNewDocumentMode;  // 377, immediate on
    // In numbers, with 128 asking for the switch and 64 being immediate: 505 becomes 313, 4601
    // also becomes 313 (4096 is lost), 441 becomes 377, 4537 becomes 4473 (4096 survives), and
    // 4473 stays as it is.
    const Case cases[] = {
        {base | 128, true, base & ~64},
        {base | 128 | 4096, true, base & ~64},        // switching off keeps the low 12 bits only
        {(base & ~64) | 128, false, base},            // switching on
        {(base & ~64) | 128 | 4096, false, base | 4096},
        {base | 4096, true, base | 4096},             // no switch asked: the mode stays
    };
    addValue(*doc, "S");
    loadPass(*doc);
    NoteRecorder notes({"UpdateStart"}, doc.get());
    for (const Case& c : cases) {
        doc->setDocumentMode(c.mode);
        notes.clear();
        runPass(*doc, {}, false);
        // UpdateStart is posted by immediate passes only, so its presence tells which mode the
        // pass ran in. The switch takes effect after the pass, hence the expectation follows the
        // old mode.
        EXPECT_EQ(!notes.seen().empty(), c.immediatePass) << c.mode;
        EXPECT_EQ(doc->documentMode(), c.after) << c.mode;
    }
}

TEST_F(EngineModes, SpellsRepeatThePassUntilTheSequencerPops) {
    // A sequencer stand-in over three members: pushes itself, steps while it is the active spell,
    // then pops and releases "Post".
    Num* s = addValue(*doc, "S");
    Quelcom* seq = addStep(*doc, "Seq", s);
    Quelcom* user = addStep(*doc, "User", seq);
    Quelcom* post = addStep(*doc, "Post", nullptr);
    loadPass(*doc);
    record(seq);
    record(user);
    record(post);
    std::vector<int> visited;
    int index = 0;
    stepOf(seq)->compute = [&](Step& op) {
        Quelcom* me = op.representant();
        // Being the active spell tells a repeat from a first entry. The first run pushes and
        // visits 0, the repeats visit 1 and 2, and the fourth run reaches 3 and pops.
        if (doc->isActiveSpell(me))
            ++index;
        else {
            index = 0;
            doc->pushOnSpellStack(me);
        }
        if (index < 3) {
            visited.push_back(index);
            return result::kChanged;
        }
        doc->popSpellStack();
        // Post has no reference, so no change can reach it by propagation; the sequencer has to
        // mark and queue it itself.
        post->setForcedUpdate();
        doc->addToPendingUpdate(std::vector<Quelcom*>{post}, true);
        // Answering 0 keeps User out of the fourth round, which is why the recorded order ends
        // with Seq, Post.
        return 0u;
    };
    const uint64_t passes = doc->engine().completedPasses();
    runPass(*doc, {seq}, false);
    EXPECT_EQ(visited, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(takeOrder(), (std::vector<std::string>{"Seq", "User", "Seq", "User", "Seq", "User", "Seq", "Post"}));
    // All four rounds belong to one pass: repeating for a spell does not count as a new one.
    EXPECT_EQ(doc->engine().completedPasses(), passes + 1);
    EXPECT_TRUE(doc->spellStack().empty());
}

TEST_F(EngineModes, ASpellThatCannotRunIsPoppedInsteadOfRepeatedForEver) {
    Num* s = addValue(*doc, "S");
    Quelcom* source = addStep(*doc, "Source", s);
    Quelcom* seq = addStep(*doc, "Seq", source);
    loadPass(*doc);
    // The load pass has already evaluated Seq; the count restarts so that the final check sees
    // this pass alone.
    stepOf(seq)->evaluations = 0;
    // The spell is pushed and its source made unusable in the same run, so the repeat cannot
    // evaluate Seq and Seq can never pop itself. Unless the engine pops it, the pass repeats
    // without end and runPass() fails on its wait.
    stepOf(seq)->compute = [&](Step& op) {
        doc->pushOnSpellStack(op.representant());
        source->setRegular(false);  // the sequencer's source becomes unusable mid-sequence
        return result::kChanged;
    };
    LogCapture captured;
    runPass(*doc, {seq}, false);
    EXPECT_TRUE(doc->spellStack().empty());
    EXPECT_TRUE(captured.contains("was not computed: popped from spellStack"));
    EXPECT_EQ(stepOf(seq)->evaluations.load(), 1);
}

TEST_F(EngineModes, SuspensionKeepsThePendingNodesForTheResumption) {
    Num* s = addValue(*doc, "S");
    std::vector<Quelcom*> users;
    for (const char* name : {"u1", "u2", "u3", "u4"}) users.push_back(addStep(*doc, name, s));
    loadPass(*doc);
    for (Quelcom* u : users) record(u);
    stepOf(users[1])->compute = [&](Step& op) {
        doc->suspendUpdate();
        return op.stepValue();
    };
    // The wait inside runPass() succeeds although u3 and u4 are still pending: a suspended engine
    // counts as idle. u2 finishes its own evaluation, and the pass stops before the next node.
    runPass(*doc, users, false);
    EXPECT_EQ(takeOrder(), (std::vector<std::string>{"u1", "u2"}));
    EXPECT_TRUE(doc->isSuspended());
    EXPECT_EQ(doc->engine().pendingUpdate(), (std::vector<Quelcom*>{users[2], users[3]}));

    stepOf(users[1])->compute = nullptr;
    // Resuming starts the pass on the kept nodes without a new request, so the test only has to
    // wait.
    doc->resumeUpdate();
    ASSERT_TRUE(doc->engine().waitUntilIdle(kPatience));
    EXPECT_EQ(takeOrder(), (std::vector<std::string>{"u3", "u4"}));
    EXPECT_FALSE(doc->isSuspended());
}

TEST_F(EngineModes, SuspensionInAChainKeepsItsNextNodePending) {
    // Each link has one user, which the pass takes straight on: stopped there, it must wait in
    // the list like any other.
    Num* s = addValue(*doc, "S");
    Quelcom* c1 = addStep(*doc, "c1", s);
    Quelcom* c2 = addStep(*doc, "c2", c1);
    Quelcom* c3 = addStep(*doc, "c3", c2);
    loadPass(*doc);
    for (Quelcom* c : {c1, c2, c3}) record(c);
    stepOf(c1)->compute = [&](Step& op) {
        doc->suspendUpdate();
        // Loading left c1 = 1, c2 = 2 and c3 = 3. This makes c1 = 2, so on resumption c2 becomes
        // 3, which is a change, and c3 runs too.
        static_cast<Num*>(op.representant())->value += 1.0f;  // changed: its user is due
        return 2u;
    };
    runPass(*doc, {c1}, false);
    EXPECT_EQ(takeOrder(), (std::vector<std::string>{"c1"}));
    // c3 is absent because it only becomes due once c2 has run and changed.
    EXPECT_EQ(doc->engine().pendingUpdate(), (std::vector<Quelcom*>{c2}));

    stepOf(c1)->compute = nullptr;
    doc->resumeUpdate();
    ASSERT_TRUE(doc->engine().waitUntilIdle(kPatience));
    EXPECT_EQ(takeOrder(), (std::vector<std::string>{"c2", "c3"}));
}

TEST_F(EngineModes, CancellingDropsTheKeptNodesAndTheSpells) {
    Num* s = addValue(*doc, "S");
    Quelcom* a = addStep(*doc, "a", s);
    Quelcom* b = addStep(*doc, "b", s);
    loadPass(*doc);
    record(a);
    record(b);
    stepOf(a)->compute = [&](Step& op) {
        doc->suspendUpdate();
        return op.stepValue();
    };
    runPass(*doc, {a, b}, false);
    EXPECT_EQ(takeOrder(), (std::vector<std::string>{"a"}));
    // Pushed from outside a pass, to give the cancellation a spell to drop besides the pending b.
    doc->pushOnSpellStack(a);
    doc->cancelPendingUpdate();
    EXPECT_FALSE(doc->isSuspended());
    EXPECT_TRUE(doc->spellStack().empty());
    // An empty request would still serve b if the cancellation had left it in the list.
    runPass(*doc, {}, false);
    EXPECT_TRUE(takeOrder().empty());
}

TEST_F(EngineModes, ATimedOutPassWithoutWindowIsAborted) {
    // The test thread waits for the pass as the main thread does: serving its loop, where the
    // time-out timer fires.
    Num* s = addValue(*doc, "S");
    Quelcom* slow = addStep(*doc, "slow", s);
    Quelcom* after = addStep(*doc, "after", s);
    loadPass(*doc);
    // Only the second node records, so an empty order proves that nothing ran after the slow one.
    record(after);
    setTimeOut(0.05);
    std::atomic<bool> sawAbort{false};
    stepOf(slow)->compute = [&](Step&) { return runUntilAborted(*doc, sawAbort); };
    LogCapture logs;
    runPass(*doc, {slow, after}, false);
    EXPECT_TRUE(sawAbort);
    EXPECT_TRUE(takeOrder().empty());  // the pass stopped after the slow node
    EXPECT_TRUE(logs.contains("Update time-out of 0.05 s has expired: the pass is aborted (the document has no window"));

    // The next pass runs normally.
    stepOf(slow)->compute = nullptr;
    runPass(*doc, {after}, false);
    EXPECT_EQ(takeOrder(), (std::vector<std::string>{"after"}));
}

namespace {

// Plays the user in front of the time-out alert: it answers each alert with the next scripted
// choice and counts what the engine asks of it. An alert beyond the end of the script stays
// unanswered.
class ScriptedPort : public UpdateTimeOutPort {
public:
    explicit ScriptedPort(std::vector<UpdateEngine::TimeOutChoice> script) : script_(std::move(script)) {}
    bool showTimeOutAlert(VXDocument& doc, bool offerEmergencySave) override {
        EXPECT_TRUE(isMainThread());
        offers.push_back(offerEmergencySave);
        // The answer arrives before showTimeOutAlert() returns. step_ advances before the call is
        // entered, so an alert shown from within it would take the following choice.
        if (step_ < script_.size()) doc.engine().timeOutAlertEnded(script_[step_++]);
        return true;
    }
    void closeTimeOutAlert(VXDocument&) override { ++closed; }
    bool emergencySave(VXDocument&) override {
        ++saves;
        return true;
    }
    void openDrawer(VXDocument&) override { ++drawers; }

    // One entry per alert shown, so its size also checks how many alerts there were.
    std::vector<bool> offers;
    int closed = 0;
    int saves = 0;
    int drawers = 0;

private:
    std::vector<UpdateEngine::TimeOutChoice> script_;
    size_t step_ = 0;
};

}  // namespace

TEST_F(EngineModes, TimeOutAlertAbortsOrSavesThenAborts) {
    using Choice = UpdateEngine::TimeOutChoice;
    Num* s = addValue(*doc, "S");
    Quelcom* slow = addStep(*doc, "slow", s);
    loadPass(*doc);
    setTimeOut(0.05);
    std::atomic<bool> sawAbort{false};
    // The hook stays for both halves of the test; each pass lasts until its script reaches Abort.
    stepOf(slow)->compute = [&](Step&) { return runUntilAborted(*doc, sawAbort); };

    auto abort = std::make_shared<ScriptedPort>(std::vector<Choice>{Choice::Abort});
    doc->engine().setTimeOutPort(abort);
    LogCapture logs;
    runPass(*doc, {slow}, false);
    EXPECT_TRUE(sawAbort);
    EXPECT_TRUE(logs.contains("the pass is aborted (Abort was chosen)"));
    EXPECT_EQ(abort->offers, (std::vector<bool>{true}));
    EXPECT_EQ(abort->drawers, 1);
    EXPECT_EQ(doc->documentMode() & VXDocument::kModeImmediate, 0);  // Abort turns immediate update off

    // A successful emergency save shows the alert again half a second later, without the save.
    doc->setDocumentMode(VXDocument::kNewDocumentMode);
    // The operation keeps running through both alerts, since saving does not stop the pass. The
    // second alert must not offer the save again, hence true, then false.
    auto save = std::make_shared<ScriptedPort>(std::vector<Choice>{Choice::EmergencySave, Choice::Abort});
    doc->engine().setTimeOutPort(save);
    sawAbort = false;
    runPass(*doc, {slow}, false);
    EXPECT_TRUE(sawAbort);
    EXPECT_EQ(save->offers, (std::vector<bool>{true, false}));
    EXPECT_EQ(save->saves, 1);
}

TEST_F(EngineModes, ATimeOutForAnEndedPassChangesNothing) {
    Num* s = addValue(*doc, "S");
    Quelcom* a = addStep(*doc, "a", s);
    loadPass(*doc);
    record(a);
    // The load pass is over, so passing its serial imitates a timer that fires late. Neither flag
    // may be raised, or the next pass would stop before evaluating a.
    const uint64_t ended = doc->engine().passSerial();
    doc->engine().updateTimedOut(ended);
    EXPECT_FALSE(doc->engine().exitUpdateNow());
    EXPECT_FALSE(doc->engine().updateTimedOutFlag());
    runPass(*doc, {a}, false);
    EXPECT_EQ(takeOrder(), (std::vector<std::string>{"a"}));
}

TEST_F(EngineModes, UpdateViewsPostsOnceOnTheMainThread) {
    NoteRecorder notes({"UpdateViews"}, doc.get());
    std::thread other([&] { doc->updateViews(); });
    // Joining first ensures that the request from the other thread is also made before the loop is
    // pumped, so three requests from two threads merge into one notification.
    other.join();
    doc->updateViews();
    doc->updateViews();
    EXPECT_TRUE(notes.seen().empty());  // nothing until the main loop runs
    mainLoop.pump();
    EXPECT_EQ(notes.seen(), (std::vector<std::string>{"UpdateViews"}));
    // Once the notification has been delivered, a new request must post again, bringing the total
    // to two.
    doc->updateViews();
    mainLoop.pump();
    EXPECT_EQ(notes.seen().size(), 2u);
}

TEST_F(EngineModes, HandOversFromAPassRunOnTheMainThreadWithoutWaiting) {
    Num* s = addValue(*doc, "S");
    Quelcom* a = addStep(*doc, "a", s);
    // Without a reference, this node can only run through the request made inside a's evaluation.
    Quelcom* later = addStep(*doc, "later", nullptr);
    loadPass(*doc);
    record(a);
    record(later);
    std::vector<bool> ranOnMain;
    stepOf(a)->compute = [&](Step& op) {
        doc->engine().jumpToAppRunLoop([&] { ranOnMain.push_back(isMainThread()); });
        // A request made by the pass itself is served by it, after its own nodes.
        doc->needsUpdateDueToChangedItem(later);
        return op.stepValue();
    };
    const uint64_t passes = doc->engine().completedPasses();
    runPass(*doc, {a}, false);
    EXPECT_EQ(takeOrder(), (std::vector<std::string>{"a", "later"}));
    // The request made during the pass joins it instead of starting a second one, so the count
    // grows by one.
    EXPECT_EQ(doc->engine().completedPasses(), passes + 1);
    // The pass may end before the handed-over block has run. Pumping runs what is still queued,
    // while ranOnMain, captured by reference, is still alive.
    mainLoop.pump();
    EXPECT_EQ(ranOnMain, (std::vector<bool>{true}));
}
