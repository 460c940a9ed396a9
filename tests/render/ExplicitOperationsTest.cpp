// The explicit container operations with the renderer's cameras as their transforms: rotations,
// offsets and zoom from attributes, the texture choice and its transform, copies on trigger and
// on a forced update, the operands of a forced container, statuses, and a container placed by
// its attributes drawn into a real view.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "collections/CollectionRegistration.h"
#include "collections/ContainerTransforms.h"
#include "collections/CopExplicit.h"
#include "collections/Explicit.h"
#include "collections/ExplicitContainer.h"
#include "collections/TextureImage.h"
#include "platform/ApplicationSettings.h"
#include "platform/Array.h"
#include "platform/Dictionary.h"
#include "platform/Log.h"
#include "platform/String.h"
#include "render/Camera3D.h"
#include "render/GLContext.h"
#include "render/VXOpenGLView.h"
#include "render/ViewportCamera.h"
#include "support/KeyedData.h"
#include "values/Data.h"
#include "values/Parameter.h"
#include "values/ValuesRegistration.h"
#include "values/Vector.h"

namespace vx::test {
namespace {

using vxtest::dataOf;
using vxtest::Entries;
constexpr float kPi = std::numbers::pi_v<float>;

Ref<Object> num(float v) { return Parameter::withValue(v); }

// A bitmap of a given size with optional stretch properties.
class SizedBitmap : public Object, public TextureImage {
public:
    SizedBitmap(uint32_t w, uint32_t h, float s = 0, float t = 0) : w_(w), h_(h), s_(s), t_(t) {}
    uint32_t pixelsWide() const override { return w_; }
    uint32_t pixelsHigh() const override { return h_; }
    // A stretch of 0 counts as a missing property: the call answers false and leaves out
    // untouched. The rectangle bitmap, made without stretches, therefore offers none, while the
    // texture one answers 0.5 and 0.25.
    bool floatProperty(std::string_view key, float& out) const override {
        const float v = key == "stretchS" ? s_ : key == "stretchT" ? t_ : 0;
        if (v == 0) return false;
        out = v;
        return true;
    }

private:
    uint32_t w_, h_;
    float s_, t_;
};

// An image value with a 2-D texture bitmap (stretch 0.5 and 0.25) and a 200 × 100 rectangle one.
class FakeImage : public Quelcom {
public:
    Ref<SizedBitmap> texture = make<SizedBitmap>(256, 128, 0.5f, 0.25f);
    Ref<SizedBitmap> rectangle = make<SizedBitmap>(200, 100);
};

int gProbes = 0;
// Replaces the image access of ContainerTransforms with functions over FakeImage, so the texture
// tests need neither real image files nor a GL query for the rectangle size.
void installFakeImages() {
    ImageAccess access;
    // The dynamic cast turns a value of another class, such as the Parameter of the "not an image"
    // case, into a null reference. The static casts in the two bitmap functions below rely on
    // having been handed an object that passed through here.
    access.readImage = [](Object* v) { return Ref<Object>(dynamic_cast<FakeImage*>(v)); };
    access.bitmapForTexture = [](Object& i) -> Object* { return static_cast<FakeImage&>(i).texture.get(); };
    access.bitmapForRectTexture = [](Object& i) -> Object* { return static_cast<FakeImage&>(i).rectangle.get(); };
    // The probe stores its answer in the settings as well as returning it, and counts its calls so
    // that a test can tell a probed limit from a configured one.
    access.probeMaxRectangleTextureSize = [] {
        ++gProbes;
        ApplicationSettings::shared().setNumber(ApplicationSettings::kMaxRectangleTextureSize, 4096);
        return 4096.0;
    };
    ContainerTransforms::setImageAccess(access);
}

// Owns the node of one operation for the length of a test. The operation is reached through its
// node, and the node is also the container that receives the results.
template <class Op>
struct Computed {
    Ref<Quelcom> node = Operation::makeNode<Op>();
    // This body runs before kept and node are released, so the operands are still alive while the
    // container is emptied and the node detached.
    ~Computed() {
        container().removeAllObjects();
        node->detachQuelcom();
    }
    Op& op() const { return *static_cast<Op*>(node->operation()); }
    // The unchecked cast holds because the operations used here have an ExplicitContainer as their
    // node; the first test checks that for Explicit.
    ExplicitContainer& container() const { return *static_cast<ExplicitContainer*>(node.get()); }
    void connect(const char* key, Quelcom* operand) {
        // Keeps a reference for the life of this object, so a caller may pass the pointer of a
        // temporary, as in Parameter::withValue(1).get(). Disconnecting with a null operand goes
        // straight to op() instead.
        kept.push_back(operand);
        op().connect(operand, key);
    }
    // Refreshes the definition first, so that operands connected since the last run are seen. The
    // tests expect 2 from a run that did its work, 1 from an irregular one with a nonzero status,
    // and 0 when there was nothing to do.
    uint32_t run() {
        op().refreshDefinition();
        return op().performOperation();
    }
    Camera3D* transform() const { return as<Camera3D>(container().transform()); }
    Camera3D* texTransform() const { return as<Camera3D>(container().texTransform()); }
    std::vector<Ref<Quelcom>> kept;
};

// Copies the rotation as an angle in degrees followed by its axis: a quarter turn about x reads
// {90, 1, 0, 0}.
std::array<float, 4> rotation(const Camera3D* c) { return {c->m_tbRot()[0], c->m_tbRot()[1], c->m_tbRot()[2], c->m_tbRot()[3]}; }

class ExplicitOperations : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Not the whole render registration: views of the later tests of this program would get
        // a camera they do not expect.
        registerValueClasses();
        registerCollectionClasses();
        Camera3D::staticClass();
        // Containers get Camera3D objects as their transforms from this maker, which is what the
        // casts in Computed::transform and texTransform look for.
        ContainerTransforms::setTransformMaker(&Camera3D::containerTransform);
        installFakeImages();
    }
};

