// The undo manager's history, naming rules, trace and guarded ends, and the document's undoable
// edits (none in the player).
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "EngineTestSupport.h"
#include "core/VXUndoManager.h"

using namespace enginetest;

namespace {

// Registers an inverse that appends `label` to `log` (and registers itself back, as edits do).
void registerStep(VXUndoManager& m, std::vector<std::string>& log, const std::string& label) {
    // The manager and the log are captured by reference and must outlive every undo or redo; the
    // label is copied. An undo registers its redo, and the redo calls registerStep again, so a
    // step can go back and forth any number of times.
    m.registerInverse(nullptr, "step:", nullptr, [&m, &log, label] {
        log.push_back("undo " + label);
        m.registerInverse(nullptr, "step:", nullptr, [&m, &log, label] {
            log.push_back("redo " + label);
            registerStep(m, log, label);
        });
    });
}

// One named action of `n` registrations.
void action(VXUndoManager& m, std::vector<std::string>& log, const std::string& name, int n = 1) {
    // The index is added to the name, so an action "c" with one registration logs "undo c0".
    for (int i = 0; i < n; ++i) registerStep(m, log, name + std::to_string(i));
    m.setActionName(name);
    // Closing the group makes the action a step of its own; left open, the next action would join
    // it and both would be undone together.
    m.endUndoGrouping();
}

using History = std::vector<std::string>;

}  // namespace

TEST(UndoManager, NamesMakeOneEntryPerAction) {
    auto m = make<VXUndoManager>();
    std::vector<std::string> log;
    // The history starts with an entry for the document's initial state. That entry is stage 0, so
    // the stage equals the number of actions in effect.
    EXPECT_EQ(m->history(), History{"Created new document"});
    EXPECT_EQ(m->currentActionName(), std::nullopt);

    registerStep(*m, log, "a");
    registerStep(*m, log, "b");
    // The first name given to an open group adds the entry and moves the stage to 1. A second name
    // before the group ends only replaces the text.
    m->setActionName("Move");
    EXPECT_EQ(m->history(), (History{"Created new document", "Move"}));
    m->setActionName("Move twice");  // renames the same entry
    EXPECT_EQ(m->history(), (History{"Created new document", "Move twice"}));
    EXPECT_EQ(m->currentStage(), 1u);
    EXPECT_EQ(m->currentActionName(), "Move twice");
    m->endUndoGrouping();

    m->undo();  // both registrations of the group, last first
    EXPECT_EQ(log, (std::vector<std::string>{"undo b", "undo a"}));
    EXPECT_EQ(m->currentStage(), 0u);
    // The undo ran b and then a, registering their redos in that order. These are again played
    // last first, so the redo runs a before b, as in the original edit.
    m->redo();
    EXPECT_EQ(log, (std::vector<std::string>{"undo b", "undo a", "redo a", "redo b"}));
    EXPECT_EQ(m->currentStage(), 1u);
}

TEST(UndoManager, ANewActionAfterAnUndoDropsTheRedoBranch) {
    auto m = make<VXUndoManager>();
    std::vector<std::string> log;
    action(*m, log, "first");
    action(*m, log, "second");
    EXPECT_EQ(m->history(), (History{"Created new document", "first", "second"}));
    m->undo();
    EXPECT_EQ(m->currentStage(), 1u);
    EXPECT_EQ(m->history().size(), 3u);  // undo moves the stage, keeps the entry
    EXPECT_TRUE(m->canRedo());
    // The redo branch goes at the registration itself, before the action has a name, so "second"
    // leaves the history at once.
    registerStep(*m, log, "third");
    EXPECT_EQ(m->history(), (History{"Created new document", "first"}));
    EXPECT_FALSE(m->canRedo());
    m->setActionName("third");
    EXPECT_EQ(m->history(), (History{"Created new document", "first", "third"}));
    // Only the registration in the open group is listed, since the earlier groups were ended. A
    // null target and a null argument are both written as "(null)".
    EXPECT_EQ(m->nonCommited(), (std::vector<std::string>{"UNDO ... [(null) step: (null)]"}));
}

TEST(UndoManager, NavigationIsClampedAndTheEndsAreGuarded) {
    auto m = make<VXUndoManager>();
    std::vector<std::string> log;
    m->undo();  // nothing to undo at stage 0
    m->redo();
    EXPECT_EQ(m->currentStage(), 0u);
    action(*m, log, "a");
    action(*m, log, "b");
    action(*m, log, "c");
    // Going from stage 3 to row 0 runs each undo on the way, the latest action first.
    m->navigateToRow(0);
    EXPECT_EQ(m->currentStage(), 0u);
    EXPECT_EQ(log, (std::vector<std::string>{"undo c0", "undo b0", "undo a0"}));
    EXPECT_FALSE(m->canUndo());
    m->undo();
    EXPECT_EQ(m->currentStage(), 0u);
    m->navigateToRow(99);  // past the end: the last entry
    EXPECT_EQ(m->currentStage(), 3u);
    EXPECT_FALSE(m->canRedo());
    // From stage 3 to row 2 is a single step back, so only "c0" is undone again.
    m->navigateToRow(2);
    EXPECT_EQ(m->currentStage(), 2u);
    EXPECT_EQ(log.back(), "undo c0");
}

