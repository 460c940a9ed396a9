// The elements of a bubble: adding and removing them with their notifications and aggregate
// container, containment, vignette upkeep, precedence and deletion with contents.
#include "bubbles/BubbleTestSupport.h"
#include "bubbles/BulleContainer.h"
#include "core/Vignette.h"
#include "platform/Log.h"

using namespace vx;
using vxtest::parameter;
using vxtest::Posts;
using vxtest::userNode;

namespace {

// Drives bubbles through scope edits and checks what each edit leaves behind: the element list,
// the posted notifications, the aggregate container, the vignettes and the nodes' own scope
// fields. Several of these are kept side by side, so a test often checks that two of them agree
// after one call. A Posts collector is created after the setup and just before the edit, so that
// it records that edit alone. The vignette test loads whole states through initFromState and then
// calls the upkeep methods, while the other tests mostly build their scopes with bubble(),
// addElement and inScope.
class BubbleElementsTest : public vxtest::BubblesTest {};

TEST_F(BubbleElementsTest, AddingAnElementJoinsTheScopeAndItsDrawingGroup) {
    Ref<Bulle> b = bubble("B");
    Posts added(Bulle::kAdded);
    Ref<Parameter> p = parameter("p");
    p->setDocument(&doc);
    b->addElement(p.get());
    EXPECT_EQ(added.countOf(p.get()), 1u);
    EXPECT_EQ(p->bubble(), b.get());
    EXPECT_EQ(b->myElements().back().get(), p.get());

    // The first element made the aggregate container: a user node of the root, an element of the
    // root scope, holding the bubble (its father) and the element (which keeps its own father).
    auto* aggregate = as<ExplicitContainer>(b->bubbleOp()->plainBulleContainer());
    ASSERT_TRUE(aggregate);
    EXPECT_TRUE(doc.isUser(aggregate));
    EXPECT_EQ(aggregate->father(), doc.root.get());
    EXPECT_TRUE(root->hasElement(aggregate));
    EXPECT_EQ(aggregate->operation()->directOperandForKey(BulleContainer::kLink), b.get());
    EXPECT_EQ(b->father(), aggregate);
    EXPECT_TRUE(aggregate->containsObjectIdenticalTo(b.get()));
    EXPECT_TRUE(aggregate->containsObjectIdenticalTo(p.get()));
    // Containment would also hold for a node listed twice; the count shows that p went in exactly
    // once.
    EXPECT_EQ(vxtest::countIn(vxtest::members(*aggregate), p.get()), 1u);
    // The container joined the root scope on the way.
    EXPECT_EQ(added.objects, (std::vector<Object*>{aggregate, p.get()}));

    // The name is computed by the container's operation, so it has to run before the name can be
    // read.
    aggregate->operation()->performOperation();
    EXPECT_EQ(aggregate->nameText(), "Aggregate \"B\" and contents");
}

TEST_F(BubbleElementsTest, RefusedElementsChangeNothingAndPostNothing) {
    Ref<Bulle> b = bubble("B");
    Ref<Parameter> p = parameter("p");
    b->addElement(p.get());
    Ref<RootBulle> otherRoot = make<RootBulle>();
    Posts added(Bulle::kAdded);
    LogCapture logs;
    // p is already in, so the count starts at 1 and the third call below is a true duplicate.
    const size_t before = b->elementCount();
    b->addElement(nullptr);
    b->addElement(otherRoot.get());
    b->addElement(p.get());  // already an element: silently
    EXPECT_EQ(b->elementCount(), before);
    EXPECT_TRUE(added.objects.empty());
    EXPECT_EQ(logs.lines(), (std::vector<std::string>{"[Bulle addElement] called with nil",
                                                      "Attempt to insert rootBulle inside a bulle"}));
    // The refusal comes before the scope field is written: the other root does not end up pointing
    // at b.
    EXPECT_EQ(otherRoot->bubble(), nullptr);
}

TEST_F(BubbleElementsTest, RemovingAnElementLeavesItsScopeField) {
    Ref<Bulle> b = bubble("B");
    Ref<Parameter> p = parameter("p"), q = parameter("q");
    b->addElement(p.get());
    b->addElement(q.get());
    Quelcom* aggregate = b->bubbleOp()->plainBulleContainer();
    Posts removed(Bulle::kRemoved);
    b->removeElement(p.get());
    EXPECT_EQ(removed.objects, std::vector<Object*>{p.get()});
    EXPECT_EQ(vxtest::namesOf(b->myElements()), std::vector<std::string>{"q"});
    EXPECT_FALSE(as<Container>(aggregate)->containsObjectIdenticalTo(p.get()));
    // Removal takes p off the list and out of the container but leaves its scope field on b. A
    // non-null bubble() is therefore no proof of membership; the element list is.
    EXPECT_EQ(p->bubble(), b.get());

    // p has left both the scope and the container, so the container still covers every remaining
    // element and keeps the name for full contents.
    aggregate->operation()->performOperation();
    EXPECT_EQ(aggregate->nameText(), "Aggregate \"B\" and contents");
    // q leaves the container only and stays an element of b. The container now holds less than the
    // scope, and its next computation changes the name.
    as<Container>(aggregate)->removeObject(q.get());
    aggregate->operation()->performOperation();
    EXPECT_EQ(aggregate->nameText(), "Aggregate \"B\" and part of its content");
}

TEST_F(BubbleElementsTest, RecomputingMovesANodeOfBothListsToTheEnd) {
    Ref<Bulle> b = bubble("B");
    Ref<Parameter> p = parameter("p"), q = parameter("q"), r = parameter("r");
    b->addElement(p.get());
    b->addElement(q.get());
    // The scope starts as p, q. r is new and p stands in both lists, so p gives up its first place
    // and is appended after r, which gives q, r, p.
    b->recomputeBubbleAfterAdding({r, p}, {p});
    EXPECT_EQ(vxtest::namesOf(b->myElements()), (std::vector<std::string>{"q", "r", "p"}));
}

TEST_F(BubbleElementsTest, ContainmentAnswersTheDirectElementThatHoldsTheNode) {
    Ref<Bulle> outer = bubble("outer");
    Ref<Bulle> inner = bubble("inner", outer.get());
    Ref<Bulle> elsewhere = bubble("elsewhere");
    Ref<Parameter> deep = parameter("deep");
    inner->addElement(deep.get());
    Ref<Quelcom> loose = make<Quelcom>();

    EXPECT_EQ(inner->containsRecursively(deep.get()), deep.get());
    // deep belongs to inner and inner to outer. The answer is the last node met before reaching
    // outer, so it is inner and not deep itself.
    EXPECT_EQ(outer->containsRecursively(deep.get()), inner.get());
    EXPECT_EQ(outer->containsRecursively(inner.get()), inner.get());
    EXPECT_EQ(elsewhere->containsRecursively(deep.get()), nullptr);
    EXPECT_EQ(outer->containsRecursively(loose.get()), nullptr);
    EXPECT_EQ(root->containsRecursively(outer.get()), outer.get());
    // The root answers the element of its own that encloses the node, as any bubble does.
    EXPECT_EQ(root->containsRecursively(deep.get()), outer.get());

    NodeSet bundle;
    outer->bundleContentsRecursively(bundle);
    EXPECT_TRUE(bundle.contains(inner.get()) && bundle.contains(deep.get()));
    EXPECT_FALSE(bundle.contains(elsewhere.get()));

    // A scope chain that comes round (a faulty file) ends the walk.
    Ref<Bulle> a = make<Bulle>(), c = make<Bulle>();
    // With a in c and c in a, climbing by scope alone would meet neither outer nor null, so the
    // walk has to notice the repetition itself.
    a->setBubble(c.get());
    c->setBubble(a.get());
    EXPECT_EQ(outer->containsRecursively(a.get()), nullptr);
}

TEST_F(BubbleElementsTest, PrecedenceComesFromTheInterfaceOnceItIsComputed) {
    Ref<Bulle> b = bubble("B");
    Ref<Parameter> p = parameter("p"), i = parameter("i");
    Quelcom* q = b->addOperand(p.get());
    Quelcom* r1 = b->addResult(i.get());
    Quelcom* r2 = b->addResult(p.get());
    struct Case {
        uint32_t q, r1, r2, answer;
    };
    // In the first row the operand still has 0, and in the second r1 at 1 lies below the operand
    // at 4; both answer 0. In the third row 7 and 5 both exceed 3 and the larger, 7, is the
    // answer. The last row shows that a result equal to the operand is enough.
    for (const Case& k : {Case{0, 5, 5, 0}, Case{4, 1, 5, 0}, Case{3, 7, 5, 7}, Case{2, 2, 2, 2}}) {
        // Each round starts from 42, a value no row yields, so a field left untouched can be told
        // from one that was written.
        b->setPrecedence(42);
        b->setLayoutHint(42);
        q->setPrecedence(k.q);
        r1->setPrecedence(k.r1);
        r2->setPrecedence(k.r2);
        EXPECT_EQ(b->bullePrecedence(), k.answer);
        // An answer of 0 means that the interface is not ready: precedence and layout hint then
        // keep their 42 instead of being overwritten with 0.
        const uint32_t expected = k.answer ? k.answer : 42;
        EXPECT_EQ(b->precedence(), expected);
        EXPECT_EQ(b->layoutHint(), expected);
        if (k.answer) {
            EXPECT_EQ(r1->layoutHint(), k.answer);
        }
    }
    Ref<Bulle> empty = make<Bulle>();
    // Without any interface node there is nothing to wait for, so the answer is 1 and not the 0 of
    // an unfinished interface.
    EXPECT_EQ(empty->bullePrecedence(), 1u);
}

// Ties the vignette to the node through its representant. A test that needs the vignette to be
// found from the node registers it as a user with isOperandOf.
Ref<Vignette> vignetteOf(Quelcom* node) {
    Ref<Vignette> v = make<Vignette>();
    v->setRepresentant(node);
    return v;
}

TEST_F(BubbleElementsTest, TheVignetteListKeepsStepWithTheElements) {
    Ref<Bulle> b = make<Bulle>();
    Ref<Quelcom> e1 = userNode("e1"), e2 = userNode("e2"), e3 = userNode("e3");
    Ref<Vignette> v1 = vignetteOf(e1.get()), v2 = vignetteOf(e2.get()), v3 = vignetteOf(e3.get());
    // The first list holds the elements, the second the vignettes. Six vignettes face three
    // elements: the first three already match by index, and the check drops the surplus
    // duplicates.
    b->initFromState({e1, e2, e3}, {v1, v2, v3, vignetteOf(e1.get()), vignetteOf(e2.get()), vignetteOf(e3.get())}, {},
                     {});
    b->checkConsistency();
    EXPECT_EQ(b->vignettes(), (Bulle::NodeList{v1, v2, v3}));

    // A vignette further down moves up to its element.
    b->initFromState({e1, e2, e3}, {v1, v3, v2, vignetteOf(e1.get())}, {}, {});
    // v3 stands at index 1, where e2 needs v2. The check brings v2 forward from index 2, which
    // leaves v3 for e3, and cuts off the extra vignette of e1.
    b->checkConsistency();
    EXPECT_EQ(b->vignettes(), (Bulle::NodeList{v1, v2, v3}));

    // Rebuilding keeps each element's first vignette, makes plain ones where missing, and takes
    // elements without operation out of the scope.
    Ref<Quelcom> constant = make<Quelcom>();
    // The vignettes are in reverse order and constant, made without an operation, sits between the
    // two elements, so matching by index would fail here; matching has to go by the node each
    // vignette represents.
    b->initFromState({e1, constant, e2}, {v2, v1}, {}, {});
    b->reconstructVignettes();
    EXPECT_EQ(b->myElements(), (Bulle::NodeList{e1, e2}));
    ASSERT_EQ(b->vignettes().size(), 2u);
    EXPECT_EQ(b->vignettes()[0].get(), v1.get());
    EXPECT_EQ(b->vignettes()[1].get(), v2.get());

    // Removing an element removes the vignette at its index.
    b->removeElement(e1.get());
    // e1 was at index 0, and so was v1; only v2 is left, still level with e2.
    EXPECT_EQ(b->vignettes(), Bulle::NodeList{v2});

    // Compact documents list the elements themselves in the vignette slot: that is in step too.
    b->initFromState({e1, e2}, {e1, e2}, {}, {});
    b->checkConsistency();
    EXPECT_EQ(b->vignettes(), (Bulle::NodeList{e1, e2}));
}

TEST_F(BubbleElementsTest, AddingWithLayoutReusesTheNodesVignette) {
    Ref<Bulle> b = bubble("B");
    Ref<Quelcom> n = userNode("n");
    Ref<Vignette> v = vignetteOf(n.get());
    n->isOperandOf(v.get());  // a vignette counts among the users of what it represents
    Posts added(Bulle::kAdded);
    b->addElementWithLayout(n.get());
    EXPECT_EQ(added.countOf(n.get()), 1u);
    // The vignette in the list is v itself, found through n's users, and not a new one made beside
    // it.
    EXPECT_EQ(b->vignettes().back().get(), v.get());
    EXPECT_EQ(n->bubble(), b.get());

    Ref<Quelcom> m = userNode("m");
    b->addElementWithLayout(m.get());
    EXPECT_EQ(added.countOf(m.get()), 2u);  // through addElement, then once more
    b->addElementWithLayout(m.get());
    EXPECT_EQ(added.countOf(m.get()), 2u);
    // Takes back the user link registered by hand above, so that n does not keep v among its
    // users.
    n->isNoLongerOperandOf(v.get());
}

TEST_F(BubbleElementsTest, DeletingABubbleDeletesEverythingInIt) {
    Ref<Bulle> b = bubble("B");
    Ref<Bulle> nested = bubble("nested", b.get());
    Ref<Parameter> p = parameter("p"), deep = parameter("deep"), outside = parameter("outside");
    inScope(p, b.get());
    inScope(deep, nested.get());
    inScope(outside, root.get());
    Quelcom* q = b->addOperand(outside.get());
    Quelcom* r = b->addResult(p.get());
    Ref<Quelcom> reader = userNode("reader");
    inScope(reader, root.get());
    reader->operation()->connect(r, "x");
    Ref<Quelcom> aggregate(b->bubbleOp()->plainBulleContainer());
    Ref<Quelcom> nestedAggregate(nested->bubbleOp()->plainBulleContainer());
    ASSERT_TRUE(aggregate && nestedAggregate);
    // The nested bubble's drawing group lies in the outer one's.
    EXPECT_EQ(nestedAggregate->father(), aggregate.get());

    Posts deleted(Bulle::kDeleted);
    // q and r are raw pointers. These references keep both nodes alive, so that they can still be
    // examined after the deletion.
    Ref<Quelcom> keepQ(q), keepR(r);
    b->deleteQuelcom();
    // The nested bubble is deleted by way of b, yet each of the two posts exactly once.
    EXPECT_EQ(deleted.countOf(b.get()), 1u);
    EXPECT_EQ(deleted.countOf(nested.get()), 1u);
    for (Quelcom* gone : std::vector<Quelcom*>{b.get(), nested.get(), p.get(), deep.get(), q, r, aggregate.get(), nestedAggregate.get()})
        EXPECT_FALSE(doc.contains(gone)) << gone->description();
    EXPECT_TRUE(doc.contains(outside.get()));
    EXPECT_FALSE(root->hasElement(b.get()));
    EXPECT_FALSE(root->hasElement(aggregate.get()));
    EXPECT_FALSE(doc.root->containsObjectIdenticalTo(aggregate.get()));
    EXPECT_EQ(b->elementCount(), 0u);
    EXPECT_EQ(b->bubbleOp()->plainBulleContainer(), nullptr);
    // Nothing outside points into the deleted bubble.
    EXPECT_EQ(reader->operation()->directOperandForKey("x"), nullptr);
    // q was a user of outside through its alias. Deleting the bubble has to cut that link too,
    // since outside survives and would otherwise list a node that has left the document.
    EXPECT_FALSE(outside->builtOnMeAsCountedSet().contains(q));
}

}  // namespace