TEST_F(ExplicitOperations, ExplicitTurnsItsContainerByTheFourRotationAttributesAndLogsEachRun) {
    Computed<Explicit> e;
    EXPECT_TRUE(e.node->isKindOf<ExplicitContainer>());
    // The four values are an angle in degrees and an axis, and they mix numbers with strings: "1"
    // must arrive as 1 for the z component's neighbour y, and "x" as 0.
    Ref<Data> attributes = dataOf({{"Rot0", num(30)}, {"Rot1", num(0)}, {"Rot2", str("1")}, {"Rot3", str("x")}});
    e.connect("Attributes", attributes.get());
    LogCapture log;
    EXPECT_EQ(e.run(), 2u);
    ASSERT_NE(e.transform(), nullptr);
    // A string reads as its number; one that is no number reads as 0.
    EXPECT_EQ(rotation(e.transform()), (std::array<float, 4>{30, 0, 1, 0}));
    EXPECT_EQ(e.run(), 2u);
    const std::vector<std::string> lines = log.lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Explicit performOperation was here"), 2);

    // Without attributes the transform goes; a wrong class is irregular and logs nothing.
    e.op().connect(nullptr, "Attributes");
    EXPECT_EQ(e.run(), 2u);
    EXPECT_EQ(e.container().transform(), nullptr);
    log.clear();
    // A Parameter is not the Data that the operand calls for, so the run returns 1 and sets status
    // 256, the same value CopExplicit reports for its own bad attributes.
    e.connect("Attributes", Parameter::withValue(1).get());
    EXPECT_EQ(e.run(), 1u);
    EXPECT_EQ(e.op().status(), 256u);
    EXPECT_FALSE(log.contains("Explicit performOperation was here"));
}

TEST_F(ExplicitOperations, AForcedExplicitContainerCountsItsMembersAsOperands) {
    Computed<Explicit> e;
    Ref<Data> attributes = dataOf({});
    e.connect("Attributes", attributes.get());
    Ref<Vector> member = Vector::with(1, 2, 3);
    e.container().addObject(member.get());
    // An unforced container hides its member from the operand list. Once forced, the member
    // follows the connected operand, and comparing whole vectors pins that order too.
    EXPECT_EQ(e.op().operands(), (std::vector<Quelcom*>{attributes.get()}));
    e.container().setForcedUpdate();
    EXPECT_EQ(e.op().operands(), (std::vector<Quelcom*>{attributes.get(), member.get()}));
}

