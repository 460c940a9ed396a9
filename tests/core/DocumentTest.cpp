// The document: creation, settings, registry and user nodes, selection deletion, queries, the
// clock, logs and the spell stack.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineTestSupport.h"
#include "platform/AttributedString.h"
#include "platform/Dictionary.h"
#include "platform/Number.h"
#include "platform/String.h"

using namespace enginetest;

namespace {

// Every test starts with its own fresh document. As a fixture member, `doc` outlives the locals of
// the test body, so a node left in it must not stay linked to a local that is about to go.
class Document : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        doc = newDocument();
    }
    // The cast is unchecked: it relies on the engine fixture's documents having a RootContainer as
    // root.
    RootContainer& root() { return *static_cast<RootContainer*>(doc->root()); }
    // Bare pointers in drawing order, so that one comparison with a literal list checks both
    // membership and order.
    std::vector<Quelcom*> rootMembers() {
        std::vector<Quelcom*> out;
        for (auto& m : root().members) out.push_back(m.get());
        return out;
    }

    Ref<VXDocument> doc;
};

}  // namespace

TEST_F(Document, IsMadeWithItsRootsModeAndSettings) {
    ASSERT_NE(doc->root(), nullptr);
    EXPECT_EQ(doc->root()->nameText(), "All");
    ASSERT_NE(doc->rootB(), nullptr);
    EXPECT_EQ(doc->rootB()->operation()->representant(), doc->rootB());
    // The comparison goes element by element, so the order counts too: the root container comes
    // first, then the root scope.
    EXPECT_EQ(doc->allQuelcoms(), (std::vector<Quelcom*>{doc->root(), doc->rootB()}));
    EXPECT_EQ(doc->documentMode(), 377);
    EXPECT_FALSE(doc->isTimeRunning());
    EXPECT_TRUE(doc->isPreviewMode());
    EXPECT_EQ(doc->undoManager(), nullptr);  // player mode
    EXPECT_EQ(doc->sequenceTime(), 0.0);

    MutableDictionary* settings = doc->docSettings();
    EXPECT_EQ(as<Number>(settings->objectForKey(std::string_view("Update Time Out")))->doubleValue(), 1.0);
    // This entry mirrors documentMode(), hence the same 377 as above.
    EXPECT_EQ(as<Number>(settings->objectForKey(std::string_view("Immediate Configuration")))->intValue(), 377);
    for (const char* key : {"AppName", "BundleId", "IconPath", "InstallPath", "MakeSettings", "MakeAppSettings",
                            "CFBundleVersion", "CFBundleGetInfoString"})
        EXPECT_EQ(as<String>(settings->objectForKey(std::string_view(key)))->utf8(), "") << key;
    EXPECT_NE(as<AttributedString>(settings->objectForKey(std::string_view("AboutBox"))), nullptr);
}

TEST_F(Document, SettingsAreRefreshedAtEveryRequest) {
    MutableDictionary* settings = doc->docSettings();
    // One entry is removed and the mode changed behind the dictionary's back. The next
    // docSettings() call has to put the default 1.0 back and copy the new mode, 64 + 8 = 72.
    settings->removeObjectForKey(std::string_view("Update Time Out"));
    doc->setDocumentMode(64 | 8);
    settings = doc->docSettings();
    EXPECT_EQ(as<Number>(settings->objectForKey(std::string_view("Update Time Out")))->doubleValue(), 1.0);
    EXPECT_EQ(as<Number>(settings->objectForKey(std::string_view("Immediate Configuration")))->intValue(), 72);

    // The pass reads the time-out without touching the settings; nonsense reads as the default.
    struct Case {
        Ref<Object> value;
        double seconds;
    };
    // Positive numbers are taken as they are, whether stored as double or int. Zero, negatives and
    // NaN fall back to 1; NaN needs its own case because every ordered comparison with it is
    // false. A string is not parsed, even when it holds digits.
    const Case cases[] = {{Number::withDouble(999999), 999999},
                          {Number::withInt(3), 3},
                          {Number::withDouble(0), 1},
                          {Number::withDouble(-2), 1},
                          {Number::withDouble(std::nan("")), 1},
                          {make<String>("5"), 1}};
    for (const Case& c : cases) {
        // Written straight into the document's own dictionary, with no docSettings() call before
        // the read, so updateTimeOutSeconds() has to cope with the raw value.
        settings->setObject(c.value, std::string_view("Update Time Out"));
        EXPECT_EQ(doc->updateTimeOutSeconds(), c.seconds) << c.value->description();
    }
}

