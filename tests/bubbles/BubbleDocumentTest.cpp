// A bubble in a real document: the document makes its root container and root scope by class
// name, and update passes carry values into and out of the bubble through its interface nodes.
#include <algorithm>
#include <chrono>
#include <random>

#include "bubbles/BubbleTestSupport.h"
#include "core/SharedParameters.h"
#include "core/VXDocument.h"
#include "platform/ManualMainLoop.h"

using namespace vx;
using namespace std::chrono_literals;

namespace {

// Computes twice its "x" operand (a Parameter).
class Doubler : public Operation {
public:
    Ref<Quelcom> initWithRepresentant(Quelcom* node) override {
        Ref<Quelcom> rep = Operation::initWithRepresentant(node);
        initOperandsWithKeys({"x"});
        return rep;
    }
    const Class& expectedResult() const override { return Parameter::staticClass(); }
    void updateDefinition() override { setStatus(operandForKey("x") ? 0 : 1); }
    uint32_t performOperation() override {
        auto* in = as<Parameter>(operandForKey("x"));
        auto* out = as<Parameter>(representant());
        if (status() != 0 || !in || !out) return result::kIrregular;
        const float v = 2.0f * in->value();
        if (v == out->value()) return 0;
        out->setValue(v);
        return result::kChanged;
    }
};

class BubbleDocumentTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        registerBubbleClasses();
        registerValueClasses();
    }
    void SetUp() override {
        SharedParameters::setPlayerMode(true);
        doc = make<VXDocument>();
    }
    void TearDown() override { doc->close(); }

    void pass(std::vector<Quelcom*> items, bool edited) {
        doc->needsUpdateDueToChangedItems(items, edited);
        ASSERT_TRUE(doc->engine().waitUntilIdle(30s));
    }

    ManualMainLoop mainLoop;
    Ref<VXDocument> doc;
};

TEST_F(BubbleDocumentTest, TheDocumentMakesItsRootsFromTheseClasses) {
    auto* all = as<ExplicitContainer>(doc->root());
    auto* scope = as<RootBulle>(doc->rootB());
    ASSERT_TRUE(all && scope);
    EXPECT_EQ(all->nameText(), "All");
    EXPECT_EQ(doc->rootAccess(), static_cast<ContainerAccess*>(all));
    ASSERT_TRUE(scope->bubbleOp());
    EXPECT_EQ(scope->bubbleOp()->bubble(), scope);
}

TEST_F(BubbleDocumentTest, PassesCarryValuesThroughTheInterface) {
    auto* scope = as<RootBulle>(doc->rootB());
    Ref<Parameter> p = Parameter::withValue(1.5f);
    p->setName("p");
    doc->addUserQuelcom(p.get());
    scope->addElement(p.get());

    Ref<Quelcom> node = Operation::makeNode<BubbleOp>();
    auto* b = as<Bulle>(node.get());
    b->setName("B");
    doc->addUserQuelcom(b);
    scope->addElement(b);
    Quelcom* q = b->addOperand(p.get());
    q->setDocument(doc.get());
    Ref<Quelcom> inner = Operation::makeNode<Doubler>();
    inner->setName("inner");
    inner->setDocument(doc.get());
    b->addElement(inner.get());
    inner->operation()->connect(q, "x");
    Quelcom* r = b->addResult(inner.get());
    r->setDocument(doc.get());
    Ref<Quelcom> reader = Operation::makeNode<Doubler>();
    reader->setName("reader");
    doc->addUserQuelcom(reader.get());
    scope->addElement(reader.get());
    reader->operation()->connect(r, "x");

    // The bubble's drawing group is a user node of the document, drawn in All.
    Quelcom* box = b->bubbleOp()->plainBulleContainer();
    ASSERT_TRUE(box);
    EXPECT_TRUE(doc->containsUserQuelcom(box));
    EXPECT_EQ(box->father(), doc->root());
    EXPECT_EQ(b->father(), box);
    EXPECT_TRUE(scope->hasElement(box));

    pass(doc->allQuelcoms(), true);
    EXPECT_EQ(as<Parameter>(inner.get())->value(), 3.0f);
    EXPECT_EQ(as<Parameter>(reader.get())->value(), 6.0f);
    EXPECT_EQ(inner->operation()->operandForKey("x"), p.get());  // the outer node itself
    EXPECT_EQ(box->nameText(), "Aggregate \"B\" and contents");

    // A constant changed from outside: its users are what the request computes.
    p->setValue(2.5f);
    pass(p->builtOnMe(), false);
    EXPECT_EQ(as<Parameter>(inner.get())->value(), 5.0f);
    EXPECT_EQ(as<Parameter>(reader.get())->value(), 10.0f);
}

// Deleting a selection in any order: its nodes leave the root scope and All from anywhere in
// them, and what stays keeps its order in both, with no gap left once the deletion returns.
TEST_F(BubbleDocumentTest, DeletingAShuffledSelectionKeepsTheOrderOfTheRest) {
    auto* all = as<ExplicitContainer>(doc->root());
    auto* scope = as<RootBulle>(doc->rootB());
    ASSERT_TRUE(all && scope);
    const size_t before = scope->elementCount(), inAll = all->content().size();
    std::vector<Ref<Parameter>> nodes;
    for (int i = 0; i < 1000; ++i) {
        Ref<Parameter> p = Parameter::withValue(float(i));
        doc->addUserQuelcom(p.get());
        scope->addElement(p.get());  // which puts it in All as well
        nodes.push_back(p);
    }
    std::vector<Quelcom*> selection, kept;
    for (size_t i = 0; i < nodes.size(); ++i) (i % 3 == 0 ? kept : selection).push_back(nodes[i].get());
    std::shuffle(selection.begin(), selection.end(), std::mt19937(3));

    EXPECT_TRUE(doc->deleteObjects(selection).empty());
    ASSERT_TRUE(doc->engine().waitUntilIdle(30s));
    EXPECT_FALSE(scope->myElements().hasHoles());
    EXPECT_FALSE(all->content().hasHoles());
    auto tail = [](const NodeRow& row, size_t from) {
        std::vector<Quelcom*> out;
        for (size_t i = from; i < row.size(); ++i) out.push_back(row[i].get());
        return out;
    };
    EXPECT_EQ(tail(scope->myElements(), before), kept);
    EXPECT_EQ(tail(all->content(), inAll), kept);
    for (size_t k = 0; k < kept.size(); ++k) EXPECT_EQ(scope->myElements().indexOf(kept[k]), before + k);
    for (Quelcom* n : selection) EXPECT_FALSE(doc->containsQuelcom(n));
}

}  // namespace
