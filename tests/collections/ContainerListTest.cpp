// Content lists: every edit keeps the members' whereUsed lists in step, both ways.
#include "collections/CollectionsTestSupport.h"
#include "core/NamedQuery.h"
#include "platform/Log.h"

using namespace vx;
using vxtest::countIn;
using vxtest::members;
using vxtest::named;

namespace {

// Google Test builds a new fixture object for each test, so c starts empty and a, b and d start
// unlisted; a test may leave them in whatever state it likes.
class ContainerListTest : public vxtest::CollectionsTest {
protected:
    // Each member of `c` is listed in its whereUsed once per occurrence in the content.
    static void expectConsistent(const Container& c) {
        // For a list a, b, a the node a has to name c twice and b once. The loop meets only nodes
        // still in the content, so a link left behind by a removed node goes unnoticed here, and
        // an empty container passes without a check.
        const std::vector<Quelcom*> list = members(c);
        for (Quelcom* m : list) EXPECT_EQ(countIn(m->whereUsed(), &c), countIn(list, m)) << m->nameText();
    }

    Ref<Container> c = make<Container>();
    Ref<Quelcom> a = named("a"), b = named("b"), d = named("d");
};

TEST_F(ContainerListTest, EditsKeepWhereUsedInStep) {
    struct Case {
        const char* what;
        // Receives the container and then the nodes named a, b and d. The lambdas capture nothing,
        // and their parameters hide the fixture members of the same names, so an edit touches only
        // the objects made for its own case.
        std::function<void(Container&, Quelcom*, Quelcom*, Quelcom*)> edit;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"add", [](Container& c, Quelcom* a, Quelcom* b, Quelcom*) { c.addObject(a); c.addObject(b); }, {"a", "b"}},
        {"insert at front", [](Container& c, Quelcom* a, Quelcom* b, Quelcom*) { c.addObject(a); c.insertObject(b, 0); },
         {"b", "a"}},
        {"insert at end", [](Container& c, Quelcom* a, Quelcom* b, Quelcom*) { c.addObject(a); c.insertObject(b, 1); },
         {"a", "b"}},
        {"replace", [](Container& c, Quelcom* a, Quelcom* b, Quelcom* d) { c.addObject(a); c.addObject(b); c.replaceObjectAtIndex(0, d); },
         {"d", "b"}},
        {"remove at index", [](Container& c, Quelcom* a, Quelcom* b, Quelcom*) { c.addObject(a); c.addObject(b); c.removeObjectAtIndex(0); },
         {"b"}},
        {"remove last", [](Container& c, Quelcom* a, Quelcom* b, Quelcom*) { c.addObject(a); c.addObject(b); c.removeLastObject(); },
         {"a"}},
        {"remove every occurrence", [](Container& c, Quelcom* a, Quelcom* b, Quelcom*) { c.addObject(a); c.addObject(b); c.addObject(a); c.removeObject(a); },
         {"b"}},
        {"duplicate kept", [](Container& c, Quelcom* a, Quelcom*, Quelcom*) { c.addObject(a); c.addObject(a); }, {"a", "a"}},
        {"remove all", [](Container& c, Quelcom* a, Quelcom* b, Quelcom*) { c.addObject(a); c.addObject(b); c.removeAllObjects(); }, {}},
        {"set content", [](Container& c, Quelcom* a, Quelcom* b, Quelcom* d) { c.addObject(a); c.setContent({Ref<Quelcom>(b), Ref<Quelcom>(d)}); },
         {"b", "d"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Container and nodes are made anew for each case, because links left by an earlier edit
        // would upset the counts of the next one.
        Ref<Container> box = make<Container>();
        Ref<Quelcom> x = named("a"), y = named("b"), z = named("d");
        k.edit(*box, x.get(), y.get(), z.get());
        // The nodes are made after the table, so it can't hold their pointers; the order is
        // compared through names instead.
        std::vector<std::string> names;
        for (Quelcom* m : members(*box)) names.push_back(m->nameText());
        EXPECT_EQ(names, k.expected);
        expectConsistent(*box);
        // Nodes that left the list no longer name the container.
        for (Quelcom* n : {x.get(), y.get(), z.get()}) {
            // This covers what expectConsistent can't reach. After "replace", for example, a is
            // gone from d, b, and a link from a to box would be stale.
            if (countIn(members(*box), n) == 0) {
                EXPECT_EQ(countIn(n->whereUsed(), box.get()), 0u) << n->nameText();
            }
        }
    }
}

TEST_F(ContainerListTest, NoneAndBadIndicesChangeNothing) {
    c->addObject(a.get());
    // With one member, an insert may go to 0 or 1, and a removal or replacement only to 0. The
    // indices 5, 3 and 2 used below are therefore all out of range.
    LogCapture logs;
    c->addObject(nullptr);
    c->insertObject(nullptr, 0);
    c->insertObject(b.get(), 5);
    c->removeObjectAtIndex(3);
    c->replaceObjectAtIndex(2, b.get());
    c->removeObject(d.get());  // absent
    EXPECT_EQ(members(*c), (std::vector<Quelcom*>{a.get()}));
    // b was offered by both a refused insert and a refused replacement. An entry here would mean
    // that the link was made before the index was checked.
    EXPECT_TRUE(b->whereUsed().empty());
    EXPECT_EQ(c->objertAtIndex(1), nullptr);
    EXPECT_EQ(c->objertAtIndex(0), a.get());
    // The message carries the refused index and the count at that moment, so changing its wording
    // breaks this test.
    EXPECT_TRUE(logs.contains("insertObject at 5 beyond 1 members ignored"));
}

TEST_F(ContainerListTest, RemoveWhereUsedEmptiesEveryListingContainer) {
    c->addObject(a.get());
    c->addObject(b.get());
    c->addObject(a.get());
    Ref<Container> other = make<Container>();
    other->addObject(a.get());
    // a has three links at this point, two to c and one to other. The call has to cope with a
    // container that turns up twice as well as with several containers, and must leave b in place.
    a->removeWhereUsed();
    EXPECT_EQ(members(*c), (std::vector<Quelcom*>{b.get()}));
    EXPECT_EQ(other->count(), 0u);
    EXPECT_TRUE(a->whereUsed().empty());
    expectConsistent(*c);
}

TEST_F(ContainerListTest, TagDescriptionsAndQueries) {
    struct Case {
        size_t members;
        const char* tag;
        float count;
        // The last index is the count less one, so an empty container has to give -1. Subtracting
        // in the unsigned type of the count would wrap to a huge number instead.
        float lastIndex;
    };
    for (const Case& k : {Case{0, "void", 0, -1}, Case{1, "1 element", 1, 0}, Case{3, "3 elements", 3, 2}}) {
        Ref<Container> box = make<Container>();
        // The temporary reference ends with this statement, so from then on box alone keeps the
        // node alive.
        for (size_t i = 0; i < k.members; ++i) box->addObject(make<Quelcom>().get());
        EXPECT_EQ(box->tagDescription(), k.tag);
        const QueryMethod* count = findQuery(*box, "queryCOUNT:");
        const QueryMethod* last = findQuery(*box, "queryLASTINDEX:");
        // An assertion rather than an expectation, since both pointers are dereferenced just
        // below.
        ASSERT_TRUE(count && last);
        EXPECT_EQ((*count)(*box), k.count);
        EXPECT_EQ((*last)(*box), k.lastIndex);
    }
}

TEST_F(ContainerListTest, ReadFromDataAnswersContainersOnly) {
    // The answer is the very object passed in, not a copy, and a subclass such as
    // ExplicitContainer qualifies too.
    EXPECT_EQ(Container::readFromData(c.get()).get(), c.get());
    Ref<ExplicitContainer> e = make<ExplicitContainer>();
    EXPECT_EQ(Container::readFromData(e.get()).get(), e.get());
    EXPECT_EQ(Container::readFromData(a.get()), nullptr);
    EXPECT_EQ(Container::readFromData(nullptr), nullptr);
}

TEST_F(ContainerListTest, ContainmentAndBundlesFollowNestedLists) {
    Ref<ExplicitContainer> outer = make<ExplicitContainer>();
    Ref<ExplicitContainer> inner = make<ExplicitContainer>();
    Ref<Container> computed = make<Container>();
    inner->addObject(a.get());
    computed->addObject(d.get());
    outer->addObject(inner.get());
    outer->addObject(computed.get());
    outer->addObject(b.get());

    EXPECT_TRUE(outer->containsRecursively(a.get()));
    EXPECT_TRUE(outer->containsRecursively(d.get()));  // any container member is searched
    EXPECT_FALSE(inner->containsRecursively(b.get()));

    // outer holds inner, computed and b; inner holds a, and computed holds d. The bundle therefore
    // gets inner, a, computed and b, but not d.
    NodeSet bundle;
    outer->bundleContentsRecursively(bundle);
    // Explicit members are opened, computed ones are not.
    EXPECT_TRUE(bundle.contains(inner.get()) && bundle.contains(a.get()) && bundle.contains(computed.get()));
    EXPECT_FALSE(bundle.contains(d.get()));

    // A container listed inside itself ends the walks instead of recursing forever.
    inner->addObject(outer.get());
    // The node searched for is in none of the lists, so the search can't stop early at a match and
    // has to go through the cycle.
    EXPECT_FALSE(outer->containsRecursively(make<Quelcom>().get()));
    NodeSet again;
    // The five are inner, a, outer, computed and b: outer itself is now reached through inner, and
    // d still stays out.
    EXPECT_EQ(outer->bundleContentsRecursively(again).size(), 5u);
    // Each of the two holds a reference to the other, so one link has to go before either can be
    // freed.
    inner->removeObject(outer.get());
}

TEST_F(ContainerListTest, ExplicitEditsRegisterTheirInverse) {
    vxtest::StandInDocument doc;
    vxtest::RecordingUndo undo;
    doc.undo = &undo;
    Ref<ExplicitContainer> e = make<ExplicitContainer>();
    // The container reaches the undo recorder through its document, so this has to come before the
    // first edit.
    e->setDocument(&doc);

    e->addObject(a.get());
    e->insertObject(b.get(), 0);
    e->removeObjectAtIndex(1);  // a
    // The selectors stand in the order of the edits, each naming the opposite operation: the two
    // additions are undone by removals, the removal by an insertion. runUndo then starts from the
    // newest.
    EXPECT_EQ(undo.selectors(),
              (std::vector<std::string>{"removeObjectAtIndex:", "removeObjectAtIndex:", "insertObject:atIndex:"}));
    EXPECT_EQ(members(*e), (std::vector<Quelcom*>{b.get()}));

    undo.runUndo();  // a comes back at 1
    EXPECT_EQ(members(*e), (std::vector<Quelcom*>{b.get(), a.get()}));
    undo.runUndo();  // b inserted at 0 goes
    EXPECT_EQ(members(*e), (std::vector<Quelcom*>{a.get()}));
    undo.runUndo();  // a added at count 0 goes
    EXPECT_EQ(e->count(), 0u);
    EXPECT_TRUE(a->whereUsed().empty() && b->whereUsed().empty());

    // Refused edits register nothing.
    const size_t before = undo.entries.size();
    // The list is empty again, so 4 is beyond the end for an insert and 0 names no member to
    // remove.
    e->insertObject(b.get(), 4);
    e->removeObjectAtIndex(0);
    e->addObject(nullptr);
    EXPECT_EQ(undo.entries.size(), before);
    // undo is destroyed before doc, being declared after it, so doc has to drop the pointer while
    // it is still valid.
    doc.undo = nullptr;
}

TEST_F(ContainerListTest, DeletingAnExplicitContainerReleasesItsMembers) {
    vxtest::StandInDocument doc;
    Ref<ExplicitContainer> e = make<ExplicitContainer>();
    e->setDocument(&doc);
    e->addObject(a.get());
    e->addObject(b.get());
    // Being listed and being drawn are separate links: e lists both nodes, but is the father of a
    // alone.
    a->setFather(e.get());
    Ref<Container> elsewhere = make<Container>();
    b->setFather(elsewhere.get());
    e->setForcedUpdate();
    EXPECT_TRUE(e->updateContents());
    e->deleteQuelcom();
    EXPECT_EQ(e->count(), 0u);
    EXPECT_TRUE(a->whereUsed().empty() && b->whereUsed().empty());
    // What was drawn in it is drawn nowhere now; what was drawn elsewhere stays there.
    EXPECT_EQ(a->father(), nullptr);
    // Deletion clears a father only where it is the deleted container, even though b was listed
    // there as well.
    EXPECT_EQ(b->father(), elsewhere.get());
    EXPECT_FALSE(doc.contains(e.get()));
}

}  // namespace