TEST_F(Document, UserNodesJoinTheRootContainerAndScope) {
    Ref<Num> a = make<Num>(), b = make<Num>(), c = make<Num>();
    doc->addUserQuelcom(a.get());
    doc->addUserQuelcom(b.get());
    doc->addUserQuelcom(a.get());  // already there: nothing
    EXPECT_EQ(doc->userQuelcoms(), (std::vector<Quelcom*>{a.get(), b.get()}));
    EXPECT_EQ(rootMembers(), (std::vector<Quelcom*>{a.get(), b.get()}));
    EXPECT_EQ(b->father(), doc->root());
    EXPECT_EQ(b->bubble(), doc->rootB());
    EXPECT_EQ(b->document(), doc.get());
    EXPECT_TRUE(doc->containsQuelcom(b.get()));

    // Position 1 applies to both lists: {a, b} becomes {a, c, b} among the user nodes and in the
    // root container.
    doc->insertQuelcom(c.get(), 1);
    EXPECT_EQ(doc->userQuelcoms(), (std::vector<Quelcom*>{a.get(), c.get(), b.get()}));
    EXPECT_EQ(rootMembers(), (std::vector<Quelcom*>{a.get(), c.get(), b.get()}));

    doc->removeUserQuelcom(c.get());
    EXPECT_EQ(doc->userQuelcoms(), (std::vector<Quelcom*>{a.get(), b.get()}));
    EXPECT_EQ(rootMembers(), (std::vector<Quelcom*>{a.get(), b.get()}));
    // `c` survives its removal through the local reference, so its links can still be read:
    // document and container must both have let go of it.
    EXPECT_EQ(c->document(), nullptr);
    EXPECT_FALSE(doc->containsQuelcom(c.get()));
    EXPECT_TRUE(c->whereUsed().empty());
    EXPECT_EQ(doc->userQuelcomCount(), 2u);
}

TEST_F(Document, NodesMoveBetweenDrawingContainers) {
    Ref<Num> node = make<Num>();
    doc->addUserQuelcom(node.get());
    Ref<RootContainer> other = make<RootContainer>();
    // Without a `from` argument the node leaves its present father, whichever that is.
    doc->moveQuelcom(node.get(), other.get());
    EXPECT_EQ(node->father(), other.get());
    EXPECT_EQ(other->members.size(), 1u);
    EXPECT_TRUE(root().members.empty());

    // Lazily: a node whose father is not `from` is only added, and keeps its father.
    Ref<RootContainer> third = make<RootContainer>();
    // The father is `other`, not the root given as `from`, so `third` gains a member while the
    // father link stays. The next call names the true father and therefore also takes the node out
    // of `other`.
    doc->moveQuelcom(node.get(), third.get(), doc->root());
    EXPECT_EQ(node->father(), other.get());
    EXPECT_EQ(third->members.size(), 1u);
    doc->moveQuelcom(node.get(), doc->root(), other.get());  // a full move
    EXPECT_EQ(node->father(), doc->root());
    EXPECT_TRUE(other->members.empty());

    // A null container takes the node out of its father and leaves it with none.
    doc->moveQuelcom(node.get(), nullptr);
    EXPECT_EQ(node->father(), nullptr);
    EXPECT_TRUE(root().members.empty());
    // The lazy move made the node a member of `third` without making `third` its father, so the
    // moves that follow the father do not undo that membership. Deleting the container does.
    third->deleteQuelcom();
}

