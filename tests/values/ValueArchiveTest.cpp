// Document archives of the value classes and scalar operations: round trips, and archives written
// by older class versions (made here by writing a stand-in class under the archived name).
#include <gtest/gtest.h>

#include "platform/Array.h"
#include "platform/AttributedString.h"
#include "platform/Class.h"
#include "platform/Dictionary.h"
#include "platform/String.h"
#include "values/Absolut.h"
#include "values/Coord.h"
#include "values/Data.h"
#include "values/Function.h"
#include "values/Linear.h"
#include "values/Parameter.h"
#include "values/Tri.h"
#include "values/VXText.h"
#include "values/ValuesTestSupport.h"
#include "values/Vector.h"

namespace vx {

// A vector as version 0 wrote it: the node frame only, the coordinates as its explicit part.
class OldVector : public Quelcom {
    VX_OBJECT(OldVector)
public:
    // Set directly by the tests, and zero unless set, so a vector with only x given archives as
    // (x, 0, 0).
    float x = 0, y = 0, z = 0;
    // Writes three bare floats with no count or tag between them. The order x, y, z is therefore
    // the format itself: swapping two lines here would make the reader put the values in the wrong
    // coordinates.
    void encodeExplicitlyWithCoder(TypedArchiver& coder) const override {
        coder.encodeFloat(x);
        coder.encodeFloat(y);
        coder.encodeFloat(z);
    }
};
// Registered under a name of its own so that it can exist beside the real Vector. archiveAs swaps
// that name for "Vector" in the archive.
VX_DEFINE_CLASS_NAMED(OldVector, "OldVectorForTests", Quelcom, 0)

// A text and a number as writers that leave a constant's value out of the node frame wrote them:
// the frame goes straight on to the property dictionary, the value follows the frame.
class FrameOnlyText : public VXText {
    VX_OBJECT(FrameOnlyText)
public:
    // Writes nothing, which is the whole difference from VXText. The other encoding steps stay
    // inherited, so the value after the frame is written by VXText's own code.
    void encodeExplicitlyWithCoder(TypedArchiver&) const override {}
};
VX_DEFINE_CLASS_NAMED(FrameOnlyText, "FrameOnlyTextForTests", VXText, 0)

class FrameOnlyParameter : public Parameter {
    VX_OBJECT(FrameOnlyParameter)
public:
    void encodeExplicitlyWithCoder(TypedArchiver&) const override {}
};
VX_DEFINE_CLASS_NAMED(FrameOnlyParameter, "FrameOnlyParameterForTests", Parameter, 0)

// Linear and Absolut as version 0 wrote them: the operation frame only.
class OldOperation : public Operation {
    VX_OBJECT(OldOperation)
};
VX_DEFINE_CLASS_NAMED(OldOperation, "OldOperationForTests", Operation, 0)

namespace {

// The inherited suite set-up registers the core and value classes once, before the first test
// runs.
class ValueArchiveTest : public vxtest::ValuesTest {};

// Writes `root` with `testClass` archived under the name `asName`.
std::vector<uint8_t> archiveAs(const Object* root, const char* testClass, const char* asName) {
    // Declared before the archiver, which is handed its address, so it is destroyed after the
    // archiver.
    NodeCoderContext context;
    TypedArchiver archiver;
    archiver.setContext(&context);
    archiver.encodeClassName(testClass, asName);
    archiver.encodeRootObject(root);
    return archiver.data();
}

// Keeps the order of the arguments. The tests find nodes again by index after reading, so changing
// the order of a list means changing the indices in its expectations.
Ref<Array> list(std::initializer_list<Ref<Object>> items) { return make<Array>(std::vector<Ref<Object>>(items)); }

// Sends constants one at a time through an archive of their own and compares what returns. The
// numbers are compared with equality and not with a tolerance, so an encoding that rounds, for
// instance 1e-7f, fails here.
TEST_F(ValueArchiveTest, ConstantsRoundTrip) {
    Ref<Parameter> p = Parameter::withValue(-2.75f);
    p->setName("speed");
    Ref<Parameter> pb = vxtest::roundTrip<Parameter>(p.get());
    ASSERT_TRUE(pb);
    EXPECT_EQ(pb->value(), -2.75f);
    EXPECT_EQ(pb->nameText(), "speed");
    EXPECT_TRUE(pb->regular());

    Ref<Vector> v = Vector::with(1.5f, -2, 1e-7f);
    Ref<Vector> vb = vxtest::roundTrip<Vector>(v.get());
    ASSERT_TRUE(vb);
    EXPECT_EQ(vb->coords(), v->coords());

    Ref<VXText> t = VXText::withString("caf\u00e9");
    // Setting the styled value also replaces the plain text. The node starts as the shorter string
    // and must read back with the longer one, although the styling itself is gone.
    t->setAttributedValue(make<AttributedString>("caf\u00e9 au lait").get());
    Ref<VXText> tb = vxtest::roundTrip<VXText>(t.get());
    ASSERT_TRUE(tb);
    EXPECT_EQ(tb->text(), "caf\u00e9 au lait");
    EXPECT_EQ(tb->attributedValue(), nullptr);  // the styled value is not archived

    // A text that was never given a value must survive the trip as a node with an empty string,
    // not as a failed read.
    Ref<VXText> empty = make<VXText>();
    Ref<VXText> eb = vxtest::roundTrip<VXText>(empty.get());
    ASSERT_TRUE(eb);
    EXPECT_EQ(eb->text(), "");

    // A dictionary value is not part of a document: its operation computes it.
    auto dic = make<MutableDictionary>();
    // The source dictionary holds one value and one key, so the count of 0 after reading shows
    // that the content was left out and not that there was none.
    dic->setObject(make<MutableArray>(std::vector<Ref<Object>>{str("v")}), "Values");
    dic->setObject(make<MutableArray>(std::vector<Ref<Object>>{str("k")}), "Keys");
    Ref<Data> d = Data::dataWithDictionary(*dic);
    Ref<Data> db = vxtest::roundTrip<Data>(d.get());
    ASSERT_TRUE(db);
    EXPECT_EQ(db->count(), 0u);
}

// Covers the eight combinations of value inside the frame or after it, text or none, name or none.
// Each text is followed by a number with a known value and name: a reader that takes too much or
// too little of the text's data would misread that second node.
TEST_F(ValueArchiveTest, ConstantsReadWithOrWithoutTheirValueInsideTheFrame) {
    FrameOnlyText::staticClass();
    FrameOnlyParameter::staticClass();
    struct Case {
        bool valueInFrame;
        const char* text;  // none: a text without value
        const char* name;  // none: no property dictionary
    };
    const Case cases[] = {
        {true, "hello", "greeting"}, {false, "hello", "greeting"}, {true, nullptr, "blank"},
        {false, nullptr, "blank"},   {true, "hello", nullptr},     {false, "hello", nullptr},
        {true, nullptr, nullptr},    {false, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.valueInFrame ? "in frame, " : "after frame only, ") + (c.text ? c.text : "no text") +
                     ", " + (c.name ? c.name : "no properties"));
        // The explicit Ref<VXText> gives both arms of the conditional the same type. The same
        // holds for the number below.
        Ref<VXText> text = c.valueInFrame ? make<VXText>() : Ref<VXText>(make<FrameOnlyText>());
        // A null text skips setValue altogether, which tests a node without a value and not one
        // holding an empty string.
        if (c.text) text->setValue(std::string(c.text));
        if (c.name) text->setName(c.name);
        // Uses the same layout as the text in each case, so both the VXText and the Parameter
        // reader meet both layouts.
        Ref<Parameter> number = c.valueInFrame ? make<Parameter>() : Ref<Parameter>(make<FrameOnlyParameter>());
        number->setValue(3.5f);
        number->setName("after");
        NodeCoderContext context;
        TypedArchiver archiver;
        archiver.setContext(&context);
        archiver.encodeClassName("FrameOnlyTextForTests", "VXText");
        archiver.encodeClassName("FrameOnlyParameterForTests", "Parameter");
        archiver.encodeRootObject(list({text, number}).get());

        // What follows each node reads where it was written.
        Ref<Array> back = vxtest::unarchive<Array>(archiver.data());
        ASSERT_TRUE(back && back->count() == 2);
        auto* t = as<VXText>(back->objects()[0].get());
        auto* p = as<Parameter>(back->objects()[1].get());
        ASSERT_TRUE(t && p);
        // Confirms that the name replacement worked: the reader made a plain VXText and not a
        // FrameOnlyText.
        EXPECT_EQ(t->isa().name(), "VXText");
        EXPECT_EQ(t->text(), c.text ? c.text : "");
        EXPECT_EQ(t->nameText(), c.name ? c.name : "");
        EXPECT_EQ(p->value(), 3.5f);
        EXPECT_EQ(p->nameText(), "after");
    }
}

// Archives nine nodes in one array, so that links between them can be checked by index: 0 to 3 are
// the operands ref, factor, a and b, and 4 to 8 are linear, absolut, function, coord and tri.
TEST_F(ValueArchiveTest, ComputedNodesKeepOperationOperandsAndFields) {
    Ref<Parameter> ref = Parameter::withValue(3);
    Ref<Parameter> factor = Parameter::withValue(2);
    Ref<Quelcom> linear = Operation::makeNode<Linear>();
    linear->operation()->setFlavor(0x14);  // multiply, subtract
    linear->operation()->connect(ref, "Reference parameter");
    // The same node serves two keys. After reading, both uses must still point to one shared node,
    // the one at index 1.
    linear->operation()->connect(factor, "Linear factor");
    linear->operation()->connect(factor, "Affine modifier");
    // Set by hand, since nothing has run the operation yet. The archive has to carry this value,
    // because it is checked before the copy is computed.
    static_cast<Parameter*>(linear.get())->setValue(4);

    Ref<Quelcom> absolut = Operation::makeNode<Absolut>();
    // A field that belongs to Absolut alone, beyond the flavor and operands that the other
    // operations archive.
    static_cast<Absolut*>(absolut->operation())->setBaseline(0.5f);
    absolut->operation()->setFlavor(1);

    Ref<Quelcom> function = Operation::makeNode<Function>();
    function->operation()->setFlavor(Function::kLog10);
    function->operation()->connect(ref, "x in f(x)");

    Ref<Vector> a = Vector::with(0, 0, 0), b = Vector::with(1, 0, 0);
    Ref<Quelcom> coord = Operation::makeNode<Coord>();
    coord->operation()->setFlavor(4);
    coord->operation()->connect(b, "Reference");
    coord->operation()->connect(a, "Origin");
    Ref<Quelcom> tri = Operation::makeNode<Tri>();
    tri->operation()->setFlavor(1);
    // Only two operands are connected. "Axle point" stays empty, so its absence must also survive
    // the archive, and the copy must still compute.
    tri->operation()->connect(a, "Reference point");
    tri->operation()->connect(b, "Third point");

    Ref<Array> root = list({ref, factor, a, b, linear, absolut, function, coord, tri});
    Ref<Array> back = vxtest::roundTrip<Array>(root.get());
    ASSERT_TRUE(back);
    ASSERT_EQ(back->count(), root->count());

    auto* lb = as<Parameter>(back->objertAtIndex(4));
    ASSERT_NE(lb, nullptr);
    auto* lop = as<Linear>(lb->operation());
    ASSERT_NE(lop, nullptr);
    // Node and operation refer to each other, and reading has to restore both directions.
    EXPECT_EQ(lop->representant(), lb);
    EXPECT_EQ(lop->flavor(), 0x14u);
    EXPECT_EQ(lb->value(), 4.0f);
    // Compares addresses, not values: an operand read back as a second, equal copy would fail.
    EXPECT_EQ(lop->operandForKey("Reference parameter"), back->objertAtIndex(0));
    EXPECT_EQ(lop->operandForKey("Affine modifier"), back->objertAtIndex(1));
    // Called before performOperation, the same order that Computed::run keeps. A return of 2 goes
    // with a computed result.
    lop->updateDefinition();
    EXPECT_EQ(lop->performOperation(), 2u);
    EXPECT_EQ(lb->value(), 4.0f);  // 3 x 2 - 2

    auto* ab = as<Absolut>(as<Quelcom>(back->objertAtIndex(5))->operation());
    ASSERT_NE(ab, nullptr);
    EXPECT_EQ(ab->baseline(), 0.5f);
    EXPECT_EQ(ab->flavor(), 1u);

    auto* fb = as<Function>(as<Quelcom>(back->objertAtIndex(6))->operation());
    ASSERT_NE(fb, nullptr);
    EXPECT_EQ(fb->flavor(), Function::kLog10);

    auto* cb = as<Coord>(as<Quelcom>(back->objertAtIndex(7))->operation());
    ASSERT_NE(cb, nullptr);
    EXPECT_EQ(cb->flavor(), 4u);
    EXPECT_EQ(cb->operandForKey("Reference"), back->objertAtIndex(3));

    auto* tb = as<Tri>(as<Quelcom>(back->objertAtIndex(8))->operation());
    ASSERT_NE(tb, nullptr);
    EXPECT_EQ(tb->flavor(), 1u);
    EXPECT_EQ(tb->operandForKey("Axle point"), nullptr);
    tb->updateDefinition();
    EXPECT_EQ(tb->performOperation(), 2u);

    // Operands keep their users alive, so neither graph would be freed when the references go. The
    // original and the copy both need detaching.
    for (const Array* graph : {root.get(), back.get()})
        for (const Ref<Object>& o : *graph) vxtest::detachAll({as<Quelcom>(o.get())});
}

TEST_F(ValueArchiveTest, VersionZeroVectors) {
    OldVector::staticClass();
    // A constant: its coordinates come from the explicit part inside the frame.
    Ref<OldVector> constant = make<OldVector>();
    constant->x = 4;
    constant->y = 5;
    constant->z = 6;
    Ref<Vector> read = vxtest::unarchive<Vector>(archiveAs(constant.get(), "OldVectorForTests", "Vector"));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->coords(), (Vec3f{4, 5, 6}));