TEST(UndoManager, RemovingAllActionsKeepsTheDocumentState) {
    auto m = make<VXUndoManager>();
    std::vector<std::string> log;
    m->setDocumentStateName("Document just loaded");
    action(*m, log, "a");
    // The recorder is set up after the first action, so the one notification seen comes from
    // removeAllActions.
    NoteRecorder notes({"Undo stack changed"}, m.get());
    m->removeAllActions();
    // The initial entry survives under the name it was given, not the default one, and later
    // actions are added after it.
    EXPECT_EQ(m->history(), History{"Document just loaded"});
    EXPECT_EQ(m->currentStage(), 0u);
    EXPECT_FALSE(m->canUndo());
    EXPECT_EQ(notes.seen(), (std::vector<std::string>{"Undo stack changed"}));
    action(*m, log, "b");
    EXPECT_EQ(m->history(), (History{"Document just loaded", "b"}));
}

TEST(UndoManager, DisabledRegistrationRecordsNothingAndDebugModeTraces) {
    auto m = make<VXUndoManager>();
    std::vector<std::string> log;
    Ref<Num> target = make<Num>();
    m->disableUndoRegistration();
    m->registerInverse(target.get(), "setValue:", nullptr, [&] { log.push_back("ran"); });
    // With registration disabled, naming must be ignored too, or the history would show an entry
    // with nothing to undo.
    m->setActionName("ignored");
    EXPECT_FALSE(m->canUndo());
    EXPECT_EQ(m->history(), History{"Created new document"});
    m->enableUndoRegistration();

    m->setDebugMode(true);
    LogCapture captured;
    m->registerInverse(target.get(), "setValue:", target.get(), [] {});
    // The trace names the target and the argument by their class, with the selector between them.
    EXPECT_TRUE(captured.contains("UNDO ... [EngineTestValue setValue: EngineTestValue]"));
    EXPECT_EQ(m->myTarget(), target.get());
    EXPECT_GT(m->lastCommit(), 0.0);
}

TEST(UndoManager, RegistrationsFromTwoThreadsAreSerialised) {
    auto m = make<VXUndoManager>();
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 500; ++i) m->registerInverse(nullptr, "x:", nullptr, [] {});
        });
    // Both threads are joined before the manager is read. No group was ended, so all 2 x 500 =
    // 1000 registrations are still uncommitted, and a lost one would lower the count.
    for (auto& t : threads) t.join();
    EXPECT_EQ(m->nonCommited().size(), 1000u);
    EXPECT_TRUE(m->canUndo());
}

namespace {

class DocumentUndo : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        // The mode must be set before the document is made, because a document created in player
        // mode has no undo manager.
        SharedParameters::setPlayerMode(false);
        doc = newDocument();
    }
    Ref<VXDocument> doc;
};

}  // namespace

TEST_F(DocumentUndo, RemovingAUserNodeUndoesToItsFormerPlace) {
    VXUndoManager* undo = doc->undoManager();
    ASSERT_NE(undo, nullptr);
    Ref<Num> a = make<Num>(), b = make<Num>(), c = make<Num>();
    for (Num* v : {a.get(), b.get(), c.get()}) doc->addUserQuelcom(v);
    // The three additions become one group, which is why a single undo at the end of the test
    // removes them all.
    undo->endUndoGrouping();
    doc->removeUserQuelcom(b.get());
    undo->setActionName("Remove");
    undo->endUndoGrouping();
    EXPECT_EQ(doc->userQuelcoms(), (std::vector<Quelcom*>{a.get(), c.get()}));

    undo->undo();
    // B returns between A and C, not at the end, so the inverse has to keep the former position.
    EXPECT_EQ(doc->userQuelcoms(), (std::vector<Quelcom*>{a.get(), b.get(), c.get()}));
    EXPECT_EQ(b->father(), doc->root());
    EXPECT_EQ(b->document(), doc.get());
    undo->redo();
    EXPECT_EQ(doc->userQuelcoms(), (std::vector<Quelcom*>{a.get(), c.get()}));
    // The first undo takes back the redone removal, and the second takes back the group of
    // additions.
    undo->undo();
    undo->undo();  // the additions
    EXPECT_EQ(doc->userQuelcomCount(), 0u);
}

TEST_F(DocumentUndo, PlayerDocumentsRegisterNothing) {
    // The fixture has already made its own document in editing mode, so this test needs a second
    // one created after the switch.
    SharedParameters::setPlayerMode(true);
    auto player = newDocument();
    EXPECT_EQ(player->undoManager(), nullptr);
    EXPECT_EQ(player->undoRecorder(), nullptr);
    Ref<Num> a = make<Num>();
    player->addUserQuelcom(a.get());
    // Edits must work without a recorder, so the node is still added and removed as usual.
    player->removeUserQuelcom(a.get());
    EXPECT_EQ(player->userQuelcomCount(), 0u);
}