namespace {

// A plain bubble: the nodes directly inside have their operands locked. Its class reads as "Bulle"
// without entering that name in the registry.
class PlainBubble : public Quelcom {
public:
    const Class& isa() const override {
        static const Class& c = Class::placeholder("Bulle", 0, &Quelcom::staticClass());
        return c;
    }
};

}  // namespace

TEST_F(Document, DeletingASelectionSparesLockedNodesAndUpdatesTheRest) {
    // S feeds both `doomed` and `locked`, and `doomed` feeds `user`. Deleting `doomed` thus has
    // one dependent to update.
    Num* s = addValue(*doc, "S", 1.0f);
    Quelcom* doomed = addStep(*doc, "doomed", s);
    Quelcom* user = addStep(*doc, "user", doomed);
    Quelcom* locked = addStep(*doc, "locked", s);
    Ref<PlainBubble> scope = make<PlainBubble>();
    locked->setBubble(scope.get());
    ASSERT_TRUE(locked->hasOperandsLocked());
    // The first pass runs before the count is taken, so a higher count later can only come from an
    // evaluation after this point.
    loadPass(*doc);
    const int userRuns = stepOf(user)->evaluations;

    // The return value lists the nodes that were refused; the others in the selection are deleted
    // all the same.
    std::vector<Quelcom*> refused = doc->deleteObjects(std::vector<Quelcom*>{doomed, locked});
    // The update runs in the engine, so evaluation counts and operands are read only once it is
    // idle.
    ASSERT_TRUE(doc->engine().waitUntilIdle(kPatience));
    EXPECT_EQ(refused, (std::vector<Quelcom*>{locked}));
    EXPECT_FALSE(doc->containsQuelcom(doomed));
    EXPECT_TRUE(doc->containsQuelcom(locked));
    // The user lost its operand and was updated.
    EXPECT_EQ(stepOf(user)->operandForKey("Reference parameter"), nullptr);
    EXPECT_GT(stepOf(user)->evaluations.load(), userRuns);
    // `scope` is local while `locked` stays in the document, so the link is cut before the body
    // ends.
    locked->setBubble(nullptr);
}

TEST_F(Document, MastersAreFoundByTime) {
    // Called with null, initWithRepresentant makes the node that stands for the operation. The
    // bare pointer returned stays valid because the document holds the node once it is added.
    auto addMaster = [&](double t) {
        Ref<ScopeOp> op = make<ScopeOp>();
        op->time_ = t;
        Ref<Quelcom> bubble = op->initWithRepresentant(nullptr);
        bubble->setOperation(op.get());
        doc->addUserQuelcom(bubble.get());
        return bubble.get();
    };
    Quelcom* first = addMaster(10.5);
    addMaster(20.0);
    EXPECT_EQ(doc->searchMasterWithTime(10.5), first);
    EXPECT_EQ(doc->searchMasterWithTime(11.0), nullptr);
    // A second master at 20.0 makes that time ambiguous: the search must then throw rather than
    // pick one of the two.
    addMaster(20.0);
    try {
        doc->searchMasterWithTime(20.0);
        FAIL() << "two masters with one time";
    } catch (const AssertionFailure& f) {
        EXPECT_STREQ(f.what(), "We found several masters with the same time !");
    }
}

TEST_F(Document, EquivalentSphereSkipsFarAndNegativeSpheres) {
    struct Case {
        Vec3f centre;
        float radius;
        bool counted;
    };
    // Two unit spheres count. The others are left out for a negative radius, a centre 20000 away
    // and a radius of 20000.
    const Case cases[] = {
        {{1, 0, 0}, 1, true},      {{-3, 0, 0}, 1, true},   {{0, 0, 0}, -1, false},
        {{20000, 0, 0}, 1, false}, {{0, 0, 0}, 20000, false},
    };
    Ref<Quelcom> expected = make<Quelcom>();
    for (const Case& c : cases) {
        Ref<Num> v = make<Num>();
        v->setCenter(c.centre);
        v->setRadius(c.radius);
        doc->addUserQuelcom(v.get());
        // The expected sphere is built by the same aggregation in the same order, which is why
        // centre and radius can be compared exactly.
        if (c.counted) expected->aggregateCenter(c.centre, c.radius);
    }
    doc->addUserQuelcom(make<Num>().get());  // no centre
    Ref<Quelcom> sphere = doc->equivalentSphere();
    Vec3f got, want;
    ASSERT_TRUE(sphere->center(got));
    ASSERT_TRUE(expected->center(want));
    EXPECT_EQ(got, want);
    EXPECT_EQ(sphere->radius(), expected->radius());
    EXPECT_EQ(sphere->operation(), nullptr);
}

