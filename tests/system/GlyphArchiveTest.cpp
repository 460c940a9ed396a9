// Glyph archives: the operation's part only (the contours are made again by the first run), and
// the first version's archive, which carried the two operands after it.
#include <gtest/gtest.h>

#include "collections/Container.h"
#include "core/NodeCoderContext.h"
#include "platform/Array.h"
#include "platform/Class.h"
#include "platform/TypedArchiver.h"
#include "system/Glyph.h"
#include "system/SystemRegistration.h"
#include "values/Data.h"
#include "values/ValuesTestSupport.h"
#include "values/Vector.h"

namespace vx {

// Glyph as the first version wrote it: no operand keys, the two operands after the operation.
class OldGlyph : public Operation {
    VX_OBJECT(OldGlyph)
public:
    Ref<Quelcom> reference, attributes;
    void encodeWithCoder(TypedArchiver& coder) const override {
        Operation::encodeWithCoder(coder);
        coder.encodeObject(reference.get());
        coder.encodeObject(attributes.get());
    }
};
VX_DEFINE_CLASS_NAMED(OldGlyph, "OldGlyphForTests", Operation, 0)

namespace {

TEST(GlyphArchive, TheOperationKeepsItsOperandsAndTheFirstVersionsAreConnected) {
    registerSystemClasses();
    Ref<Vector> origin = Vector::with(1, 2, 3);
    Ref<Data> attributes = make<Data>();

    Ref<Quelcom> node = Operation::makeNode<Glyph>();
    node->operation()->connect(origin.get(), "Reference");
    node->operation()->connect(attributes.get(), "Attributes");
    Ref<Array> back = vxtest::roundTrip<Array>(make<Array>(std::vector<Ref<Object>>{origin, attributes, node}).get());
    ASSERT_TRUE(back);
    auto* g = as<Glyph>(as<Quelcom>(back->objertAtIndex(2))->operation());
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->operandForKey("Reference"), back->objertAtIndex(0));
    EXPECT_EQ(g->operandForKey("Attributes"), back->objertAtIndex(1));
    EXPECT_TRUE(g->representant()->isKindOf<Container>());

    // Operands of their own: those above list the new glyph among their users.
    Ref<Vector> oldOrigin = Vector::with(4, 5, 6);
    Ref<Data> oldAttributes = make<Data>();
    Ref<Container> result = make<Container>();
    OldGlyph::staticClass();
    Ref<OldGlyph> old = make<OldGlyph>();
    old->initWithRepresentant(result.get());
    result->setOperation(old.get());
    old->reference = oldOrigin;
    old->attributes = oldAttributes;
    NodeCoderContext context;
    TypedArchiver archiver;
    archiver.setContext(&context);
    archiver.encodeClassName("OldGlyphForTests", "Glyph");
    archiver.encodeRootObject(make<Array>(std::vector<Ref<Object>>{oldOrigin, oldAttributes, result}).get());
    Ref<Array> first = vxtest::unarchive<Array>(archiver.data());
    ASSERT_TRUE(first);
    auto* g0 = as<Glyph>(as<Quelcom>(first->objertAtIndex(2))->operation());
    ASSERT_NE(g0, nullptr);
    EXPECT_EQ(g0->keys(), (std::vector<std::string>{"Reference", "Attributes"}));
    EXPECT_EQ(g0->operandForKey("Reference"), first->objertAtIndex(0));
    EXPECT_EQ(g0->operandForKey("Attributes"), first->objertAtIndex(1));

    for (Array* list : {back.get(), first.get()})
        for (const Ref<Object>& o : list->objects())
            if (auto* q = as<Quelcom>(o.get())) q->detachQuelcom();
    node->detachQuelcom();
    result->setOperation(nullptr);
}

}  // namespace
}  // namespace vx
