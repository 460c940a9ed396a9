// Archives of scopes: a document's content [All, root scope] written and read back gives the same
// graph; the compact format's vignette slot; older versions of the bubble operation.
#include <cmath>

#include "bubbles/BubbleTestSupport.h"
#include "bubbles/BulleContainer.h"
#include "platform/Array.h"
#include "platform/Log.h"
#include "platform/String.h"

using namespace vx;
using vxtest::namesOf;
using vxtest::parameter;
using vxtest::userNode;

namespace {

// Builds one small graph that crosses a scope border in both directions, to be written and read
// back. Nodes that were read are collected in read_ and deleted in TearDown, so a test need not
// delete what readBack gives it.
class BubbleArchiveTest : public vxtest::BubblesTest {
protected:
    // root: speed (user node), B, reader; B: inner (computed from B's operand), level; B's
    // interface: operand "speed" (outer speed), result "level" (inner level), read by reader.
    void SetUp() override {
        BubblesTest::SetUp();
        speed = parameter("speed", 2.0f);
        doc.addUserQuelcom(speed.get());
        root->addElement(speed.get());
        b = bubble("B");
        // addOperand returns the interface node of B, and inner is connected to that node, not to
        // speed itself; in the same way reader uses r, not level. These are the indirections that
        // are resolved after reading.
        q = b->addOperand(speed.get());
        inner = userNode("inner");
        inScope(inner, b.get());
        inner->operation()->connect(q, "x");
        level = parameter("level", 7.0f);
        inScope(level, b.get());
        r = b->addResult(level.get());
        reader = userNode("reader");
        inScope(reader, root.get());
        reader->operation()->connect(r, "x");

        // The numbers and strings set here all differ, so that a swapped or lost field shows after
        // reading. The numbers are exact in binary, which lets the tests compare them with
        // EXPECT_EQ.
        b->setHasLayout(true);
        b->setLayoutSize({120.0f, 80.0f});
        b->setCurrentCenter({3.5f, -4.0f});
        op()->setImageName(str("gear").get());
        op()->setPassword(str("secret").get());
        op()->setBundleName(str("com.example.icons").get());
        op()->setLocked(true);
        op()->setReferenced(true);
        op()->setTime(1234.5);
    }
    BubbleOp* op() const { return b->bubbleOp(); }

    Ref<Array> content() const { return make<Array>(std::vector<Ref<Object>>{doc.root, doc.scope}); }

    // Reads a content back; its nodes are deleted with the test.
    Ref<Array> readBack(const std::vector<uint8_t>& bytes, NodeCoderContext* context = nullptr) {
        NodeCoderContext& used = context ? *context : ownContext_;
        Ref<Array> c = vxtest::unarchive<Array>(bytes, &used);
        EXPECT_TRUE(c && c->count() == 2);
        // These references keep the nodes alive after a test's own context has gone, until
        // TearDown deletes them.
        read_.insert(read_.end(), used.depot().begin(), used.depot().end());
        return c;
    }
    void TearDown() override {
        for (const Ref<Quelcom>& n : read_) n->deleteQuelcomNoUpdate();
        read_.clear();
        BubblesTest::TearDown();
    }

