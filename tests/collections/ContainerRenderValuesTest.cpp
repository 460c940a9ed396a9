// The values a container hands to the renderer: attributes read key by key, colours, and the
// members a view draws.
#include "collections/CollectionsTestSupport.h"
#include "collections/ContainerRenderValues.h"
#include "core/Operation.h"
#include "platform/Array.h"
#include "platform/Dictionary.h"
#include "platform/String.h"
#include "support/AttributedOperation.h"
#include "support/KeyedData.h"
#include "values/Data.h"
#include "values/Parameter.h"

using namespace vx;
using vxtest::dataOf;
using vxtest::dictionaryOf;
using vxtest::named;
using V = ContainerRenderValues;

namespace {

Ref<Object> num(float v) { return Parameter::withValue(v); }

using vxtest::AttributedOp;

// Keeps each container made through containerWith until the test is over, so that TearDown can
// take its graph apart.
class ContainerRenderValuesTest : public vxtest::CollectionsTest {
protected:
    // A computed container reading `attributes`; deleted with the test (the two refer to each
    // other through the operand and the user link).
    Ref<Container> containerWith(Quelcom* attributes) {
        Ref<Container> c = make<Container>();
        Ref<AttributedOp> op = make<AttributedOp>();
        // The operation is tied to its container from both sides, here and in setOperation, before
        // the attributes are connected as its operand.
        op->initWithRepresentant(c.get());
        c->setOperation(op.get());
        op->connect(attributes, "Attributes");
        made_.push_back(c);
        return c;
    }
    void TearDown() override {
        // Releasing made_ alone would not free objects that hold each other, so each container is
        // deleted explicitly first.
        for (const Ref<Container>& c : made_) c->deleteQuelcomNoUpdate();
    }

private:
    std::vector<Ref<Container>> made_;
};

TEST_F(ContainerRenderValuesTest, EachAttributeWritesItsFlagOrParameter) {
    // `offset` names a slot among the flags or among the parameters, and `parameter` says which of
    // the two to read. An empty `expected` means that nothing may be written at all, which differs
    // from writing a zero.
    struct Case {
        const char* key;
        Ref<Object> value;
        uint8_t offset;
        bool parameter;
        std::optional<float> expected;
    };
    // Values are normalised on the way in. ANCHOR keeps 3 and 9, while 2.5, 12 and 0 all turn into
    // 5. A flip of 0 becomes -1, also when it comes as the text "0", and a flip of 2 passes
    // unchanged. SYMBOL turns 0 into 1 and -0.5 into 0.
    const std::vector<Case> cases = {
        {"ANCHOR", num(3), V::kAnchorFlag, false, 3},
        {"ANCHOR", num(2.5f), V::kAnchorFlag, false, 5},
        {"ANCHOR", num(12), V::kAnchorFlag, false, 5},
        {"ANCHOR", num(0), V::kAnchorFlag, false, 5},
        {"ANCHOR", num(9), V::kAnchorFlag, false, 9},
        {"FLIP X", num(0), V::kFlipXParameter, true, -1},
        {"FLIP X", num(2), V::kFlipXParameter, true, 2},
        {"FLIP Y", str("0"), V::kFlipYParameter, true, -1},
        {"SYMBOL", num(0), V::kSymbolFlag, false, 1},
        {"SYMBOL", num(-0.5f), V::kSymbolFlag, false, 0},
        {"GALLERY", num(1), V::kGalleryFlag, false, 1},
        {"TEXSCALE MODE", str("PIXEL TO UNIT"), V::kTexScaleModeFlag, false, 2},
        {"TEXSCALE MODE", str("PIXEL TO PIXEL"), V::kTexScaleModeFlag, false, 1},
        {"TEXSCALE MODE", str("ANYTHING"), V::kTexScaleModeFlag, false, 0},
        {"TEXSCALE MODE", num(2), V::kTexScaleModeFlag, false, 0},  // reads as the text "2.00"
        {"TEX LINES", num(-7), V::kTexLinesFlag, false, 1},
        {"FRAME SCALE", num(0.25f), V::kFrameScaleParameter, true, 0.25f},
        // A value that reads as no number leaves the state alone.
        {"ANCHOR", named("node"), V::kAnchorFlag, false, std::nullopt},
        {"TEX LINES", named("node"), V::kTexLinesFlag, false, std::nullopt},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.key) + " " + k.value->description());
        Ref<Data> d = dataOf({{k.key, k.value}});
        const V v = renderValuesFor(false, d.get());
        // The flag tells that an attribute set is present, not that it had an effect: it is set
        // for the rows whose value is rejected too.
        EXPECT_EQ(v.drawFlags, V::kAttributesPushed);
        EXPECT_EQ(k.parameter ? v.parameter(k.offset) : v.flag(k.offset), k.expected);
        // Counting the writes also catches a key that fills its own slot correctly but touches
        // another one besides.
        EXPECT_EQ(v.stateWrites.size(), k.expected ? 1u : 0u);
    }
}