struct PlacementCase {
    const char* what;
    Entries attributes;
    std::array<float, 4> rotation;
    std::array<float, 3> bias;
    float zoom;
};

TEST_F(ExplicitOperations, CopExplicitPlacesItsContainerFromRadiansOffsetsAndZoom) {
    // The rotation attributes are in radians and do not combine: y wins over x, and x over the 2-D
    // one. ROT X of pi/2 with ROT Y of pi gives {180, 0, 1, 0}, with no trace of the x turn. A
    // Vector given for DX or SCALE leaves the default, 0 or 1.
    const PlacementCase cases[] = {
        // Without rotations the transform keeps a new camera's: none about x.
        {"defaults", {}, {0, 1, 0, 0}, {0, 0, 0}, 1},
        {"x by pi/2", {{"ROT X", num(kPi / 2)}}, {90, 1, 0, 0}, {0, 0, 0}, 1},
        {"y replaces x", {{"ROT X", num(kPi / 2)}, {"ROT Y", num(kPi)}}, {180, 0, 1, 0}, {0, 0, 0}, 1},
        {"x replaces 2-D", {{"ROT X", num(kPi)}, {"ROT2D", num(kPi / 2)}}, {180, 1, 0, 0}, {0, 0, 0}, 1},
        {"offsets and zoom", {{"DX", num(1)}, {"DY", num(-2)}, {"DZ", num(3)}, {"SCALE", num(0.5f)}}, {0, 1, 0, 0}, {1, -2, 3}, 0.5f},
        {"not numbers", {{"DX", Vector::with(1, 1, 1)}, {"SCALE", Vector::with(2, 2, 2)}}, {0, 1, 0, 0}, {0, 0, 0}, 1},
    };
    for (const PlacementCase& c : cases) {
        SCOPED_TRACE(c.what);
        Computed<CopExplicit> op;
        Ref<Data> attributes = dataOf(c.attributes);
        op.connect("Attributes", attributes.get());
        EXPECT_EQ(op.run(), 2u);  // no reference
        ASSERT_NE(op.transform(), nullptr);
        const std::array<float, 4> r = rotation(op.transform());
        // The angle goes from radians to degrees in floating point, hence a tolerance. The offsets
        // and zooms below are passed through and are exactly representable, so they are compared
        // exactly.
        for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(r[i], c.rotation[i], 1e-4) << i;
        EXPECT_EQ(op.transform()->xBias(), c.bias[0]);
        EXPECT_EQ(op.transform()->yBias(), c.bias[1]);
        EXPECT_EQ(op.transform()->zBias(), c.bias[2]);
        EXPECT_EQ(op.transform()->zoomFactor(), c.zoom);
        // The texture transform exists even when no texture attribute is given, while the bitmap
        // stays null.
        ASSERT_NE(op.texTransform(), nullptr);
        EXPECT_EQ(op.container().myBmp(), nullptr);
    }
}

struct TextureCase {
    const char* what;
    Entries attributes;
    // Zero and none are different cases: 0 says that rectangle textures are unavailable and
    // selects the ordinary bitmap, whereas a missing setting triggers the probe.
    std::optional<double> rectangleLimit;  // none: the setting is missing
    const char* bitmap;                    // "texture", "rectangle" or none
    float stretchS, stretchT, zoom, xBias, yBias, rotation;
    int probes;
};

