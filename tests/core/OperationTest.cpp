// The operand table: keys, rows, the operand cache, connections, resolution, extensions and the
// small operation classes.
#include <gtest/gtest.h>

#include "CoreStandIns.h"
#include "core/MinuteOperation.h"
#include "core/UnknownOperation.h"
#include "core/Vignette.h"
#include "platform/Array.h"
#include "platform/Log.h"
#include "platform/String.h"
#include "platform/TypedArchiver.h"
#include "platform/TypedUnarchiver.h"

using namespace coretest;

namespace {

// Expects an assertion with exactly `message`.
template <class F>
void expectAssertion(F&& f, const std::string& message) {
    // Only AssertionFailure is caught here; an exception of another type leaves the helper and
    // fails the test by itself.
    try {
        f();
        // ADD_FAILURE records the failure without leaving the test, so the expectations that
        // follow the missing assertion still run.
        ADD_FAILURE() << "no assertion, expected: " << message;
    } catch (const AssertionFailure& failure) {
        // The whole text is compared, so a trailing space in a message counts as part of it.
        EXPECT_EQ(std::string(failure.what()), message);
    }
}

}  // namespace

// Each refused call has to throw before it changes anything. The keys, operands, user count and
// row count are therefore read after all five refusals and must equal what the setup left.
TEST(OperationTable, AssertionsLeaveTheOperationUnchanged) {
    Graph g;
    ProbeOp* op = nullptr;
    Quelcom* u = g.add(makeProbe("U", {"X", "Rows"}, &op));
    // Rows becomes a row key with one empty row, so 0 is its one valid index and 1 the first that
    // is out of bounds.
    op->coupleForKey("Rows")->makeRowKey();
    op->insertRow("Rows", 0);
    Quelcom* a = g.add(makeConstant("A"));
    op->connect(a, "X");

    expectAssertion([&] { op->initOperandsWithKeys({"Z"}); }, "Operation already has its operands defined !");
    expectAssertion([&] { op->connect(a, "Nope"); }, "Tries to connect to unknown key !");
    // X exists but holds a single operand, while Nope does not exist at all; the row form of
    // connect reports both with the same message.
    expectAssertion([&] { op->connect(a, 0, "X"); }, "Attempt to call connect:atRow:toKey: with non-array key");
    expectAssertion([&] { op->connect(a, 0, "Nope"); }, "Attempt to call connect:atRow:toKey: with non-array key");
    expectAssertion([&] { op->connect(a, 1, "Rows"); }, "Row out of bounds in connect:atRow:toKey: ");

    EXPECT_EQ(op->keys(), (std::vector<std::string>{"X", "Rows"}));
    EXPECT_EQ(op->operands(), std::vector<Quelcom*>{a});
    EXPECT_EQ(a->builtOnMeAsCountedSet().countFor(u), 1u);
    EXPECT_EQ(op->coupleForKey("Rows")->rowCount(), 1u);
}