TEST_F(Document, QueriesOverTheUserNodes) {
    Num* a = addValue(*doc, "a", 1);
    Num* b = addValue(*doc, "b", 2);
    Quelcom* c = addStep(*doc, "c", b);
    for (Quelcom* n : {static_cast<Quelcom*>(a), static_cast<Quelcom*>(b), c}) doc->addUserQuelcom(n);
    // The condition below reads computed values, so `c` must have been evaluated first.
    loadPass(*doc);

    // By a named method of the target's class.
    Ref<Num> target = make<Num>();
    // The method is entered in the class, not in `target`, and is found by name through the
    // target's class. With the limit at 1.5, `a` (1) fails and `b` (2) passes.
    Num::staticClass().addMethod<int(Object&, Quelcom*)>(
        "isPositive:", [](Object&, Quelcom* n) { return n->isKindOf<Num>() && valueOf(n) > 1.5f ? 1 : 0; });
    EXPECT_EQ(doc->objectsWithCondition("isPositive:", *target), (std::vector<Quelcom*>{b, c}));
    // An unknown method name selects nothing and raises no error.
    EXPECT_TRUE(doc->objectsWithCondition("noSuchMethod:", *target).empty());

    // Downstream of a list, marked for a new pass identifier.
    const uint32_t id = doc->updateId();
    // The starting node `b` is not part of the result, only what depends on it.
    EXPECT_EQ(doc->consolidateQuelcomsBasedOnArray(std::vector<Quelcom*>{b}), (std::vector<Quelcom*>{c}));
    EXPECT_EQ(doc->updateId(), id + 1);
    EXPECT_EQ(c->updateId(), id + 1);
}

TEST_F(Document, ClockAccumulatesAcrossStartsAndStops) {
    double now = 0;
    doc->setClockSource([&] { return now; });
    NoteRecorder notes({"StartClocks", "StopClocks", "ResetClocks"}, doc.get());
    now = 10;
    doc->startTime();
    now = 13;
    doc->stopTime();
    // One finished segment: 13 - 10 = 3.
    EXPECT_EQ(doc->sequenceTime(), 3.0);
    now = 20;
    doc->startTime();
    now = 21;
    // The 3 accumulated plus the running segment, 21 - 20 = 1.
    EXPECT_EQ(doc->sequenceTime(), 4.0);
    // Reset clears the accumulated part only: the running segment goes on from the last start.
    doc->resetTime();
    now = 22;
    // The accumulated 3 is gone, but the segment still counts from 20: 22 - 20 = 2.
    EXPECT_EQ(doc->sequenceTime(), 2.0);
    EXPECT_EQ(notes.seen(), (std::vector<std::string>{"StartClocks", "StopClocks", "StartClocks", "ResetClocks"}));

    // Starting a running clock drops its running segment.
    now = 30;
    doc->startTime();
    EXPECT_EQ(doc->sequenceTime(), 0.0);

    // Stopping keeps the low 12 bits without bit 2.
    doc->setDocumentMode(2 | 4096);
    EXPECT_TRUE(doc->isTimeRunning());
    doc->stopTime();
    EXPECT_EQ(doc->documentMode(), 0);
    EXPECT_FALSE(doc->isTimeRunning());
}