TEST_F(ExplicitOperations, CopExplicitChoosesItsTextureAndPlacesIt) {
    Ref<FakeImage> image = make<FakeImage>();
    auto& settings = ApplicationSettings::shared();
    // For a rectangle the expected y offset is TEXTURE DY minus 0.5 / zoom, 0.5 being the ratio of
    // the bitmap's sides, 100 / 200. Zoom 1 with DY 0 gives -0.5, and zoom 2 with DY 1 gives 1 -
    // 0.25 = 0.75. At zoom 0 the division is left out and DY stays 1. Both stretches are 200
    // there.
    const TextureCase cases[] = {
        {"texture", {{"TEXTURE", image}, {"TEXSCALE", num(2)}, {"TEXTURE DX", num(0.25f)}, {"TEXTURE DY", num(0.5f)}, {"TEXTURE ROTATION", num(kPi)}},
         4096, "texture", 0.5f, 0.25f, 2, 0.25f, 0.5f, 180, 0},
        {"texture before fast", {{"FAST TEXTURE", image}, {"TEXTURE", image}}, 4096, "texture", 0.5f, 0.25f, 1, 0, 0, 0, 0},
        {"rectangle", {{"FAST TEXTURE", image}}, 4096, "rectangle", 200, 200, 1, 0, -0.5f, 0, 0},
        {"rectangle, zoom 2", {{"FAST TEXTURE", image}, {"TEXSCALE", num(2)}, {"TEXTURE DY", num(1)}}, 4096, "rectangle", 200, 200, 2, 0, 0.75f, 0, 0},
        {"rectangle, zoom 0: no correction", {{"FAST TEXTURE", image}, {"TEXSCALE", num(0)}, {"TEXTURE DY", num(1)}}, 4096, "rectangle", 200, 200, 0, 0, 1, 0, 0},
        {"no rectangles", {{"FAST TEXTURE", image}}, 0, "texture", 0.5f, 0.25f, 1, 0, 0, 0, 0},
        {"setting missing: probed", {{"FAST TEXTURE", image}}, std::nullopt, "rectangle", 200, 200, 1, 0, -0.5f, 0, 1},
        {"not an image", {{"TEXTURE", num(1)}}, 4096, nullptr, 1, 1, 1, 0, 0, 0, 0},
    };
    for (const TextureCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The settings are shared by the whole process, so each case writes its own starting
        // state. Otherwise the limit of the case before, or the 4096 stored by the probe, would
        // decide the choice.
        if (c.rectangleLimit) settings.setNumber(ApplicationSettings::kMaxRectangleTextureSize, *c.rectangleLimit);
        else settings.setObject(ApplicationSettings::kMaxRectangleTextureSize, nullptr);
        gProbes = 0;
        Computed<CopExplicit> op;
        // With an earlier bitmap in place, the null expected by "not an image" shows that the run
        // removed it, not merely that nothing was loaded.
        op.container().loadTextureWithBitmap(make<SizedBitmap>(1, 1).get());  // a texture of before
        Ref<Data> attributes = dataOf(c.attributes);
        op.connect("Attributes", attributes.get());
        EXPECT_EQ(op.run(), 2u);
        // The comparison is by identity: the container must hold the very bitmap that the image
        // handed out.
        const Object* want = !c.bitmap ? nullptr : std::string_view(c.bitmap) == "texture" ? image->texture.get() : image->rectangle.get();
        EXPECT_EQ(op.container().myBmp(), want);
        const Camera3D* u = op.texTransform();
        ASSERT_NE(u, nullptr);
        EXPECT_EQ(u->stretchS(), c.stretchS);
        EXPECT_EQ(u->stretchT(), c.stretchT);
        EXPECT_EQ(u->zoomFactor(), c.zoom);
        EXPECT_EQ(u->xBias(), c.xBias);
        EXPECT_FLOAT_EQ(u->yBias(), c.yBias);
        EXPECT_NEAR(u->m_tbRot()[0], c.rotation, 1e-4);
        EXPECT_EQ(gProbes, c.probes);
    }
    // Leaves the shared setting missing again, so later tests do not inherit the last case's
    // limit.
    settings.setObject(ApplicationSettings::kMaxRectangleTextureSize, nullptr);
}