// An operation's operand list follows the order of its keys, and of the rows within a key,
// whatever the order of the connections. Empty slots are left out, and an operand connected twice
// is listed twice.
TEST(OperationTable, RowsContributeTheirNonEmptySlotsInOrder) {
    Graph g;
    ProbeOp* op = nullptr;
    Quelcom* u = g.add(makeProbe("U", {"First", "Rows", "Last"}, &op));
    op->coupleForKey("Rows")->makeRowKey();
    for (int i = 0; i < 3; ++i) op->insertRow("Rows", size_t(i));
    Quelcom* a = g.add(makeConstant("A"));
    Quelcom* b = g.add(makeConstant("B"));
    Quelcom* c = g.add(makeConstant("C"));
    // Row 1 stays empty, and First is connected last, so that neither the gap nor the order of the
    // calls can show up in the expected lists.
    op->connect(a, 0, "Rows");
    op->connect(b, 2, "Rows");
    op->connect(c, "Last");
    op->connect(a, "First");

    EXPECT_EQ(op->operands(), (std::vector<Quelcom*>{a, a, b, c}));
    Couple* rows = op->coupleForKey("Rows");
    // The couples run parallel to operands(): the entry at an index is the slot that holds the
    // operand at that index, here First, row 0, row 2 and Last for a, a, b and c.
    EXPECT_EQ(op->operandCouples(), (std::vector<Couple*>{op->coupleForKey("First"), rows->row(0), rows->row(2),
                                                          op->coupleForKey("Last")}));
    // Rows are addressed by their own number, not by their place among the filled ones: b is at
    // row 2 although it is the second filled row. An empty row, or a row key asked without a row,
    // reads as null.
    EXPECT_EQ(op->operandForKey("Rows", 2), b);
    EXPECT_EQ(op->directOperandForKey("Rows", 1), nullptr);
    EXPECT_EQ(op->operandForKey("Rows"), nullptr);
    EXPECT_EQ(op->keysForOperandsIdenticalTo(a), (std::vector<std::string>{"First", "Rows #0"}));
    // Users are counted per slot: U holds A through First and through row 0, which makes two.
    EXPECT_EQ(a->builtOnMeAsCountedSet().countFor(u), 2u);
    EXPECT_EQ(op->occurrencesOf(a), 2u);

    // Removing the row gives back just the use that this row held, so the count falls from 2 to 1
    // and First still keeps A as an operand.
    op->removeRow("Rows", 0);
    EXPECT_EQ(a->builtOnMeAsCountedSet().countFor(u), 1u);
    EXPECT_EQ(op->operands(), (std::vector<Quelcom*>{a, b, c}));
    op->removeOperandWithKey("Last");
    EXPECT_TRUE(c->builtOnMeAsCountedSet().empty());
    // Reading a key that is gone yields null, whereas connecting to an unknown key asserts.
    EXPECT_EQ(op->operandForKey("Last"), nullptr);
}

TEST(OperationTable, ManySlotsCountOccurrencesThroughTheCache) {
    Graph g;
    ProbeOp* op = nullptr;
    Quelcom* u = g.add(makeProbe("U", {"Rows"}, &op));
    op->coupleForKey("Rows")->makeRowKey();
    std::vector<Quelcom*> values;
    for (int i = 0; i < 30; ++i) {
        values.push_back(g.add(makeConstant("V" + std::to_string(i))));
        op->insertRow("Rows", size_t(i));
    }
    // Row i takes value i % 10, so value 4 sits in rows 4, 14 and 24: three uses for each of the
    // first ten values. Values 10 to 29 are not connected at all.
    for (int i = 0; i < 30; ++i) op->connect(values[size_t(i % 10)], size_t(i), "Rows");
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(op->occurrencesOf(values[size_t(i)]), 3u);
        // The count kept on the operand's side must agree with the one the operation finds in its
        // own slots.
        EXPECT_EQ(values[size_t(i)]->reciproqueBuiltOnMe().countFor(u), 3u);
    }
    EXPECT_EQ(op->occurrencesOf(values[20]), 0u);
}

