// The bubble operation: interface keys with their move logs and time, the aggregate container it
// finds or makes, the lock, the icon, and its fixed answers.
#include <cmath>

#include "bubbles/BubbleIcons.h"
#include "bubbles/BubbleTestSupport.h"
#include "bubbles/BulleContainer.h"
#include "core/SharedParameters.h"
#include "core/VXUndoManager.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/String.h"

using namespace vx;
using vxtest::parameter;

namespace {

// Exercises the operation behind a bubble. Edits of the interface are written to two logs, one for
// operands and one for results, as pairs of old and new index, with kNotFound for the side that
// does not exist. Undo and redo pass through the same edits without logging. Further tests follow
// the aggregate container from being made or found again to nesting and locking, and the last ones
// reach classes and methods by name. Some tests change state that outlives them, such as the
// player mode, the icon store or the document's undo manager, and have to put it back.
constexpr uint32_t NF = BubbleOp::kNotFound;
using Moves = std::vector<std::pair<uint32_t, uint32_t>>;

// Reads the operand log from index from onwards as (old, new) pairs. NF on the left marks an
// insertion, NF on the right a removal, and two real indexes a swap.
Moves operandMoves(const BubbleOp& op, uint32_t from = 0) {
    Moves out;
    for (uint32_t k = from; k < op.movedOp(); ++k) out.emplace_back(op.movOpFromWithIndex(k), op.movOpToWithIndex(k));
    return out;
}

Moves resultMoves(const BubbleOp& op) {
    Moves out;
    for (uint32_t k = 0; k < op.movedRes(); ++k) out.emplace_back(op.movResFromWithIndex(k), op.movResToWithIndex(k));
    return out;
}

class BubbleOpTest : public vxtest::BubblesTest {
protected:
    void SetUp() override {
        BubblesTest::SetUp();
        b = bubble("B");
    }
    BubbleOp& op() const { return *b->bubbleOp(); }
    Ref<Bulle> b;
};

TEST_F(BubbleOpTest, InterfaceEditsAreLoggedAsMoves) {
    std::vector<Ref<Parameter>> outer;
    for (const char* n : {"a", "b", "c"}) {
        outer.push_back(parameter(n));
        outer.back()->setDocument(&doc);
        b->addOperand(outer.back().get());
    }
    EXPECT_EQ(operandMoves(op()), (Moves{{NF, 0}, {NF, 1}, {NF, 2}}));

    Ref<Parameter> d = parameter("d");
    d->setDocument(&doc);
    Ref<Quelcom> q = Operation::makeNode<InvisibleId>();
    b->insertOperand(d.get(), q.get(), 2);  // a b d c
    b->swapOperandAtIndex(0);               // b a d c
    b->removeOperandAtIndex(3);             // the key of the node at index 3 (c)
    // Skips the three moves of the setup. d goes in at 2 and pushes c to 3, the swap of a and b is
    // one move from 0 to 1, and removing c leaves 3 without a target.
    EXPECT_EQ(operandMoves(op(), 3), (Moves{{NF, 2}, {0, 1}, {3, NF}}));
    EXPECT_EQ(op().movedOp(), 6u);
    EXPECT_EQ(op().orderedKeys(), (std::vector<std::string>{"b", "a", "d"}));

    Ref<Parameter> inner = parameter("i"), j = parameter("j");
    inner->setDocument(&doc);
    j->setDocument(&doc);
    b->addResult(inner.get());
    b->addResult(j.get());
    b->swapResultAtIndex(0);
    b->removeResultAtIndex(0);
    // The swap puts j first, so the removal at 0 takes out j. The six operand moves above do not
    // appear here, as each side has its own log.
    EXPECT_EQ(resultMoves(op()), (Moves{{NF, 0}, {NF, 1}, {0, 1}, {0, NF}}));
    // Past the logged count there is no index.
    EXPECT_EQ(op().movOpFromWithIndex(99), NF);
    // Four moves are logged at 0 to 3, so 4 is the first index past the end. NF also marks
    // insertions and removals, so only a comparison with the count tells these cases apart.
    EXPECT_EQ(op().movResToWithIndex(4), NF);
}

TEST_F(BubbleOpTest, TheLogsGrowPastAHundredEdits) {
    Ref<Parameter> p = parameter("p");
    p->setDocument(&doc);  // the removed interface nodes stay connected to it until it goes
    // Each round logs an insertion and a removal, so 150 rounds give 300 moves while the interface
    // itself ends up empty.
    for (int i = 0; i < 150; ++i) {
        b->addOperand(p.get());
        b->removeOperandAtIndex(0);
    }
    EXPECT_EQ(op().movedOp(), 300u);
    // The last round fills 298 with the insertion (NF, 0) and 299 with the removal (0, NF), which
    // shows that late entries are kept intact after the logs have grown.
    EXPECT_EQ(op().movOpFromWithIndex(298), NF);
    EXPECT_EQ(op().movOpToWithIndex(298), 0u);
    EXPECT_EQ(op().movOpFromWithIndex(299), 0u);
    EXPECT_EQ(op().movOpToWithIndex(299), NF);
    EXPECT_TRUE(op().orderedKeys().empty());
}

TEST_F(BubbleOpTest, UndoingOrRedoingAnEditLogsNoMove) {
    VXUndoManager undo;
    doc.undo = &undo;
    Ref<Parameter> p = parameter("p");
    b->addOperand(p.get());
    // Closes the group that holds the added operand, so that undo() takes it back as one step.
    undo.endUndoGrouping();
    EXPECT_EQ(op().movedOp(), 1u);

    LogCapture logs;
    undo.undo();
    EXPECT_TRUE(b->operands().empty());
    EXPECT_EQ(op().coupleForKey("p"), nullptr);
    undo.redo();
    ASSERT_EQ(b->operands().size(), 1u);
    EXPECT_EQ(op().directOperandForKey("p"), p.get());
    // The undo removes the operand and the redo inserts it again, but the count stays at 1;
    // logging them would have made it 3.
    EXPECT_EQ(op().movedOp(), 1u);
    const std::vector<std::string> lines = logs.lines();
    EXPECT_GE(std::count(lines.begin(), lines.end(), "BubbleOp jumping over movedOp++"), 2);
    // The manager is a local, so the document has to let go of it before it is destroyed.
    doc.undo = nullptr;
}

TEST_F(BubbleOpTest, EditsStampTheTime) {
    const double before = secondsSinceReferenceDate();
    // Zero is far below the current time, so a stamp made by the insertion cannot be missed. It
    // must then lie between the time taken before the edit and the time read afterwards.
    op().setTime(0.0);
    op().insertResultWithKey("r", 0);
    EXPECT_GE(op().time(), before);
    EXPECT_LE(op().time(), secondsSinceReferenceDate());

    // Renaming a key moves its operand and logs no move.
    Ref<Parameter> p = parameter("p");
    b->addOperand(p.get());
    const uint32_t moves = op().movedOp();
    op().setTime(0.0);
    op().replaceKey("p", "renamed");
    EXPECT_GT(op().time(), 0.0);
    EXPECT_EQ(op().movedOp(), moves);
    EXPECT_EQ(op().directOperandForKey("renamed"), p.get());
    EXPECT_EQ(op().coupleForKey("p"), nullptr);
}

TEST_F(BubbleOpTest, FixedAnswers) {
    EXPECT_TRUE(op().multipleOutput());
    EXPECT_FALSE(op().mainOutputValid());
    // Classes are compared by address: the answer has to be the Bulle class object itself.
    EXPECT_EQ(&op().expectedResult(), &Bulle::staticClass());
    EXPECT_EQ(op().isa().version(), 7);
    EXPECT_EQ(b->representant(), b.get());
    EXPECT_FALSE(b->linksPersistently());
    EXPECT_EQ(b->copy(), nullptr);
    EXPECT_EQ(b->tagDescription(), "0 elements");
    // readFromData hands back the very node it is given if that is a bubble, and null for a
    // parameter.
    EXPECT_EQ(Bulle::readFromData(b.get()).get(), b.get());
    EXPECT_EQ(Bulle::readFromData(parameter("p").get()), nullptr);

    // Made without a bubble, the operation makes an empty one, stamped now.
    const double before = secondsSinceReferenceDate();
    Ref<Quelcom> fresh = Operation::makeNode<BubbleOp>();
    auto* made = as<Bulle>(fresh.get());
    ASSERT_TRUE(made);
    EXPECT_TRUE(made->myElements().empty() && made->operands().empty() && made->results().empty());
    EXPECT_TRUE(made->alwaysUpdate());
    // A new bubble has no centre yet, which is stored as NaN. NaN is unequal even to itself, so
    // isnan is needed here and a plain comparison would fail.
    EXPECT_TRUE(std::isnan(made->currentCenter().x) && std::isnan(made->currentCenter().y));
    EXPECT_GE(made->bubbleOp()->time(), before);

    // An operation without its bubble has no keys to give.
    BubbleOp lone;
    LogCapture logs;
    EXPECT_TRUE(lone.orderedKeys().empty());
    EXPECT_TRUE(logs.contains("Called orderedKeys with Bulle not fully initialised !"));
}

TEST_F(BubbleOpTest, TheRootHasNoAggregateContainer) {
    EXPECT_EQ(root->bubbleOp()->performOperation(), 2u);
    EXPECT_EQ(root->bubbleOp()->bulleContainer(), nullptr);
    Ref<Parameter> p = parameter("p");
    inScope(p, root.get());
    // In an ordinary bubble the first element brings the container into being; in the root it does
    // not, although p has joined the scope.
    EXPECT_EQ(root->bubbleOp()->plainBulleContainer(), nullptr);
    EXPECT_EQ(p->bubble(), root.get());
}

TEST_F(BubbleOpTest, AnExistingContainerIsFoundAndKept) {
    Quelcom* made = op().bulleContainer();
    ASSERT_TRUE(made);
    const size_t nodes = doc.nodes.size();
    // Only the operation's own reference is dropped. The container still uses the bubble, and that
    // is how the next computation finds it.
    op().forgetBulleContainer();
    EXPECT_EQ(op().performOperation(), 2u);  // found again among the bubble's users
    EXPECT_EQ(op().plainBulleContainer(), made);
    EXPECT_EQ(op().performOperation(), 2u);
    // An unchanged node count shows that no second container was made and then put in place of the
    // first.
    EXPECT_EQ(doc.nodes.size(), nodes);
    EXPECT_EQ(op().bulleContainer(), made);
}

TEST_F(BubbleOpTest, ContainersNestAsTheirBubblesDo) {
    Ref<Parameter> p = parameter("p");
    inScope(p, b.get());
    Ref<Bulle> inner = bubble("inner", b.get());
    Ref<Parameter> deep = parameter("deep");
    inScope(deep, inner.get());
    Quelcom* outerBox = op().plainBulleContainer();
    Quelcom* innerBox = inner->bubbleOp()->plainBulleContainer();
    ASSERT_TRUE(outerBox && innerBox);
    // Each bubble lies in its own container, and the inner container lies in the outer one. The
    // drawing nesting from inner upwards is therefore inner, innerBox, outerBox.
    EXPECT_EQ(innerBox->father(), outerBox);
    EXPECT_EQ(inner->father(), innerBox);
    EXPECT_TRUE(as<Container>(innerBox)->containsObjectIdenticalTo(deep.get()));
    EXPECT_TRUE(as<Container>(outerBox)->containsObjectIdenticalTo(innerBox));

    // Elements drawn in the enclosing group move into the new one; others are listed only.
    Ref<Bulle> late = bubble("late");
    Ref<Parameter> drawn = parameter("drawn"), elsewhere = parameter("elsewhere");
    doc.addUserQuelcom(drawn.get());       // drawn in All
    doc.addUserQuelcom(elsewhere.get());
    Ref<ExplicitContainer> other = make<ExplicitContainer>();
    other->setDocument(&doc);
    doc.moveQuelcom(elsewhere.get(), other.get());
    // Both elements are in the scope before the container is asked for, so it meets nodes that are
    // already drawn: drawn in the enclosing group, elsewhere in a group of its own.
    late->initFromState({drawn, elsewhere}, {}, {}, {});
    Quelcom* box = late->bubbleOp()->bulleContainer();
    EXPECT_EQ(drawn->father(), box);
    EXPECT_FALSE(doc.root->containsObjectIdenticalTo(drawn.get()));
    EXPECT_EQ(elsewhere->father(), other.get());
    EXPECT_TRUE(as<Container>(box)->containsObjectIdenticalTo(elsewhere.get()));
}

TEST_F(BubbleOpTest, ALockedBubbleShowsOnlyItsResults) {
    Ref<Parameter> p = parameter("p");
    inScope(p, b.get());
    Quelcom* r = b->addResult(p.get());
    auto* box = as<Container>(op().bulleContainer());
    ASSERT_TRUE(box);
    Operation* boxOp = box->operation();
    op().setLocked(true);
    // The drawn content is worked out when the container computes, so its operation runs after
    // each change of the lock and before the content is read.
    EXPECT_EQ(boxOp->performOperation(), 2u);
    ASSERT_TRUE(box->drawableContent());
    EXPECT_EQ(*box->drawableContent(), Bulle::NodeList{Ref<Quelcom>(r)});
    // Nodes inside report the lock.
    EXPECT_EQ(p->isInsideLockedBulle(), b.get());
    op().setLocked(false);
    boxOp->performOperation();
    // Unlocked, there is no substitute list at all, which differs from an empty list: callers have
    // to test the pointer before they use it.
    EXPECT_EQ(box->drawableContent(), nullptr);
    EXPECT_EQ(p->isInsideLockedBulle(), nullptr);

    // A container whose bubble went away shows nothing and is not computed.
    Ref<Quelcom> orphan = Operation::makeNode<BulleContainer>();
    EXPECT_EQ(orphan->operation()->performOperation(), 1u);
    EXPECT_EQ(orphan->operation()->vignetteClass(), Class::named("Vignette"));
    EXPECT_TRUE(orphan->isKindOf<ExplicitContainer>());
}

TEST_F(BubbleOpTest, TheIconComesFromTheImageStore) {
    Ref<Object> icon = str("icon image"), fallback = str("bubble image");
    BubbleIcons::setImage("gear", "", icon.get());
    BubbleIcons::setImage("bubble", "", fallback.get());
    BubbleIcons::setImage("gear", "com.example.icons", str("bundled gear").get());
    struct Case {
        const char* name;
        const char* bundle;
        const char* expected;
    };
    // The first two rows show that the bundle decides between two images stored under one name. An
    // unknown name falls back to the image named bubble, and so does a name or bundle containing a
    // path step, even though gear itself is in the store.
    for (const Case& k : {Case{"gear", nullptr, "icon image"}, Case{"gear", "com.example.icons", "bundled gear"},
                          Case{"missing", nullptr, "bubble image"}, Case{"../gear", nullptr, "bubble image"},
                          Case{"gear", "../com.example.icons", "bubble image"}}) {
        SCOPED_TRACE(k.name);
        // The string is a temporary that ends with this statement, so the operation must keep its
        // own hold on it until loadIcon reads it.
        op().setImageName(str(k.name).get());
        op().setBundleName(k.bundle ? str(k.bundle).get() : nullptr);
        op().loadIcon();
        ASSERT_TRUE(b->bitmapRep());
        EXPECT_EQ(b->bitmapRep()->description(), k.expected);
    }
    // Outside the player a missing icon is reported.
    SharedParameters::setPlayerMode(false);
    LogCapture logs;
    op().setImageName(str("missing").get());
    op().setBundleName(nullptr);
    op().loadIcon();
    // The mode is shared by the whole program. It is restored before the check, so that later
    // tests run in player mode whatever the outcome.
    SharedParameters::setPlayerMode(true);
    EXPECT_TRUE(logs.contains("Could not find bulle icon with name missing"));
    // The image store is shared too, and the images set here would otherwise be found by later
    // tests.
    BubbleIcons::clear();
}

TEST_F(BubbleOpTest, EveryClassIsRegisteredUnderItsName) {
    struct Case {
        const char* name;
        int version;
    };
    for (const Case& k : {Case{"Bulle", 0}, Case{"RootBulle", 0}, Case{"BubbleOp", 7}, Case{"BulleContainer", 0},
                          Case{"RoutingId", 0}, Case{"InvisibleId", 0}, Case{"Molasse", 0}, Case{"Container", 1},
                          Case{"ExplicitContainer", 0}}) {
        const Class* c = Class::named(k.name);
        ASSERT_TRUE(c) << k.name;
        EXPECT_EQ(c->version(), k.version) << k.name;
        Ref<Object> made = c->create();
        ASSERT_TRUE(made) << k.name;
        // An object made by way of the name must report this exact class object; one of a
        // superclass or subclass would not do.
        EXPECT_EQ(&made->isa(), c);
    }
    EXPECT_TRUE(Class::named("InvisibleId")->isSubclassOf(*Class::named("RoutingId")));
    EXPECT_TRUE(Class::named("RootBulle")->isSubclassOf(*Class::named("Bulle")));
}

}  // namespace

