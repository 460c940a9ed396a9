// Containers and vectors drawn into a real view: attributes around the members and undone after
// them, hidden containers, textured symbols placed by anchor and mirror, the container transform,
// picking names, and a member that fails to draw.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "collections/CollectionRegistration.h"
#include "collections/Container.h"
#include "collections/ExplicitContainer.h"
#include "collections/TextureImage.h"
#include "core/DrawingTransform.h"
#include "core/Operation.h"
#include "core/VXRendererStack.h"
#include "platform/Array.h"
#include "platform/Dictionary.h"
#include "platform/Log.h"
#include "platform/String.h"
#include "render/GLContext.h"
#include "render/VXOpenGLView.h"
#include "support/AttributedOperation.h"
#include "support/KeyedData.h"
#include "values/Data.h"
#include "values/Parameter.h"
#include "values/ValuesRegistration.h"
#include "values/Vector.h"

namespace vx::test {
namespace {

using vxtest::dataOf;
using vxtest::Entries;
Ref<Object> num(float v) { return Parameter::withValue(v); }
Ref<Data> rgb(float r, float g, float b) {
    return dataOf({{"COLOR ENCODING", str("RGB")}, {"RED", num(r)}, {"GREEN", num(g)}, {"BLUE", num(b)}});
}

using vxtest::AttributedOp;

// A 2 × 2 picture of four colours; the test's texture submitter uploads it.
class FourTexels : public Object, public TextureImage {
public:
    uint32_t pixelsWide() const override { return 2; }
    uint32_t pixelsHigh() const override { return 2; }
    // Reports every property as absent and leaves the output argument untouched.
    bool floatProperty(std::string_view, float&) const override { return false; }
    // Row 0 first (the bottom of the texture): red, green; then blue, white.
    static constexpr uint8_t kTexels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
};

uint32_t uploadFourTexels(Object* bitmap, Object*) {
    // Any other kind of bitmap gets 0, which is no texture in OpenGL.
    if (!dynamic_cast<FourTexels*>(bitmap)) return 0;
    // Uploaded once and the name reused by later calls, which needs the contexts of the views
    // drawn later to share textures with the first one.
    static GLuint name = 0;
    if (name == 0) {
        glGenTextures(1, &name);
        glBindTexture(GL_TEXTURE_2D, name);
        // The default minifying filter wants mipmaps, and with only level 0 uploaded the texture
        // would be incomplete. Nearest sampling also keeps the four colours unmixed, so pixels can
        // be compared exactly.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, FourTexels::kTexels);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    return name;
}

class Shift : public Object, public DrawingTransform {
public:
    // Column by column, so the x translation is element 12.
    std::array<double, 16> containerMatrix() const override {
        return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.5, 0, 0, 1};  // x + 0.5
    }
    std::array<double, 16> textureMatrix() const override { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }
};

class FailingNode : public Quelcom {
public:
    void drawInView(DrawingView*) override { throw std::runtime_error("member failed"); }
};

// A view drawing one container, with the GL state a view starts from.
class SceneOf : public VXOpenGLView {
public:
    // The tests' pixel numbers rest on this size: coordinates from -1 to 1 span 40 pixels, so x
    // maps to 20 + 20 x and 0.5 lands on pixel 30.
    SceneOf() : VXOpenGLView(40, 40) {}
    void drawContents() override {
        if (root) root->drawInView(this);
    }
    Ref<Container> root;
};

class ContainerDrawing : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        registerValueClasses();
        registerCollectionClasses();
    }
    void TearDown() override {
        for (const Ref<Container>& c : made_) c->deleteQuelcomNoUpdate();
        // The submitter is static and would otherwise stay in place for the next test.
        VXOpenGLView::setTextureSubmitter(nullptr);
    }
    // Builds a container with its members in the given order. It gets an operation only when there
    // are attributes, so an empty list gives a plain container. Nested calls run first, so inner
    // containers come before outer ones in made_.
    Ref<Container> container(const Entries& attributes, std::vector<Ref<Quelcom>> members) {
        Ref<Container> c = make<Container>();
        if (!attributes.empty()) {
            Ref<AttributedOp> op = make<AttributedOp>();
            op->initWithRepresentant(c.get());
            c->setOperation(op.get());
            Ref<Data> data = dataOf(attributes);
            op->connect(data.get(), "Attributes");
            // Holds the attribute data for as long as the fixture lives, past the end of this
            // function.
            keep_.push_back(data);
        }
        for (Ref<Quelcom>& m : members) c->addObject(m.get());
        made_.push_back(c);
        return c;
    }
    // Row 0 is the bottom of the view. The row length is fixed at 40 to match SceneOf, so pixel
    // (20, 10) starts at byte (10 * 40 + 20) * 4 = 1680. Each call reads the whole frame back.
    RGBA at(SceneOf& view, int x, int y) {
        const std::vector<uint8_t> p = view.readPixels();
        const uint8_t* q = p.data() + (static_cast<size_t>(y) * 40 + x) * 4;
        return {q[0], q[1], q[2], q[3]};
    }
    std::vector<Ref<Container>> made_;
    std::vector<Ref<Quelcom>> keep_;
};