// Redirecting and detaching act on each slot holding the node, plain keys and rows alike, and
// return how many slots they changed. The user counts on both nodes must move by the same number.
TEST(OperationConnect, RedirectAndDetachCountSlots) {
    Graph g;
    ProbeOp* op = nullptr;
    Quelcom* u = g.add(makeProbe("U", {"X", "Y", "Rows"}, &op));
    op->coupleForKey("Rows")->makeRowKey();
    op->insertRow("Rows", 0);
    Quelcom* a = g.add(makeConstant("A"));
    Quelcom* b = g.add(makeConstant("B"));
    op->connect(a, "X");
    op->connect(a, "Y");
    op->connect(a, 0, "Rows");
    EXPECT_EQ(a->builtOnMeAsCountedSet().countFor(u), 3u);

    // B is in no slot yet, so nothing is redirected and the uses of A stay at three for the next
    // call.
    EXPECT_EQ(op->redirectOperandIdenticalTo(b, a), 0u);
    EXPECT_EQ(op->redirectOperandIdenticalTo(a, b), 3u);
    EXPECT_TRUE(a->builtOnMeAsCountedSet().empty());
    EXPECT_EQ(b->builtOnMeAsCountedSet().countFor(u), 3u);
    EXPECT_EQ(op->detachOperandIdenticalTo(b), 3u);
    EXPECT_TRUE(b->builtOnMeAsCountedSet().empty());
    EXPECT_TRUE(op->operands().empty());
    // Losing its last operand does not raise died; the detach with null below matches no slot, yet
    // raises it to 1.
    EXPECT_EQ(op->died, 0);
    EXPECT_EQ(op->detachOperandIdenticalTo(nullptr), 0u);
    EXPECT_EQ(op->died, 1);
}

TEST(OperationResolution, OperandsReadThroughAliasesAndInterfaceNodes) {
    Graph g;
    ProbeOp* op = nullptr;
    g.add(makeProbe("U", {"X"}, &op));
    ProbeOp* aliasOp = nullptr;
    Quelcom* alias = g.add(makeProbe("alias", {}, &aliasOp));
    Quelcom* target = g.add(makeConstant("target"));
    alias->setIndirection(target);

    op->connect(alias, "X");
    EXPECT_TRUE(op->indirected());
    // operandForKey follows the alias to the node it stands for, while directOperandForKey returns
    // the node that was actually connected.
    EXPECT_EQ(op->operandForKey("X"), target);
    EXPECT_EQ(op->directOperandForKey("X"), alias);

    // An alias chain that loops reads as missing.
    Quelcom* other = g.add(makeConstant("other"));
    // The chain now runs alias, target, other and back to alias. It changed after the connect, so
    // resolveIndirections is run before the operand is read again.
    target->setIndirection(other);
    other->setIndirection(alias);
    op->resolveIndirections();
    EXPECT_EQ(op->operandForKey("X"), nullptr);
    EXPECT_EQ(op->directOperandForKey("X"), alias);
    // This opens the loop but leaves target aliased to other, which the last expectation of the
    // test relies on.
    other->setIndirection(nullptr);

    // A node whose operation never aliases does not make its users indirected.
    aliasOp->aliasing = false;
    // The alias still has its indirection here; the flag is worked out anew from what its
    // operation now says about aliasing.
    op->detectIndirections();
    EXPECT_FALSE(op->indirected());

    // An interface node that has not taken an alias yet reads as missing.
    TestInvisibleId* id = nullptr;
    Quelcom* iface = g.add(makeComputed<TestInvisibleId>("iface", &id));
    op->connect(iface, "X");
    EXPECT_EQ(op->operandForKey("X"), nullptr);
    iface->setIndirection(target);
    op->resolveIndirections();
    // The interface node leads to target, and target still leads to other, so the whole chain is
    // followed and other is the result.
    EXPECT_EQ(op->operandForKey("X"), other);
}