    // Computed: nothing but the frame; the coordinates wait for the operation.
    Ref<OldVector> computed = make<OldVector>();
    computed->x = 4;
    Ref<Operation> op = make<Operation>();
    // Links the operation to its node, and the next line links the node to its operation. Both are
    // needed before archiving for the node to count as computed.
    op->initWithRepresentant(computed.get());
    computed->initWithOperation(op.get());
    Ref<Vector> readComputed = vxtest::unarchive<Vector>(archiveAs(computed.get(), "OldVectorForTests", "Vector"));
    ASSERT_TRUE(readComputed);
    EXPECT_NE(readComputed->operation(), nullptr);
    EXPECT_EQ(readComputed->coords(), (Vec3f{0, 0, 0}));
}

TEST_F(ValueArchiveTest, VersionZeroOperations) {
    OldOperation::staticClass();
    auto oldNode = [](uint32_t flavor) {
        Ref<Parameter> node = Parameter::withValue(7);
        Ref<Operation> op = make<OldOperation>();
        op->initWithRepresentant(node.get());
        node->initWithOperation(op.get());
        op->setFlavor(flavor);
        return node;
    };

    // The node is a temporary that lives until the end of the full statement, so archiveAs can use
    // it through a plain pointer.
    Ref<Parameter> linear = vxtest::unarchive<Parameter>(archiveAs(oldNode(5), "OldOperationForTests", "Linear"));
    ASSERT_TRUE(linear);
    ASSERT_NE(as<Linear>(linear->operation()), nullptr);
    // The old flavor is translated on reading and not copied: 5 in the archive becomes 18 in the
    // current Linear.
    EXPECT_EQ(linear->operation()->flavor(), 18u);

    // No baseline: the first computation takes the value as baseline with unit 1.
    Ref<Parameter> absolut = vxtest::unarchive<Parameter>(archiveAs(oldNode(3), "OldOperationForTests", "Absolut"));
    ASSERT_TRUE(absolut);
    auto* a = as<Absolut>(absolut->operation());
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->flavor(), Absolut::kTakeValueFlavor);
    // The first run uses up the take-value state. The archived 7 becomes the baseline, the flavor
    // drops to 0 so that a later run does not take a baseline again, and the node's value stays 7.
    EXPECT_EQ(a->performOperation(), 2u);
    EXPECT_EQ(a->flavor(), 0u);
    EXPECT_EQ(a->baseline(), 7.0f);
    EXPECT_EQ(absolut->value(), 7.0f);
}

}  // namespace
}  // namespace vx