TEST_F(ContainerDrawing, AttributesApplyToTheMembersAndAreUndoneAfterThem) {
    SceneOf view;
    // The centre pixel's dot, 5 pixels wide and red; a dot outside the container keeps the
    // defaults (3 pixels, white).
    view.root = container({}, {container({{"POINT SIZE", num(5)}, {"COLOR", rgb(1, 0, 0)}}, {Vector::with(0, 0, 0)}),
                               Vector::with(0.5f, 0.5f, 0)});
    view.drawRect();
    EXPECT_EQ(at(view, 20, 20), (RGBA{255, 0, 0, 255}));
    // Five pixels around 20 are 18 to 22, so this is the dot's last corner, and a dot of the
    // default 3 pixels would not reach it.
    EXPECT_EQ(at(view, 22, 22), (RGBA{255, 0, 0, 255}));
    EXPECT_EQ(at(view, 24, 24), (RGBA{0, 0, 0, 255}));
    EXPECT_EQ(at(view, 30, 30), (RGBA{255, 255, 255, 255}));
    EXPECT_EQ(at(view, 32, 30), (RGBA{0, 0, 0, 255}));  // 3 pixels wide: 29..31
    ViewLock locked(view);
    GLint depth = 0;
    glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &depth);
    // Zero is the empty stack, so every attribute push has been matched by a pop.
    EXPECT_EQ(depth, 0);
    GLfloat colour[4];
    glGetFloatv(GL_CURRENT_COLOR, colour);
    // Red and white differ in green, so a colour left over from the container would show here as
    // 0.
    EXPECT_EQ(colour[1], 1.0f) << colour[0] << " " << colour[1] << " " << colour[2];
    EXPECT_TRUE(GLContext::errors().empty());
}

TEST_F(ContainerDrawing, HiddenContainersDrawNothingAtAnyDepth) {
    SceneOf view;
    Ref<Container> hidden = container({}, {Vector::with(0, 0, 0)});
    hidden->setName("Hidden");
    view.root = container({}, {container({}, {hidden})});
    view.drawRect();
    EXPECT_EQ(at(view, 20, 20), (RGBA{0, 0, 0, 255}));
    // Only the name changes between the two draws, so it is looked at on each draw and not just
    // when the container is added.
    hidden->setName("Shown");
    view.drawRect();
    EXPECT_EQ(at(view, 20, 20), (RGBA{255, 255, 255, 255}));
}

TEST_F(ContainerDrawing, SymbolsPlaceTheContainerTextureByAnchorAndMirror) {
    VXOpenGLView::setTextureSubmitter(uploadFourTexels);
    const RGBA red{255, 0, 0, 255}, green{0, 255, 0, 255}, blue{0, 0, 255, 255}, white{255, 255, 255, 255},
        black{0, 0, 0, 255};
    // Frame scale 0.5 on a 2 × 2 texture gives a quad of half size 0.25 (5 pixels) around the
    // point at the centre (20, 20); the sampled pixels are the centres of its four quadrants.
    struct Case {
        const char* what;
        // The anchors used here lie as on a numeric keypad: 5 in the middle, 9 above right, 1
        // below left. For FLIP X, 1 keeps the picture as it is and 0 mirrors it.
        float anchor, flipX;
        RGBA lowLeft, lowRight, highLeft, highRight;
    } cases[] = {
        {"centred", 5, 1, red, green, blue, white},
        {"mirrored in x", 5, 0, green, red, white, blue},
        {"anchor 9: above right of the point", 9, 1, black, black, black, red},
        {"anchor 1: below left of the point", 1, 1, white, black, black, black},
    };
    for (const Case& c : cases) {
        SceneOf view;
        // SYMBOL has the value 0 and still turns symbols on, as the textured quads below show.
        Ref<Container> symbols = container(
            {{"SYMBOL", num(0)}, {"FRAME SCALE", num(0.5f)}, {"ANCHOR", num(c.anchor)}, {"FLIP X", num(c.flipX)}},
            {Vector::with(0, 0, 0)});
        symbols->loadTextureWithBitmap(make<FourTexels>().get());
        view.root = symbols;
        view.drawRect();
        // With anchor 9 the quad covers pixels 20 to 29 both ways, so only (22, 22) is inside, in
        // its red lower left quadrant. With anchor 1 it covers 10 to 19, and only (17, 17) is
        // inside, in the white upper right one.
        EXPECT_EQ(at(view, 17, 17), c.lowLeft) << c.what << " " << describe(at(view, 17, 17));
        EXPECT_EQ(at(view, 22, 17), c.lowRight) << c.what;
        EXPECT_EQ(at(view, 17, 22), c.highLeft) << c.what;
        EXPECT_EQ(at(view, 22, 22), c.highRight) << c.what;
        ViewLock locked(view);
        // Starts at -1 so that a query that writes nothing cannot pass for an unbound texture.
        GLint bound = -1;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        EXPECT_EQ(bound, 0) << "the texture is unbound after the container";
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    }
    // Without a texture a symbol draws nothing; without the symbol flag a vector is a dot.
    VXOpenGLView::setTextureSubmitter(nullptr);
    SceneOf view;
    Ref<Container> untextured = container({{"SYMBOL", num(0)}}, {Vector::with(0, 0, 0)});
    untextured->loadTextureWithBitmap(make<FourTexels>().get());
    view.root = untextured;
    view.drawRect();
    EXPECT_EQ(at(view, 20, 20), black);
}