// A successful accepts returns the index plus one and a refused one returns 0, so the result is
// not the number of extensions held: dropping from index 1 on returns 2 and leaves one extension.
TEST(OperationExtensions, AcceptsTable) {
    struct Wide : ProbeOp {
        uint32_t maxExtensionCount() const override { return 3; }
    };
    auto op = make<Wide>();
    Ref<Quelcom> rep = op->initWithRepresentant(nullptr);
    auto a = makeConstant("a"), b = makeConstant("b"), c = makeConstant("c");

    EXPECT_EQ(op->accepts(a.get(), 1), 0u);  // beyond the current count
    EXPECT_EQ(op->accepts(a.get(), 0), 1u);
    EXPECT_EQ(op->performed, 1);
    EXPECT_EQ(op->accepts(b.get(), 1), 2u);
    EXPECT_EQ(op->accepts(b.get(), 1), 2u);  // already there: no computation
    EXPECT_EQ(op->performed, 2);
    EXPECT_EQ(op->accepts(c.get(), 0), 1u);  // replaced
    EXPECT_EQ(op->extensionAtIndex(0), c.get());
    // Index 3 would be a fourth extension, and Wide allows three.
    EXPECT_EQ(op->accepts(a.get(), 3), 0u);  // at the maximum
    EXPECT_EQ(op->accepts(nullptr, 1), 2u);  // drops from 1 on
    EXPECT_EQ(op->currentExtensionCount(), 1u);
    EXPECT_EQ(op->extensionAtIndex(1), nullptr);

    ProbeOp* single = nullptr;
    Ref<Quelcom> s = makeProbe("single", {}, &single);
    EXPECT_EQ(single->accepts(a.get(), 0), 1u);
    EXPECT_EQ(single->accepts(b.get(), 1), 0u);  // n = 2 would need a second extension
}

// Keys and classes are matched by index, and a null class takes any node. The status adds up what
// is wrong with each operand, and the operation is defined once the sum is 0.
TEST(OperationClasses, MinuteDefinitionsSumTheirStatus) {
    struct Pair : MinuteOperation {
        std::vector<std::string> opKeys() const override { return {"Value", "Vector", "Any"}; }
        std::vector<const Class*> opClasses() const override {
            return {&TestValue::staticClass(), &TestValue::staticClass(), nullptr};
        }
    };
    auto op = make<Pair>();
    Ref<Quelcom> rep = op->initWithRepresentant(nullptr);
    EXPECT_EQ(op->keys(), (std::vector<std::string>{"Value", "Vector", "Any"}));
    op->setMandatory(1);
    op->updateDefinition();
    EXPECT_EQ(op->status(), 3u);  // three missing, one each
    EXPECT_FALSE(op->defined());

    auto v = make<TestValue>();
    auto plain = makeConstant("plain");
    op->connect(v.get(), "Value");
    // connect accepts a node of the wrong class; the mismatch shows in the status once
    // updateDefinition has run. The same node is fine for Any, which names no class.
    op->connect(plain.get(), "Vector");
    op->connect(plain.get(), "Any");
    op->updateDefinition();
    EXPECT_EQ(op->status(), 512u);  // wrong class at index 1
    op->connect(v.get(), "Vector");
    op->updateDefinition();
    EXPECT_EQ(op->status(), 0u);
    EXPECT_TRUE(op->defined());
    // With mandatory off, a missing operand adds nothing, so emptying Value leaves the status at 0
    // instead of raising it.
    op->setMandatory(0);
    op->connect(nullptr, "Value");
    op->updateDefinition();
    EXPECT_EQ(op->status(), 0u);
    rep->detachQuelcom();
}