TEST_F(ContainerRenderValuesTest, KeysApplyInTableOrderWhateverTheDictionaryOrder) {
    // FRAME SCALE comes first here and SYMBOL last, the reverse of the order in which their writes
    // must appear. The width is given as text to show that numbers are read from strings as well.
    Ref<Data> d = dataOf({{"FRAME SCALE", num(2)},
                          {"LINE WIDTH", str("2.5")},
                          {"ANCHOR", num(7)},
                          {"POINT SIZE", num(4)},
                          {"SYMBOL", num(1)}});
    const V v = renderValuesFor(true, d.get());
    EXPECT_EQ(v.drawFlags, V::kTransformPushed | V::kAttributesPushed);
    EXPECT_EQ(v.lineWidth, 2.5f);
    EXPECT_EQ(v.pointSize, 4.0f);
    // Five keys leave three writes, because line width and point size have fields of their own and
    // do not go through the state list.
    ASSERT_EQ(v.stateWrites.size(), 3u);
    EXPECT_EQ(v.stateWrites[0].offset, V::kSymbolFlag);
    EXPECT_EQ(v.stateWrites[1].offset, V::kAnchorFlag);
    EXPECT_EQ(v.stateWrites[2].offset, V::kFrameScaleParameter);
    EXPECT_FALSE(v.dontDraw || v.clampTexture);
}