TEST_F(Document, LogsGatherPhrasesAndTheirNodes) {
    // The log is null until a first phrase arrives; after clearLog() it is an empty string
    // instead.
    EXPECT_EQ(doc->log(), nullptr);
    Num* a = addValue(*doc, "a");
    Num* b = addValue(*doc, "b");
    Quelcom* one[1] = {a};
    // Phrases are joined as they come, so each brings its own line break. A phrase without nodes
    // adds text only.
    doc->logPhrase("first\n", one);
    doc->logPhrase("second\n", {});
    EXPECT_EQ(doc->log()->utf8(), "first\nsecond\n");
    EXPECT_EQ(doc->quelcomsInLog(), (std::vector<Quelcom*>{a}));

    doc->clearLog();
    EXPECT_EQ(doc->log()->utf8(), "");
    EXPECT_TRUE(doc->quelcomsInLog().empty());

    b->logPhrase("b went wrong");
    // `a` has logged nothing, so it adds neither text nor an entry to the node list.
    doc->consolidateLogs(std::vector<Quelcom*>{a, b});
    EXPECT_EQ(doc->log()->utf8(), b->log()->utf8());
    EXPECT_EQ(doc->quelcomsInLog(), (std::vector<Quelcom*>{b}));
}

TEST_F(Document, SpellStack) {
    Num* a = addValue(*doc, "a");
    Num* b = addValue(*doc, "b");
    LogCapture captured;
    // Popping an empty stack logs an alert and goes on; the pushes below show that the stack still
    // works.
    doc->popSpellStack();
    EXPECT_TRUE(captured.contains("Alert : Trying to pop from empty spellStack !"));
    doc->pushOnSpellStack(a);
    doc->pushOnSpellStack(b);
    EXPECT_TRUE(doc->isActiveSpell(b));
    // Only the top of the stack is active: `a` becomes active again once `b` is popped.
    EXPECT_FALSE(doc->isActiveSpell(a));
    doc->popSpellStack();
    EXPECT_TRUE(doc->isActiveSpell(a));
    EXPECT_EQ(doc->spellStack(), (std::vector<Quelcom*>{a}));
}

TEST_F(Document, ClosingDeletesEveryNode) {
    Num* s = addValue(*doc, "S");
    Quelcom* a = addStep(*doc, "a", s);
    doc->addUserQuelcom(a);
    loadPass(*doc);
    // These references keep both nodes alive past close(), so that their links can be checked:
    // document, operand and dependents must all be undone.
    Ref<Quelcom> heldA(a), heldS(s);
    doc->close();
    EXPECT_EQ(doc->quelcomCount(), 0u);
    EXPECT_EQ(doc->userQuelcomCount(), 0u);
    EXPECT_EQ(heldA->document(), nullptr);
    EXPECT_TRUE(heldS->builtOnMe().empty());
    EXPECT_EQ(stepOf(heldA)->operandForKey("Reference parameter"), nullptr);
    doc->close();  // a second close does nothing
}

TEST_F(Document, WindowControllersReadFromAFileAreTakenOnceOutsideThePlayer) {
    Ref<Object> first = make<Object>(), second = make<Object>();
    doc->registerWindowController(first.get());
    // A null controller is ignored, hence two entries and not three.
    doc->registerWindowController(nullptr);
    doc->registerWindowController(second.get());
    EXPECT_EQ(doc->registeredWindowControllers().size(), 2u);
    // The player makes none, and keeps the list for nobody.
    EXPECT_TRUE(doc->makeWindowControllers().empty());
    SharedParameters::setPlayerMode(false);
    // The player's call above returned nothing but left the list alone, so both controllers are
    // still there, in order of registration. This call takes them, and the next one finds none.
    const std::vector<Ref<Object>> made = doc->makeWindowControllers();
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(made[0].get(), first.get());
    EXPECT_EQ(made[1].get(), second.get());
    EXPECT_TRUE(doc->makeWindowControllers().empty());  // once
    EXPECT_FALSE(doc->newWindowInhibitor());
    doc->setNewWindowInhibitor(true);
    EXPECT_TRUE(doc->newWindowInhibitor());
    // The list was emptied above, so one controller is registered again to give close() something
    // to drop.
    doc->registerWindowController(first.get());
    doc->close();
    EXPECT_TRUE(doc->registeredWindowControllers().empty());  // a closed document holds none
}