TEST_F(ContainerDrawing, TheTransformMovesTheMembersAndIsPoppedAfterThem) {
    SceneOf view;
    Ref<Container> moved = container({}, {Vector::with(0, 0, 0)});
    moved->setTransform(make<Shift>().get());
    // The sibling is drawn after the moved container, so a transform left on the stack would put
    // it at (30, 10) and not at (20, 10).
    view.root = container({}, {moved, Vector::with(0, -0.5f, 0)});
    view.drawRect();
    EXPECT_EQ(at(view, 30, 20), (RGBA{255, 255, 255, 255}));  // moved by 0.5 (10 pixels)
    EXPECT_EQ(at(view, 20, 20), (RGBA{0, 0, 0, 255}));
    EXPECT_EQ(at(view, 20, 10), (RGBA{255, 255, 255, 255}));  // the sibling is not moved
}

TEST_F(ContainerDrawing, MembersAreNamedByTheirIndexUnderTheContainersZero) {
    SceneOf view;
    view.root = container({}, {Vector::with(-0.9f, -0.9f, 0), Vector::with(0, 0, 0), Vector::with(0.9f, 0.9f, 0)});
    ViewLock locked(view);
    // This test calls drawInView itself and not through drawRect, so it sets up the context's
    // state first.
    view.initGLContext();
    GLuint buffer[64] = {};
    // The buffer has to be given before select mode is entered, and the name calls below have an
    // effect only in that mode.
    glSelectBuffer(64, buffer);
    glRenderMode(GL_SELECT);
    glInitNames();
    glPushName(0);  // a pick's own name
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The outer points at -0.9 and 0.9 fall outside this volume and are clipped, so they record no
    // hit.
    glOrtho(-0.1, 0.1, -0.1, 0.1, -1, 1);  // only the middle point
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    view.root->drawInView(&view);
    GLint nameDepth = -1;
    // Read while still in select mode, where the name stack is in use.
    glGetIntegerv(GL_NAME_STACK_DEPTH, &nameDepth);
    EXPECT_EQ(nameDepth, 1) << "the container pops its name";
    // Leaving select mode returns the number of hit records, or a negative number if the buffer
    // overflowed.
    const GLint hits = glRenderMode(GL_RENDER);
    ASSERT_EQ(hits, 1);
    // The pick's name, then the container's, loaded with the member's index.
    ASSERT_EQ(buffer[0], 2u);
    // A hit record holds the number of names, the smallest and largest depth, then the names from
    // the bottom of the stack up. So element 3 is the pick's own 0 and element 4 the middle
    // point's index, 1.
    EXPECT_EQ(buffer[3], 0u);
    EXPECT_EQ(buffer[4], 1u);
}

TEST_F(ContainerDrawing, AMemberThatFailsLeavesTheStacksAndTheFolderAsTheyWere) {
    SceneOf view;
    Ref<Container> inner = container({{"POINT SIZE", num(9)}, {"SYMBOL", num(0)}}, {make<FailingNode>()});
    // With attributes and a transform both set, the failure happens while there is an attribute
    // level and a matrix level to undo.
    inner->setTransform(make<Shift>().get());
    view.root = container({}, {inner});
    LogCapture log;
    // The member's exception does not leave drawRect; it ends up in the log, which is why the
    // capture is set up first.
    view.drawRect();
    EXPECT_TRUE(log.contains("member failed"));
    ViewLock locked(view);
    GLint attributes = -1, modelview = -1;
    glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &attributes);
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &modelview);
    EXPECT_EQ(attributes, 0);
    // The model-view stack is never empty, so its resting depth is 1, while the attribute stack
    // rests at 0.
    EXPECT_EQ(modelview, 1);
    GLfloat size = 0;
    glGetFloatv(GL_POINT_SIZE, &size);
    // The default size again, and not the 9 the failing container had set.
    EXPECT_EQ(size, 3.0f);
    EXPECT_EQ(view.currentFolder(), nullptr);
    EXPECT_EQ(view.openGLContext().state().depth(), 1u);
    EXPECT_FALSE(view.openGLContext().state().inFrame());
}

}  // namespace
}  // namespace vx::test