TEST(OperationClasses, PlaceholdersAndVignettes) {
    LogCapture capture;
    Ref<Quelcom> n = Operation::makeNode<UnknownOperation>();
    EXPECT_EQ(n->operation()->performOperation(), 2u);
    ASSERT_NE(n->log(), nullptr);
    EXPECT_EQ(n->log()->utf8(), "Vignette not found");
    // A second computation must leave the same text, not append the message again.
    n->operation()->performOperation();
    EXPECT_EQ(n->log()->utf8(), "Vignette not found");

    EXPECT_EQ(Operation::staticClass().create().get() != nullptr, true);
    auto base = make<Operation>();
    EXPECT_EQ(base->vignetteClass(), &Vignette::staticClass());
    EXPECT_EQ(n->operation()->vignetteClass(), nullptr);  // no "VUnknownOperation"
    EXPECT_EQ(&base->expectedResult(), &Quelcom::staticClass());
    EXPECT_TRUE(base->contextMenuItems()->empty());
    EXPECT_EQ(base->givePrecedenceTo(n.get()), 1u);

    auto target = makeConstant("target");
    auto v = make<Vignette>();
    Operation* protocol = v->operation();
    ASSERT_NE(protocol, nullptr);
    EXPECT_TRUE(protocol->operands().empty());
    v->setRepresentant(target.get());
    // The vignette's operation presents the representant as its single operand. It is no slot that
    // can be changed, which is why detaching and redirecting it below both report 0.
    EXPECT_EQ(protocol->operands(), std::vector<Quelcom*>{target.get()});
    EXPECT_FALSE(protocol->indirection());
    EXPECT_EQ(protocol->performOperation(), 0u);
    EXPECT_EQ(protocol->detachOperandIdenticalTo(target.get()), 0u);
    EXPECT_EQ(protocol->redirectOperandIdenticalTo(target.get(), nullptr), 0u);
    EXPECT_EQ(protocol->vignetteClass(), nullptr);
    EXPECT_EQ(v->autoUpdate(1), 1u);  // evaluated like a node whose computation does nothing
    EXPECT_TRUE(v->regular());
}

TEST(OperationClasses, BaseComputationLogsForControlNodes) {
    struct NIBControl : Quelcom {
        static const Class& staticClass() {
            static const Class c("NIBControl", &Quelcom::staticClass(), 2, nullptr);
            return c;
        }
        const Class& isa() const override { return staticClass(); }
    };
    // Two classes of one name would make the lookup ambiguous, so the test gives way to another
    // NIBControl. Finding the local class itself, as on a repeated run, does not skip.
    if (Class::named("NIBControl") && Class::named("NIBControl") != &NIBControl::staticClass())
        GTEST_SKIP() << "the real control class is registered";
    NIBControl::staticClass();
    LogCapture capture;
    auto node = make<NIBControl>();
    auto op = make<Operation>();
    // The link is made from both sides: the operation learns its node, then the node is given the
    // operation.
    op->initWithRepresentant(node.get());
    node->setOperation(op.get());
    EXPECT_EQ(op->performOperation(), 2u);
    EXPECT_TRUE(capture.contains("NIBControl with Operation !"));
}

// A row key's rows read from a file are a list of its own, of couples only: the archived list may
// be shared with another object of a damaged file, which changes it later.
TEST(CoupleArchive, RowsReadAreTheKeysOwnList) {
    Ref<Couple> key = make<Couple>();
    key->makeRowKey();
    key->insertRow(0);
    Ref<MutableArray> root = make<MutableArray>();
    // The root holds the very list the key uses, at index 0, and the key itself at index 1, so the
    // archive contains one list reached by two paths.
    root->addObject(Ref<Object>(key->rows()));  // the rows, shared with the root
    root->addObject(key);
    std::string error;
    const std::vector<uint8_t> data = TypedArchiver::archivedDataWithRootObject(root.get());
    Ref<Object> read = TypedUnarchiver::unarchiveObjectWithData(data, &error);
    auto* list = as<Array>(read.get());
    ASSERT_TRUE(list && list->count() == 2) << error;
    auto* shared = as<MutableArray>(list->objectAtIndex(0));
    auto* readKey = as<Couple>(list->objectAtIndex(1));
    ASSERT_TRUE(shared && readKey && readKey->isRowKey());
    ASSERT_EQ(readKey->rowCount(), 1u);
    // Were the key still using the shared list, its row count would now be 2 and the string would
    // pass for a row.
    shared->addObject(make<String>("not a row"));
    EXPECT_EQ(readKey->rowCount(), 1u);
    // The cast to Object makes as<Couple> check the real class of the row instead of relying on
    // the declared type.
    for (size_t r = 0; r < readKey->rowCount(); ++r)
        EXPECT_NE(as<Couple>(static_cast<Object*>(readKey->row(r))), nullptr);
}