// A colour is read from its encoding and the components that encoding needs; if one is absent or
// the encoding is unknown, there is no colour rather than a default. Alpha may be left out and
// then counts as 1. Under HSL, full brightness gives the pure hue and not white: hue 1/3 is 120
// degrees, which yields green.
TEST_F(ContainerRenderValuesTest, ColoursAndMaterials) {
    Ref<Data> red = dataOf({{"COLOR ENCODING", str("RGB")}, {"RED", num(1)}, {"GREEN", num(0)}, {"BLUE", num(0)}});
    // A single brightness fills all three channels, so 0.5 reads as 0.5, 0.5, 0.5 with the alpha
    // of 0.25 beside it.
    Ref<Data> grey = dataOf({{"COLOR ENCODING", str("GRAYSCALE")}, {"BRIGHTNESS", num(0.5f)}, {"ALPHA", num(0.25f)}});
    // Green and blue are missing, and they are not taken as 0.
    Ref<Data> broken = dataOf({{"COLOR ENCODING", str("RGB")}, {"RED", num(1)}});
    EXPECT_EQ(colorFromVXData(red.get()), (DeviceColor{1, 0, 0, 1}));
    EXPECT_EQ(colorFromVXData(grey.get()), (DeviceColor{0.5f, 0.5f, 0.5f, 0.25f}));
    EXPECT_EQ(colorFromVXData(broken.get()), std::nullopt);
    EXPECT_EQ(colorFromVXData(dataOf({{"COLOR ENCODING", str("LAB")}}).get()), std::nullopt);
    // A plain dictionary of the Data form reads too.
    EXPECT_EQ(colorFromVXData(dictionaryOf({{"COLOR ENCODING", str("HSL")},
                                            {"HUE", num(1.0f / 3.0f)},
                                            {"SATURATION", num(1)},
                                            {"BRIGHTNESS", num(1)}})
                                  .get()),
              (DeviceColor{0, 1, 0, 1}));
    // Full magenta and yellow take away green and blue, which leaves red; in the next case black
    // alone brings every channel to 0.
    EXPECT_EQ(colorFromCMYK(0, 1, 1, 0, 1), (DeviceColor{1, 0, 0, 1}));
    EXPECT_EQ(colorFromCMYK(0, 0, 0, 1, 1), (DeviceColor{0, 0, 0, 1}));

    // Attribute sets nest: the material is itself a Data, and so are the colours inside it.
    Ref<Data> material = dataOf({{"AMBIENT COLOR", red}, {"SPECULAR COLOR", grey}, {"SHININESS", num(30)}});
    const V v = renderValuesFor(false, dataOf({{"COLOR", grey}, {"MATERIAL", material}, {"ALPHA BLENDING", num(0.5f)}}).get());
    EXPECT_EQ(v.color, (DeviceColor{0.5f, 0.5f, 0.5f, 0.25f}));
    ASSERT_TRUE(v.material);
    EXPECT_EQ(v.material->ambient, (DeviceColor{1, 0, 0, 1}));
    EXPECT_EQ(v.material->diffuse, (DeviceColor{1, 0, 0, 1}));  // ambient sets both
    EXPECT_EQ(v.material->specular, (DeviceColor{0.5f, 0.5f, 0.5f, 0.25f}));
    // A colour the material does not mention stays empty, so it can be told apart from black.
    EXPECT_EQ(v.material->emission, std::nullopt);
    EXPECT_EQ(v.material->shininess, 30.0f);
    EXPECT_EQ(v.alphaBlending, 0.5f);

    // A later diffuse colour replaces the one ambient gave.
    const V w = renderValuesFor(false, dataOf({{"MATERIAL", dataOf({{"DIFFUSE COLOR", grey}, {"AMBIENT COLOR", red}})}}).get());
    // DIFFUSE COLOR stands first in the data and still wins, so "later" refers to the order in
    // which keys are applied, not to their order in the dictionary.
    EXPECT_EQ(w.material->diffuse, (DeviceColor{0.5f, 0.5f, 0.5f, 0.25f}));
}

TEST_F(ContainerRenderValuesTest, TheAttributeSetIsTheDataUnderTheOperationsKey) {
    // CLAMP TEXTURE is given as 0 on purpose: the presence of the key is what counts, and the wrap
    // mode below is still clamp.
    Ref<Data> attributes = dataOf({{"LINE WIDTH", num(3)}, {"CLAMP TEXTURE", num(0)}});
    Ref<Container> c = containerWith(attributes.get());
    // The very object that was connected is expected, not an equal copy.
    EXPECT_EQ(c->attributeSet(), attributes.get());
    V v = c->drawBegin();
    EXPECT_EQ(v.drawFlags, V::kAttributesPushed);
    EXPECT_EQ(v.lineWidth, 3.0f);
    EXPECT_EQ(v.wrapMode(false), V::kClamp);

    // Another kind of value is no attribute set; nor is a container without operation.
    EXPECT_EQ(containerWith(Parameter::withValue(1).get())->attributeSet(), nullptr);
    Ref<Container> plain = make<Container>();
    // An empty dictionary is enough: having a transform sets the flag, whatever it contains.
    plain->setTransform(make<MutableDictionary>().get());
    v = plain->drawBegin();
    EXPECT_EQ(v.drawFlags, V::kTransformPushed);
    EXPECT_EQ(v.wrapMode(false), V::kRepeat);
    // With true the answer is clamp even though this container has no CLAMP TEXTURE attribute.
    EXPECT_EQ(v.wrapMode(true), V::kClamp);
    EXPECT_EQ(V::textureTarget(false), V::kTexture2D);
    EXPECT_EQ(V::textureTarget(true), V::kTextureRectangle);
}