TEST_F(ExplicitOperations, CopExplicitCopiesTheReferenceOnATriggerOrWhenForced) {
    Ref<ExplicitContainer> reference = make<ExplicitContainer>();
    Ref<Vector> a = Vector::with(1, 0, 0), b = Vector::with(0, 1, 0);
    reference->addObject(a.get());
    reference->addObject(b.get());
    Ref<Parameter> trigger = Parameter::withValue(0);

    Computed<CopExplicit> op;
    op.connect("Reference", reference.get());
    op.connect("Trigger", trigger.get());
    EXPECT_EQ(op.run(), 0u);  // trigger 0: nothing copied
    EXPECT_EQ(op.container().count(), 0u);
    EXPECT_EQ(op.container().transform(), nullptr);  // no attributes
    trigger->setValue(1);
    // The second pass runs with the trigger still at 1. A count that stays at 2 shows that the
    // copies are replaced, where appending would give 4.
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_EQ(op.run(), 2u);
        ASSERT_EQ(op.container().count(), 2u);
        for (size_t i = 0; i < 2; ++i) {
            auto* copy = as<Vector>(op.container().objertAtIndex(i));
            ASSERT_NE(copy, nullptr);
            // The members must be new objects with equal coordinates, owned by this container as
            // their father. Comparing x, 1 for the first and 0 for the second, also checks the
            // order.
            EXPECT_NE(copy, reference->objertAtIndex(i));
            EXPECT_EQ(copy->xCoord(), static_cast<Vector*>(reference->objertAtIndex(i))->xCoord());
            EXPECT_EQ(copy->father(), &op.container());
        }
    }
    // The copies of the second run replaced those of the first; with trigger 0 they stay.
    Quelcom* kept = op.container().objertAtIndex(0);
    trigger->setValue(0);
    // Changes the reference while the trigger is 0, so that an unwanted copy would show: the
    // container would drop to one member and lose the kept pointer at index 0.
    reference->removeObjectAtIndex(0);
    EXPECT_EQ(op.run(), 0u);
    EXPECT_EQ(op.container().objertAtIndex(0), kept);
    // A forced update recopies whatever the trigger says.
    op.container().setForcedUpdate();
    EXPECT_EQ(op.run(), 2u);
    ASSERT_EQ(op.container().count(), 1u);
    // After the removal the reference holds just b = (0, 1, 0), so a y of 1 identifies the fresh
    // copy.
    EXPECT_EQ(as<Vector>(op.container().objertAtIndex(0))->yCoord(), 1);
    reference->removeAllObjects();
}

TEST_F(ExplicitOperations, CopExplicitWithoutTriggerCopiesOnlyWhenForced) {
    Ref<ExplicitContainer> reference = make<ExplicitContainer>();
    Ref<Vector> a = Vector::with(1, 0, 0);
    reference->addObject(a.get());
    Computed<CopExplicit> plain, forced;
    plain.connect("Reference", reference.get());
    forced.connect("Reference", reference.get());
    forced.container().setForcedUpdate();
    // A missing trigger behaves like one at 0: the run returns 0 and copies nothing, although a
    // reference is connected.
    EXPECT_EQ(plain.run(), 0u);
    EXPECT_EQ(plain.container().count(), 0u);
    EXPECT_EQ(forced.run(), 2u);
    EXPECT_EQ(forced.container().count(), 1u);
    reference->removeAllObjects();
}

TEST_F(ExplicitOperations, CopExplicitOperandsOfTheWrongClassAddUpInItsStatus) {
    struct Case {
        bool badAttributes, badTrigger, badReference;
        uint32_t status;
    };
    // Each bad operand contributes its own bit, so the three together give 256 + 512 + 1024 =
    // 1792. The last case has none and checks that the same setup otherwise runs regularly.
    for (const Case c : {Case{true, false, false, 256}, Case{false, true, false, 512}, Case{false, false, true, 1024},
                         Case{true, true, true, 1792}, Case{false, false, false, 0}}) {
        Computed<CopExplicit> op;
        // One Vector serves for the three slots, being neither a Data, a Parameter nor an
        // ExplicitContainer.
        Ref<Vector> wrong = Vector::with(0, 0, 0);
        Ref<Data> attributes = dataOf({{"DX", num(1)}});
        Ref<Parameter> trigger = Parameter::withValue(1);
        Ref<ExplicitContainer> reference = make<ExplicitContainer>();
        op.connect("Attributes", c.badAttributes ? static_cast<Quelcom*>(wrong.get()) : attributes.get());
        op.connect("Trigger", c.badTrigger ? static_cast<Quelcom*>(wrong.get()) : trigger.get());
        op.connect("Reference", c.badReference ? static_cast<Quelcom*>(wrong.get()) : reference.get());
        EXPECT_EQ(op.run(), c.status ? 1u : 2u);
        EXPECT_EQ(op.op().status(), c.status);
        // An irregular run leaves the container unplaced.
        EXPECT_EQ(op.container().transform() != nullptr, c.status == 0);
    }
}

