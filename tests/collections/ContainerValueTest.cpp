// Textures, bounding spheres, picking paths, drawing walks and copies of containers.
#include <cmath>
#include <limits>

#include "collections/CollectionsTestSupport.h"
#include "collections/TextureImage.h"
#include "platform/Class.h"
#include "platform/Dictionary.h"
#include "platform/String.h"

using namespace vx;
using vxtest::members;
using vxtest::named;

namespace {

// A bitmap of a given size with optional stretch properties.
class TestBitmap : public Object, public TextureImage {
public:
    TestBitmap(uint32_t w, uint32_t h) : w_(w), h_(h) {}
    uint32_t pixelsWide() const override { return w_; }
    uint32_t pixelsHigh() const override { return h_; }
    // The comma expression stores the value and then returns true. For an unknown key or an unset
    // stretch it returns false and leaves out untouched, so the caller has to supply the default.
    bool floatProperty(std::string_view key, float& out) const override {
        if (key == "stretchS" && s_) return out = *s_, true;
        if (key == "stretchT" && t_) return out = *t_, true;
        return false;
    }
    // Makes a new object with the same size and stretch, so a copied texture can be told from its
    // source by its address.
    Ref<Object> copy() const override { return make<TestBitmap>(*this); }
    std::optional<float> s_, t_;

private:
    uint32_t w_, h_;
};

// Counts the draws it receives.
class DrawProbe : public Quelcom {
public:
    void draw() override { ++draws; }
    int draws = 0;
};

// Sets both centre and radius. A node straight from make has no centre, which the bounding sphere
// test uses as a case of its own.
Ref<Quelcom> sphere(float x, float y, float z, float r) {
    Ref<Quelcom> n = make<Quelcom>();
    n->setCenter(Vec3f{x, y, z});
    n->setRadius(r);
    return n;
}

class ContainerValueTest : public vxtest::CollectionsTest {};

TEST_F(ContainerValueTest, LoadingATextureKeepsTheOneItReplaced) {
    Ref<Container> c = make<Container>();
    Ref<TestBitmap> first = make<TestBitmap>(4, 2), second = make<TestBitmap>(8, 8);
    c->loadTextureWithBitmap(first.get());
    EXPECT_EQ(c->myBmp(), first.get());
    EXPECT_EQ(c->oldBmp(), nullptr);
    // If a reload counted as a replacement, first would move to oldBmp while still being the
    // current bitmap.
    c->loadTextureWithBitmap(first.get());  // the same bitmap: nothing moves
    EXPECT_EQ(c->oldBmp(), nullptr);
    c->loadTextureWithBitmap(second.get());
    EXPECT_EQ(c->myBmp(), second.get());
    EXPECT_EQ(c->oldBmp(), first.get());
    // Unloading counts as a replacement too: second moves to oldBmp, and first drops out because
    // only one earlier bitmap is kept.
    c->loadTextureWithBitmap(nullptr);
    EXPECT_EQ(c->myBmp(), nullptr);
    EXPECT_EQ(c->oldBmp(), second.get());
}

TEST_F(ContainerValueTest, TextureMetricsComeFromTheBitmap) {
    Ref<Container> c = make<Container>();
    Ref<TestBitmap> bmp = make<TestBitmap>(64, 32);
    bmp->s_ = 4.0f;
    bmp->t_ = 0.5f;
    c->loadTextureWithBitmap(bmp.get());
    // The entries are width, height and the reciprocals of the two stretches: 1 / 4 = 0.25 and 1 /
    // 0.5 = 2.
    auto m = c->textureMetrics();
    EXPECT_EQ(m[0], 64.0f);
    EXPECT_EQ(m[1], 32.0f);
    EXPECT_EQ(m[2], 0.25f);
    EXPECT_EQ(m[3], 2.0f);

    // Without a bitmap the size goes to 0 and the stretch entries stay.
    c->loadTextureWithBitmap(nullptr);
    m = c->textureMetrics();
    EXPECT_EQ(m[0], 0.0f);
    EXPECT_EQ(m[1], 0.0f);
    EXPECT_EQ(m[2], 0.25f);
    EXPECT_EQ(m[3], 2.0f);

    // A missing or zero stretch reads as 1 (its reciprocal would be infinite).
    Ref<TestBitmap> plain = make<TestBitmap>(2, 2);
    plain->t_ = 0.0f;
    c->loadTextureWithBitmap(plain.get());
    m = c->textureMetrics();
    // stretchS is missing here and stretchT is zero. Both entries have to be rewritten to 1, or
    // the 0.25 and 2 of the earlier bitmap would linger.
    EXPECT_EQ(m[2], 1.0f);
    EXPECT_EQ(m[3], 1.0f);
}

TEST_F(ContainerValueTest, BoundingSphereLeavesOutFarAndBadSpheres) {
    // Comparisons with NaN are false, so a check that only rejects radii above the limit or below
    // zero would let it through.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        Ref<Quelcom> member;
        bool counts;
    };
    const std::vector<Case> cases = {
        {"ordinary", sphere(1, 2, 3, 1), true},
        {"radius at the limit", sphere(0, 0, 0, 10000), true},
        {"radius above the limit", sphere(0, 0, 0, 10001), false},
        {"negative radius", sphere(0, 0, 0, -1), false},
        {"centre too far", sphere(10001, 0, 0, 1), false},
        {"NaN radius", sphere(0, 0, 0, nan), false},
        {"no centre", make<Quelcom>(), false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Each case has a single member, so the container has a sphere exactly when that member
        // counts.
        Ref<Container> c = make<Container>();
        c->addObject(k.member.get());
        Vec3f centre;
        EXPECT_EQ(c->center(centre), k.counts);
        // The three ways of asking have to agree, or a caller could be told there is a centre and
        // then get none.
        EXPECT_EQ(c->equivalentSphere()->hasCenter(), k.counts);
        EXPECT_EQ(c->hasCenter(), k.counts);
    }
}

TEST_F(ContainerValueTest, BoundingSphereEnclosesMembersThroughAliasesAndNesting) {
    Ref<Container> inner = make<Container>();
    inner->addObject(sphere(10, 0, 0, 1).get());
    Ref<Quelcom> alias = make<Quelcom>();
    alias->setIndirection(sphere(-10, 0, 0, 1).get());
    Ref<Container> c = make<Container>();
    c->addObject(inner.get());
    c->addObject(alias.get());
    Vec3f centre;
    ASSERT_TRUE(c->center(centre));
    // The spheres reach from -11 to -9 and from 9 to 11 along x. The one around both spans -11 to
    // 11, which gives centre 0 and radius 11.
    EXPECT_NEAR(centre.x, 0.0f, 1e-4);
    EXPECT_NEAR(c->radius(), 11.0f, 1e-4);

    // The drawable content, when set, is what the sphere covers.
    c->setDrawableContent(Container::NodeList{inner});
    ASSERT_TRUE(c->center(centre));
    // Only the sphere inside inner is covered now, so its values are expected exactly, without the
    // tolerance used for the merged one.
    EXPECT_EQ(centre.x, 10.0f);
    EXPECT_EQ(c->radius(), 1.0f);

    // A container inside itself adds nothing and does not recurse.
    inner->addObject(c.get());
    c->setDrawableContent(std::nullopt);
    EXPECT_TRUE(c->center(centre));
    // Takes the cycle apart again, since the two containers would otherwise keep each other alive.
    inner->removeObject(c.get());
}

TEST_F(ContainerValueTest, PickingPathsFollowTheDrawingList) {
    Ref<Container> root = make<Container>(), sub = make<Container>();
    Ref<Quelcom> leaf = named("leaf"), other = named("other");
    sub->addObject(other.get());
    sub->addObject(leaf.get());
    root->addObject(named("first").get());
    root->addObject(sub.get());
    const uint32_t path[] = {1, 1};
    // The path is read from the outside in: entry 1 of root is sub, and entry 1 of sub is leaf. A
    // shorter length stops earlier on the same path, and length 0 gives root itself.
    EXPECT_EQ(root->exploreStack(path, 2), leaf.get());
    EXPECT_EQ(root->exploreStack(path, 1), sub.get());
    EXPECT_EQ(root->exploreStack(path, 0), root.get());
    const uint32_t beyond[] = {5};
    EXPECT_EQ(root->exploreStack(beyond, 1), nullptr);
    // The drawing list names the members when set.
    root->setDrawableContent(Container::NodeList{sub});
    // Position 0 now means sub, as the drawing list holds nothing else. Looked up in the content,
    // it would be the node named first.
    const uint32_t first[] = {0, 0};
    EXPECT_EQ(root->exploreStack(first, 2), other.get());
}

TEST_F(ContainerValueTest, DrawingWalksTheDrawingList) {
    Ref<DrawProbe> p = make<DrawProbe>(), q = make<DrawProbe>();
    Ref<Container> sub = make<Container>();
    sub->addObject(q.get());
    Ref<Container> c = make<Container>();
    c->addObject(p.get());
    c->addObject(sub.get());
    c->draw();
    EXPECT_EQ(p->draws, 1);
    EXPECT_EQ(q->draws, 1);
    c->setDrawableContent(Container::NodeList{sub});
    c->draw();
    // p is still in the content but not in the drawing list, so its count stays at 1.
    EXPECT_EQ(p->draws, 1);
    EXPECT_EQ(q->draws, 2);
    sub->addObject(c.get());  // a cycle ends the walk
    c->draw();
    // sub now lists q and c. q is drawn once more and the walk stops on coming back to c; entering
    // c again would have raised the count further.
    EXPECT_EQ(q->draws, 3);
    sub->removeObject(c.get());
}

TEST_F(ContainerValueTest, CopiesAreExplicitContainersOfCopies) {
    Ref<Container> c = make<Container>();
    Ref<Quelcom> a = sphere(1, 0, 0, 1), b = sphere(2, 0, 0, 1), outside = named("outside");
    a->setName("a");
    b->setName("b");
    c->addObject(a.get());
    c->addObject(b.get());
    // b is in the content and outside is not, which makes the two fare differently when the
    // drawing list is copied.
    c->setDrawableContent(Container::NodeList{b, outside});
    Ref<MutableDictionary> camera = make<MutableDictionary>();
    c->setTransform(camera.get());
    Ref<TestBitmap> bmp = make<TestBitmap>(4, 4);
    c->loadTextureWithBitmap(bmp.get());
    c->setDateOfBirth(100.0);

    for (bool deep : {false, true}) {
        SCOPED_TRACE(deep ? "deepCopy" : "copy");
        // copy returns a plain object reference and needs the cast, while deepCopy already returns
        // a node.
        Ref<Quelcom> copied = deep ? c->deepCopy() : Ref<Quelcom>(as<Quelcom>(c->copy().get()));
        auto* e = as<ExplicitContainer>(copied.get());
        ASSERT_TRUE(e);
        EXPECT_EQ(e->operation(), nullptr);
        ASSERT_EQ(e->count(), 2u);
        EXPECT_NE(e->objertAtIndex(0), a.get());
        // The copied member names e and nothing else. Had its list of users been copied along, c
        // would appear there without listing the node.
        EXPECT_EQ(e->objertAtIndex(0)->whereUsed(), std::vector<Quelcom*>{e});
        // Both kinds of copy get the date of the original plus one, here 100 + 1.
        EXPECT_EQ(e->dateOfBirth(), 101.0);
        ASSERT_TRUE(e->transform());
        EXPECT_NE(e->transform(), camera.get());
        // Only the drawable member that lies in the content is carried over, as its copy.
        ASSERT_TRUE(e->drawableContent());
        // The list b, outside becomes a single entry, the copy of b at index 1. Keeping the
        // original b would make the copy draw a node it doesn't contain.
        EXPECT_EQ(*e->drawableContent(), Container::NodeList{Ref<Quelcom>(e->objertAtIndex(1))});
        // copy takes a copy of the texture, deepCopy none.
        if (deep) {
            EXPECT_EQ(e->myBmp(), nullptr);
        } else {
            ASSERT_TRUE(e->myBmp());
            EXPECT_NE(e->myBmp(), bmp.get());
        }
    }
}

}  // namespace