    Ref<Parameter> speed, level;
    Ref<Bulle> b;
    Quelcom* q = nullptr;
    Quelcom* r = nullptr;
    Ref<Quelcom> inner, reader;

private:
    NodeCoderContext ownContext_;
    std::vector<Ref<Quelcom>> read_;
};

// Looks only at the scope's direct elements, not inside nested bubbles, and gives the first match
// or null. Interface nodes are not elements, so "speed" finds the parameter in the root scope and
// not B's operand node of the same name.
Quelcom* elementNamed(const Bulle& scope, const std::string& name) {
    for (const auto& e : scope.myElements())
        if (e->nameText() == name) return e.get();
    return nullptr;
}

TEST_F(BubbleArchiveTest, AContentReadsBackAsTheSameGraph) {
    NodeCoderContext readContext;
    Ref<Array> c = readBack(vxtest::archive(content().get()), &readContext);
    ASSERT_TRUE(c);
    auto* all = as<ExplicitContainer>(c->objertAtIndex(0));
    auto* root2 = as<RootBulle>(c->objertAtIndex(1));
    ASSERT_TRUE(all && root2);
    EXPECT_EQ(all->nameText(), "All");
    EXPECT_EQ(namesOf(root2->myElements()), namesOf(root->myElements()));
    ASSERT_TRUE(root2->bubbleOp());

    auto* b2 = as<Bulle>(elementNamed(*root2, "B"));
    ASSERT_TRUE(b2);
    EXPECT_EQ(b2->bubble(), root2);
    EXPECT_EQ(namesOf(b2->myElements()), (std::vector<std::string>{"inner", "level"}));
    for (const auto& e : b2->myElements()) EXPECT_EQ(e->bubble(), b2);
    ASSERT_EQ(b2->operands().size(), 1u);
    ASSERT_EQ(b2->results().size(), 1u);
    Quelcom* q2 = b2->operands()[0].get();
    Quelcom* r2 = b2->results()[0].get();
    EXPECT_EQ(q2->nameText(), "speed");
    EXPECT_EQ(q2->bubble(), b2);
    EXPECT_EQ(q2->operation()->flavor(), 0u);
    EXPECT_EQ(r2->operation()->flavor(), 1u);
    EXPECT_TRUE(q2->isKindOf<Quelcom>() && q2->operation()->isKindOf<InvisibleId>());

    // The bubble's fields, written by its operation.
    BubbleOp* op2 = b2->bubbleOp();
    ASSERT_TRUE(op2);
    EXPECT_TRUE(b2->hasLayout());
    EXPECT_EQ(b2->layoutSize().width, 120.0f);
    EXPECT_EQ(b2->layoutSize().height, 80.0f);
    EXPECT_EQ(b2->currentCenter().x, 3.5f);
    EXPECT_EQ(b2->currentCenter().y, -4.0f);
    EXPECT_EQ(op2->imageName()->utf8(), "gear");
    EXPECT_EQ(op2->password()->utf8(), "secret");
    EXPECT_EQ(op2->bundleName()->utf8(), "com.example.icons");
    EXPECT_TRUE(op2->isLocked());
    EXPECT_TRUE(op2->referenced());
    EXPECT_EQ(op2->time(), 1234.5);
    EXPECT_EQ(op2->movedOp(), 0u);  // the logs start again

    // The links between scopes: the operand table names the outer node, values still alias.
    Quelcom* speed2 = elementNamed(*root2, "speed");
    Quelcom* inner2 = elementNamed(*b2, "inner");
    Quelcom* level2 = elementNamed(*b2, "level");
    Quelcom* reader2 = elementNamed(*root2, "reader");
    ASSERT_TRUE(speed2 && inner2 && level2 && reader2);
    // The outer speed is recorded twice: in the bubble operation's table under its name, and in
    // the interface node's operation under kInvisible. For the result, the recorded node is the
    // inner one, level.
    EXPECT_EQ(op2->directOperandForKey("speed"), speed2);
    EXPECT_EQ(q2->operation()->directOperandForKey(InvisibleId::kInvisible), speed2);
    EXPECT_EQ(r2->operation()->directOperandForKey(InvisibleId::kInvisible), level2);
    // The alias comes back with the first computation of the interface nodes.
    q2->operation()->performOperation();
    r2->operation()->performOperation();
    // Both interface nodes have computed by now, which the resolving relies on. Afterwards inner's
    // x is the outer speed and reader's x is the inner level, with no interface node between them.
    inner2->operation()->resolveIndirections();
    reader2->operation()->resolveIndirections();
    EXPECT_EQ(inner2->operation()->operandForKey("x"), speed2);
    EXPECT_EQ(reader2->operation()->operandForKey("x"), level2);

    // The drawing group: the aggregate container holds the bubble and its elements.
    Quelcom* box2 = op2->bulleContainer();
    ASSERT_TRUE(box2);
    EXPECT_TRUE(box2->operation()->isKindOf<BulleContainer>());
    EXPECT_EQ(b2->father(), box2);
    EXPECT_TRUE(all->containsObjectIdenticalTo(box2));
    EXPECT_TRUE(as<Container>(box2)->containsObjectIdenticalTo(inner2));
    EXPECT_EQ(speed2->father(), all);

    // Every node read is in the depot.
    EXPECT_GE(readContext.depot().size(), 10u);
}

TEST_F(BubbleArchiveTest, TheCompactFormatListsTheElementsInTheVignetteSlot) {
    NodeCoderContext compact(NodeCoderContext::kCompactFlavour);
    // The compact context serves only for writing. Reading uses the fixture's default context, so
    // the reader is not told of the flavour.
    Ref<Array> c = readBack(vxtest::archive(content().get(), &compact));
    ASSERT_TRUE(c);
    auto* root2 = as<RootBulle>(c->objertAtIndex(1));
    ASSERT_TRUE(root2);
    auto* b2 = as<Bulle>(elementNamed(*root2, "B"));
    ASSERT_TRUE(b2);
    EXPECT_EQ(b2->vignettes(), b2->myElements());
    // The lists are in step: removing an element takes the same entry from both.
    Ref<Quelcom> first = b2->myElements()[0];
    b2->removeElement(first.get());
    EXPECT_EQ(b2->vignettes(), b2->myElements());
    EXPECT_EQ(b2->elementCount(), 1u);
}

// Writes the fields of version 2: layout flag, time, size, icon, state.
class VersionTwoBubbleOp : public BubbleOp {
public:
    void encodeWithCoder(TypedArchiver& coder) const override {
        // Calls Operation's encoder directly and skips BubbleOp's, which would write the current
        // fields. What follows must keep its order and types, because the reader takes the fields
        // in the sequence they were written.
        Operation::encodeWithCoder(coder);
        const Bulle* b = bubble();
        coder.encodeChar(1);
        coder.encodeDouble(77.0);
        coder.encodeSize(10.0f, 20.0f);
        coder.encodeObject(b->bitmapRep());
        coder.encodeObject(b->stateList(false).get());
    }
    // The archive must name BubbleOp, not this test class, so that reading makes a plain BubbleOp
    // and setRecordedVersion finds the entry by that name.
    const Class& classForArchiver() const override { return BubbleOp::staticClass(); }
};

TEST_F(BubbleArchiveTest, AVersionTwoArchiveCarriesNoCentreNamesLockOrScope) {
    Ref<VersionTwoBubbleOp> old = make<VersionTwoBubbleOp>();
    Ref<Quelcom> node = old->initWithRepresentant(nullptr);
    node->setOperation(old.get());
    auto* b2 = as<Bulle>(node.get());
    b2->setName("old");
    b2->setBubble(root.get());
    b2->setBitmapRep(str("old icon").get());
    Ref<Parameter> e = parameter("e");
    b2->initFromState({e}, {}, {}, {});

    std::vector<uint8_t> bytes = vxtest::archive(node.get());
    // The encoder above wrote the version 2 fields, but nothing in the archive says so yet.
    // Patching the recorded version to 2 makes the reader choose the old layout; without it these
    // bytes would be taken for the newer fields.
    ASSERT_TRUE(vxtest::setRecordedVersion(bytes, "BubbleOp", 2));
    Ref<Bulle> back = vxtest::unarchive<Bulle>(bytes);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->hasLayout());
    EXPECT_EQ(back->layoutSize().width, 10.0f);
    EXPECT_EQ(back->bubbleOp()->time(), 77.0);
    // NaN never equals itself, so the unset centre needs isnan, not EXPECT_EQ.
    EXPECT_TRUE(std::isnan(back->currentCenter().x));  // as made
    EXPECT_EQ(back->bubble(), nullptr);                  // not from the archive
    EXPECT_EQ(back->bubbleOp()->imageName(), nullptr);
    EXPECT_FALSE(back->bubbleOp()->isLocked());
    ASSERT_TRUE(back->bitmapRep());
    EXPECT_EQ(back->bitmapRep()->description(), "old icon");
    EXPECT_EQ(namesOf(back->myElements()), std::vector<std::string>{"e"});
    // The elements get their scope link from the bubble being read, even though the bubble itself
    // comes back without one.
    EXPECT_EQ(back->myElements()[0]->bubble(), back.get());
}

