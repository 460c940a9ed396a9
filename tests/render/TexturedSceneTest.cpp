// The texture chain through real containers: a gallery image textures what its container draws
// next (the picture upright), and a pick and a feedback pass through a textured container find
// the drawn node and the alpha of the container's texture.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <QImage>

#include "collections/CollectionRegistration.h"
#include "collections/Container.h"
#include "core/DrawingContext.h"
#include "core/Operation.h"
#include "geometry/TextureSizes.h"
#include "geometry/VXImage.h"
#include "platform/Array.h"
#include "platform/Dictionary.h"
#include "platform/String.h"
#include "render/GLContext.h"
#include "render/ImageSupport.h"
#include "render/TextureTable.h"
#include "render/VXOpenGLView.h"
#include "render/ViewPicking.h"
#include "support/AttributedOperation.h"
#include "values/Data.h"
#include "values/Parameter.h"
#include "values/ValuesRegistration.h"

using namespace vx;
using vx::test::RGBA;

namespace {

using vxtest::AttributedOp;

// A quad over the whole view with texture coordinates 0..1, unlit.
class TexturedQuad : public Quelcom {
public:
    // Neither binds nor enables a texture, so it shows whatever the member or container before it
    // has set up. White leaves the texel colours unchanged when the two are multiplied.
    void drawInView(DrawingView* view) override {
        DrawingContext& gl = view->drawingContext();
        gl.disable(gl::kLighting);
        gl.color(1, 1, 1, 1);
        gl.begin(gl::kQuads);
        gl.texCoord(0, 0), gl.vertex(-1, -1, 0);
        gl.texCoord(1, 0), gl.vertex(1, -1, 0);
        gl.texCoord(1, 1), gl.vertex(1, 1, 0);
        gl.texCoord(0, 1), gl.vertex(-1, 1, 0);
        gl.end();
    }
};

class SceneOf : public VXOpenGLView {
public:
    SceneOf() : VXOpenGLView(40, 40) {}
    void drawContents() override {
        // The root is given after construction, so a draw before that leaves the view empty.
        if (root) root->drawInView(this);
    }
    // As a scene view: the first name is the pick's own.
    Quelcom* explore(std::span<const uint32_t> names, uint32_t depth) {
        // The depth is tested first because subspan(1) needs at least one name. The remaining
        // names are member numbers, read from the outer container inwards.
        return depth == 0 || !root ? nullptr : root->exploreStack(names.subspan(1), depth - 1);
    }
    Ref<Container> root;
};

class TexturedScene : public testing::Test {
protected:
    // The classes are registered before any test makes a container or an operation, and the
    // texture limit is set by hand so that no probe decides it.
    void SetUp() override {
        registerValueClasses();
        registerCollectionClasses();
        installImageSupport();
        TextureSizes::setMaxTextureSize(16384);
    }
    void TearDown() override {
        for (const Ref<Container>& c : made_) c->deleteQuelcomNoUpdate();
        TextureSizes::reset();
    }
    // For a gallery, the container gets an operation fed with a dictionary of two parallel arrays:
    // the key and its value share an index, here GALLERY with 1. A plain container is left without
    // an operation.
    Ref<Container> container(bool gallery, std::vector<Ref<Quelcom>> members) {
        Ref<Container> c = make<Container>();
        if (gallery) {
            Ref<MutableArray> keys = make<MutableArray>(), values = make<MutableArray>();
            keys->addObject(str("GALLERY"));
            values->addObject(Parameter::withValue(1));
            Ref<MutableDictionary> d = make<MutableDictionary>();
            d->setObject(keys, "Keys");
            d->setObject(values, "Values");
            Ref<Data> data = Data::dataWithDictionary(*d);
            Ref<AttributedOp> op = make<AttributedOp>();
            // The operation learns its container first and is installed second, so the attributes
            // arrive at an operation already in place.
            op->initWithRepresentant(c.get());
            c->setOperation(op.get());
            op->connect(data.get(), "Attributes");
            // Holds the data as long as the fixture, so the connection cannot be left with a freed
            // object.
            keep_.push_back(data);
        }
        for (Ref<Quelcom>& m : members) c->addObject(m.get());
        made_.push_back(c);
        return c;
    }
    // Reads the whole view back for each probe. The 40 is the view's width: pixel (10, 30) is
    // number 30 * 40 + 10 = 1210 and starts at byte 4840.
    static RGBA at(SceneOf& view, int x, int y) {
        const std::vector<uint8_t> p = view.readPixels();
        const uint8_t* q = p.data() + (static_cast<size_t>(y) * 40 + x) * 4;
        return {q[0], q[1], q[2], q[3]};
    }