TEST_F(ExplicitOperations, TheTemplateListsEveryAttribute) {
    Computed<CopExplicit> op;
    Ref<Dictionary> t = op.op().templateDictionary();
    ASSERT_NE(t, nullptr);
    // Checks for presence alone: a further key in the template would not fail this test, but a
    // renamed or dropped one would.
    for (const char* key : {"ROT2D", "ROT X", "ROT Y", "DX", "DY", "DZ", "SCALE", "TEXSCALE", "TEXTURE ROTATION",
                            "TEXTURE DX", "TEXTURE DY", "TEXTURE", "FAST TEXTURE"})
        EXPECT_NE(t->objectForKey(key), nullptr) << key;
}

// A view drawing one container under a camera of its viewport: world x maps to pixel 20 + 20 x.
class SceneOf : public VXOpenGLView {
public:
    SceneOf() : VXOpenGLView(40, 40) {}
    void drawContents() override {
        // The camera must be in place before the root draws, since the container's own transform
        // is applied on top of it.
        vxtest::useCameraOfViewport();
        if (root) root->drawInView(this);
    }
    Ref<Container> root;
};

TEST_F(ExplicitOperations, APlacedContainerDrawsItsCopiesUnderItsTransform) {
    // The reference's point at (0.5, 0) is moved by DX 0.5 to (1, 0), turned by pi/2 about z to
    // (0, 1) and drawn at SCALE 0.75: (0, 0.75), pixel (20, 35).
    Ref<ExplicitContainer> reference = make<ExplicitContainer>();
    Ref<Vector> point = Vector::with(0.5f, 0, 0);
    reference->addObject(point.get());
    Computed<CopExplicit> op;
    Ref<Data> attributes = dataOf({{"ROT2D", num(kPi / 2)}, {"DX", num(0.5f)}, {"SCALE", num(0.75f)}});
    op.connect("Attributes", attributes.get());
    op.connect("Reference", reference.get());
    op.connect("Trigger", Parameter::withValue(1).get());
    ASSERT_EQ(op.run(), 2u);
    SceneOf view;
    // The view shares the node that op already owns; its reference is given up below, before the
    // test ends.
    view.root = &op.container();
    view.drawRect();
    const std::vector<uint8_t> p = view.readPixels();
    // Looks at the red byte of an RGBA pixel, with rows counted from the bottom. Pixel (20, 35)
    // starts at byte (35 * 40 + 20) * 4 = 5680.
    auto lit = [&](int x, int y) { return p[(size_t(y) * 40 + size_t(x)) * 4] > 128; };
    EXPECT_TRUE(lit(20, 35));
    // World (0.5, 0) maps to 20 + 20 * 0.5 = 30 across and 20 up.
    EXPECT_FALSE(lit(30, 20));  // the point as the reference has it
    EXPECT_FALSE(lit(20, 30));  // turned, neither moved nor scaled
    int count = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) count += lit(x, y);
    // Sixteen pixels leave room for a dot of up to 4 by 4.
    EXPECT_LE(count, 16);  // one dot, nothing else
    view.frameImage().save("/tmp/eg/explicit-placed.png");
    view.root = nullptr;
    reference->removeAllObjects();
}

}  // namespace
}  // namespace vx::test