namespace {

TEST_F(BubbleOpTest, LayersBelowReachScopesByName) {
    using NodeList = std::vector<Quelcom*>;
    Ref<Parameter> p = parameter("p"), loose = parameter("loose");
    inScope(p, b.get());
    Quelcom* q = b->addOperand(p.get());
    Quelcom* r = b->addResult(p.get());
    const Class& bulle = *Class::named("Bulle");
    // Methods are found by their name as text, with the signature spelled out by the caller. The
    // results are pointers, so they are checked before the first call.
    auto* elements = bulle.method<NodeList(Quelcom&)>("myElements");
    auto* operands = bulle.method<NodeList(Quelcom&)>("operands");
    auto* results = bulle.method<NodeList(Quelcom&)>("results");
    auto* check = bulle.method<void(Quelcom&)>("checkConsistency");
    ASSERT_TRUE(elements && operands && results && check);
    EXPECT_EQ((*elements)(*b), NodeList{p.get()});
    EXPECT_EQ((*operands)(*b), NodeList{q});
    EXPECT_EQ((*results)(*b), NodeList{r});
    (*check)(*b);
    // A root bubble answers through its superclass.
    auto* rootElements = Class::named("RootBulle")->method<NodeList(Quelcom&)>("myElements");
    ASSERT_TRUE(rootElements);
    EXPECT_EQ((*rootElements)(*root).size(), root->elementCount());

    auto* build = Class::named("RootBulle")->method<Ref<Quelcom>(const NodeList&)>("rootBulleWithRoot:");
    ASSERT_TRUE(build);
    Ref<Quelcom> built = (*build)(NodeList{loose.get(), p.get()});
    auto* builtRoot = as<RootBulle>(built.get());
    ASSERT_TRUE(builtRoot);
    // p already belongs to b and is left out; only loose, which had no scope, becomes an element
    // of the new root.
    EXPECT_EQ(builtRoot->myElements(), Bulle::NodeList{loose});

    auto* bundle = Class::named("ExplicitContainer")->method<void(Quelcom&, NodeSet&)>("bundleContentsRecursively:");
    ASSERT_TRUE(bundle);
    NodeSet set;
    (*bundle)(*b->bubbleOp()->plainBulleContainer(), set);
    // Bundling from the container takes in the bubble itself as well as its element, whereas a
    // container holding only the contents would miss b.
    EXPECT_TRUE(set.contains(b.get()) && set.contains(p.get()));
    // loose is declared before built and so outlives it; its scope field is cleared while the new
    // root still exists.
    loose->setBubble(nullptr);
}

}  // namespace