TEST_F(BubbleArchiveTest, TheIconIsNotWrittenWhenItHasAName) {
    b->setBitmapRep(str("drawn icon").get());
    Ref<Array> c = readBack(vxtest::archive(content().get()));
    ASSERT_TRUE(c);
    auto* b2 = as<Bulle>(elementNamed(*as<RootBulle>(c->objertAtIndex(1)), "B"));
    ASSERT_TRUE(b2);
    // "gear" is not in the image store: the bubble has no icon (the store has no "bubble" either).
    EXPECT_EQ(b2->bitmapRep(), nullptr);
}

TEST_F(BubbleArchiveTest, AStateThatIsNotFourListsOfNodesIsReadAsFarAsItGoes) {
    Ref<Bulle> fresh = make<Bulle>();
    LogCapture logs;
    // Two entries where four lists are expected: a list holding a node and a string, then
    // something that is no list at all. The node is kept, the string is dropped with a log line,
    // and the missing lists stay empty. The logged count of 2 includes the entry that is not a
    // list.
    Ref<MutableArray> state = make<MutableArray>();
    state->addObject(make<Array>(std::vector<Ref<Object>>{parameter("kept"), str("stray")}));
    state->addObject(str("not a list"));
    fresh->initFromState(state.get());
    EXPECT_EQ(namesOf(fresh->myElements()), std::vector<std::string>{"kept"});
    EXPECT_TRUE(fresh->vignettes().empty() && fresh->operands().empty() && fresh->results().empty());
    EXPECT_TRUE(logs.contains("Bulle state holds 2 lists in place of 4"));
    EXPECT_TRUE(logs.contains("a NSString among the elements left out"));
    EXPECT_TRUE(fresh->alwaysUpdate());
}

TEST_F(BubbleArchiveTest, AnOldDocumentGetsARootScopeBuiltFromItsRootContainer) {
    Ref<Parameter> loose = parameter("loose"), placed = parameter("placed");
    // placed is given a scope here, b already sits in the root scope, and loose has none. Only
    // loose is taken, because a node that has a scope keeps it.
    placed->setBubble(b.get());
    Ref<RootBulle> built = RootBulle::rootBulleWithRoot({loose, placed, b});
    ASSERT_TRUE(built->bubbleOp());
    EXPECT_EQ(namesOf(built->myElements()), std::vector<std::string>{"loose"});
    EXPECT_EQ(loose->bubble(), built.get());
    EXPECT_EQ(placed->bubble(), b.get());
    // speed already belongs to the root scope, so only the class of the result is checked here.
    Ref<Quelcom> byName = RootBulle::makeRootScope({speed.get()});
    EXPECT_TRUE(byName->isKindOf<RootBulle>());
}

}  // namespace