    std::vector<Ref<Container>> made_;
    std::vector<Ref<Object>> keep_;
};

// Rows top first: red, green over blue, white.
Ref<Bitmap> fourColours(uint8_t alpha) {
    return Bitmap::make(2, 2, 32, 0,
                        {255, 0, 0, alpha, 0, 255, 0, alpha, 0, 0, 255, alpha, 255, 255, 255, alpha});
}

// OpenGL puts a bitmap's first row at t = 0, which the quad draws at the bottom. Finding red and
// green at the top therefore means the picture was turned over on its way through the image.
TEST_F(TexturedScene, AGalleryImageTexturesTheNextMemberUpright) {
    SceneOf view;
    Ref<VXImage> image = make<VXImage>(make<Picture>(fourColours(255)));
    // The image stands before the quad because it textures what is drawn after it.
    view.root = container(true, {image, make<TexturedQuad>()});
    view.drawRect();
    view.frameImage().scaled(160, 160).save("/tmp/textures-gallery-scene.png");  // to look at
    // y counts from the bottom: the picture's top row is at the top of the view.
    const struct {
        int x, y;
        RGBA colour;
    } probes[] = {{10, 30, {255, 0, 0, 255}}, {30, 30, {0, 255, 0, 255}}, {10, 10, {0, 0, 255, 255}}, {30, 10, {255, 255, 255, 255}}};
    for (const auto& p : probes) {
        const RGBA got = at(view, p.x, p.y);
        // A tolerance of 40 leaves room for filtering between texels, while a wrong quadrant is
        // off by 255 in at least one channel.
        EXPECT_TRUE(vx::test::near(got, p.colour, 40)) << p.x << "," << p.y << " " << vx::test::describe(got);
    }
    {
        ViewLock locked(view);
        EXPECT_TRUE(vx::test::GLContext::errors().empty());
    }
    ViewLock locked(view);
    glDisable(GL_TEXTURE_2D);
    // The table is shared and outlives the view, so the entry has to be freed here or it would
    // remain for later tests.
    TextureTable::shared().registerTexture(nullptr, TextureTable::shared().findTextureIdenticalTo(image->bitmapRep()), false, false);
}

// The plain nodes only move the numbers: the quad is member 1 of a container that is member 2 of
// the root, so the stack reads 0, 2, 1. With everything at 0, a path read from the wrong end could
// pass unnoticed.
TEST_F(TexturedScene, PickAndFeedbackFollowTheContainerPaths) {
    SceneOf view;
    Ref<Quelcom> quad = make<TexturedQuad>();
    Ref<Container> inner = container(false, {make<Quelcom>(), quad});
    Ref<Bitmap> texture = fourColours(128);
    inner->loadTextureWithBitmap(texture.get());
    quad->setFather(inner.get());  // the feedback pass draws the node alone inside its container
    view.root = container(false, {make<Quelcom>(), make<Quelcom>(), inner});
    view.drawRect();
    // The lambda refers to the view, which is declared earlier and so outlives the picking object.
    ViewPicking picking(view, [&](std::span<const uint32_t> n, uint32_t d) { return view.explore(n, d); });
    ASSERT_EQ(picking.pickUp(20, 20), 1u);
    EXPECT_EQ(picking.selected()[0].object(), quad.get());
    EXPECT_EQ(picking.selected()[0].stackHeight(), 3u);  // the pick's 0, member 2, member 1
    EXPECT_EQ(picking.selected()[0].lastOnStack(), 1u);
    // All four texels have alpha 128, so mixing them at the centre changes nothing. A quad drawn
    // without its container's texture would give the quad's own full alpha instead.
    EXPECT_FLOAT_EQ(picking.feedbackObject(quad.get(), 20, 20), 128.0f);
    ViewLock locked(view);
    TextureTable::shared().registerTexture(nullptr, TextureTable::shared().findTextureIdenticalTo(texture.get()), false, false);
}

}  // namespace