// The picking name is a member's index in the whole content, not its place among the drawn ones.
// With the inhibited node at 2 skipped, b is still 3, so a picked name leads back to the right
// member.
TEST_F(ContainerRenderValuesTest, ViewsDrawMembersUnderTheirIndices) {
    Ref<Container> c = make<Container>(), sub = make<Container>();
    Ref<Quelcom> a = named("a"), hidden = named("inhibited"), b = named("b");
    hidden->setDrawingInhibitor(true);
    c->setContent({a, sub, hidden, b});
    auto names = [](const ContainerDrawPlan& p) {
        std::vector<std::pair<Quelcom*, uint32_t>> out;
        for (const MemberDraw& m : p.members) out.emplace_back(m.member, m.pickingName);
        return out;
    };
    using Drawn = std::vector<std::pair<Quelcom*, uint32_t>>;

    DrawViewFacts view;
    EXPECT_EQ(names(planDrawing(*c, view)), (Drawn{{a.get(), 0}, {sub.get(), 1}, {b.get(), 3}}));
    // This answers false for a, sub and b, yet they are drawn: the callback can let an inhibited
    // member through, but its refusal does not hide an ordinary one.
    view.allowsDrawingOf = [&](const Quelcom* n) { return n == hidden.get(); };
    EXPECT_EQ(names(planDrawing(*c, view)), (Drawn{{a.get(), 0}, {sub.get(), 1}, {hidden.get(), 2}, {b.get(), 3}}));

    // Only folder elsewhere: only containers, on the way to it.
    DrawViewFacts elsewhere;
    elsewhere.onlyFolder = sub.get();
    // The plain nodes a and b drop out, and sub keeps its index 1 although it is now alone.
    EXPECT_EQ(names(planDrawing(*c, elsewhere)), (Drawn{{sub.get(), 1}}));
    // Only folder here: the only-drawn node alone, then the pass-through token.
    DrawViewFacts here;
    here.onlyFolder = c.get();
    here.onlyDraw = b.get();
    ContainerDrawPlan p = planDrawing(*c, here);
    EXPECT_EQ(names(p), (Drawn{{b.get(), 3}}));
    EXPECT_TRUE(p.passThroughAfterOnlyDraw);
    here.onlyDraw = named("absent").get();
    EXPECT_TRUE(planDrawing(*c, here).members.empty());
}

TEST_F(ContainerRenderValuesTest, HiddenAndDontDrawContainersDrawNothing) {
    Ref<Container> hidden = make<Container>();
    // The name by itself hides the container; no drawing inhibitor is set here.
    hidden->setName("Hidden");
    hidden->addObject(named("a").get());
    Ref<Container> outer = make<Container>();
    outer->addObject(hidden.get());
    EXPECT_TRUE(planDrawing(*hidden, {}).drawsNothing);
    EXPECT_TRUE(planDrawing(*hidden, {}).members.empty());
    EXPECT_FALSE(planDrawing(*outer, {}).drawsNothing);  // the outer one draws, the inner one not

    Ref<Container> quiet = containerWith(dataOf({{"DON'T DRAW", num(0)}}).get());
    // With a member inside, drawing nothing cannot be explained by empty content. The attribute's
    // value is 0, so again the key alone decides.
    quiet->addObject(named("a").get());
    DrawViewFacts scene;
    scene.sceneView = true;
    EXPECT_TRUE(planDrawing(*quiet, scene).drawsNothing);
    EXPECT_FALSE(planDrawing(*quiet, {}).drawsNothing);  // honoured in scene views only
}

}  // namespace
