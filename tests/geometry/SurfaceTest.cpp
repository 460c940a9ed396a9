// Triangulated surfaces: corners from the generator, the children kept in decreasing order of
// their longest edge, refinement in four and in two with poles, the child cap, copies and the
// explicit archive.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <functional>
#include <limits>
#include <random>
#include <vector>

#include "core/Operation.h"
#include "geometry/GeometryRegistration.h"
#include "geometry/Surface.h"
#include "geometry/SurfaceGenerator.h"
#include "platform/Log.h"
#include "platform/String.h"
#include "platform/TypedArchiver.h"
#include "values/ValuesTestSupport.h"
#include "values/Vector.h"

namespace vx {
namespace {

// A skewed plane: (u, v) -> (2u + v, 3v, u v), so that the triangles of a refinement are
// irregular (a uniform square would stay sorted whatever the ranking does).
class PlaneGenerator : public Operation, public SurfaceGenerator {
public:
    Ref<Vector> pointAt(float u, float v) override {
        ++evaluations;
        return Vector::with(2 * u + v, 3 * v, u * v);
    }
    Ref<Vector> normalAt(float u, float v) override { return Vector::with(0, 0, 1); }
    int evaluations = 0;
};

struct UV {
    float u, v;
    friend bool operator==(const UV&, const UV&) = default;
};

std::array<UV, 3> corners(const Surface& s) {
    return {UV{s.paramU(0), s.paramV(0)}, UV{s.paramU(1), s.paramV(1)}, UV{s.paramU(2), s.paramV(2)}};
}

class SurfaceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        vxtest::registerValues();
        registerGeometryClasses();
    }
    SurfaceTest() : generator(make<PlaneGenerator>()), root(make<Surface>()) { root->setGenerator(generator.get()); }

    // A child of root with corners at the given parameters.
    Surface* triangle(std::array<UV, 3> c) {
        Surface* s = root->createNewChild();
        for (uint32_t k = 0; k < 3; ++k) s->setVertex(k, c[k].u, c[k].v);
        return s;
    }
    std::vector<float> longestEdges() const {
        std::vector<float> out;
        for (uint32_t i = 0; i < root->childrenCount(); ++i) out.push_back(root->childAtIndex(i)->largestSegment());
        return out;
    }
    bool sorted() const {
        const std::vector<float> l = longestEdges();
        return std::is_sorted(l.begin(), l.end(), std::greater<float>());
    }

    Ref<PlaneGenerator> generator;
    Ref<Surface> root;
};

TEST_F(SurfaceTest, CornersComeFromTheGeneratorAndTheLongestEdgeIsMeasured) {
    Surface* s = triangle({UV{0, 0}, UV{1, 0}, UV{0, 1}});
    ASSERT_TRUE(s->vertex(2));
    EXPECT_EQ(s->vertex(1)->coords(), (Vec3f{2, 0, 0}));
    EXPECT_EQ(s->vertex(2)->coords(), (Vec3f{1, 3, 0}));
    EXPECT_EQ(s->normal(0)->coords(), (Vec3f{0, 0, 1}));
    // Edges: |p0 p1| = 2, |p1 p2| = sqrt(10), |p0 p2| = sqrt(10): edge 1 is the first longest.
    EXPECT_FLOAT_EQ(s->largestSegment(), std::sqrt(10.0f));
    EXPECT_EQ(s->largestSegId(), 1u);
    EXPECT_EQ(s->generator(), generator.get());

    // Parameters that are not finite give the corner no point, and the generator is not asked.
    const int before = generator->evaluations;
    s->setVertex(0, std::numeric_limits<float>::infinity(), 0);
    EXPECT_EQ(s->vertex(0), nullptr);
    s->setVertex(1, std::nanf(""), 0);
    EXPECT_EQ(s->vertex(1), nullptr);
    EXPECT_EQ(generator->evaluations, before);
}

TEST_F(SurfaceTest, ChildrenStayInDecreasingOrderOfTheirLongestEdge) {
    // Made in an order that is not sorted: each one moves to its rank when its third corner is set.
    auto sized = [&](float length) { return triangle({UV{0, 0}, UV{length / 2, 0}, UV{length / 4, 0.01f}}); };
    Surface* one = sized(1);
    Surface* five = sized(5);
    Surface* threeA = sized(3);
    Surface* threeB = sized(3);
    ASSERT_EQ(root->childrenCount(), 4u);
    EXPECT_EQ(root->childAtIndex(0), five);
    EXPECT_EQ(root->childAtIndex(3), one);
    // Among equal edges the bisection ranks the newcomer first.
    EXPECT_EQ(root->childAtIndex(1), threeB);
    EXPECT_EQ(root->childAtIndex(2), threeA);
    EXPECT_FLOAT_EQ(five->largestSegment(), 5.0f);

    struct Case {
        float length;
        uint32_t rank;
    };
    for (const Case& c : {Case{6, 0}, Case{1, 4}, Case{0.5f, 4}, Case{4, 1}, Case{3, 1}, Case{2, 3}})
        EXPECT_EQ(root->findRankingForLength(c.length), c.rank) << c.length;

    // A child that grows or shrinks moves at once.
    one->setVertex(1, 4, 0);  // longest edge now 8
    EXPECT_EQ(root->childAtIndex(0), one);
    five->setVertex(1, 0.25f, 0);
    EXPECT_EQ(root->childAtIndex(3), five);
    EXPECT_TRUE(sorted());
    EXPECT_EQ(root->indexOfChild(threeA), 2u);
    Ref<Surface> stranger = make<Surface>();
    EXPECT_EQ(root->indexOfChild(stranger.get()), Surface::kNoIndex);

    // moveChildFromIndex: in before the source is taken out.
    root->moveChildFromIndex(0, 2);
    EXPECT_EQ(root->childAtIndex(1), one);
    root->moveChildFromIndex(3, 0);
    EXPECT_EQ(root->childAtIndex(0), five);
}

// The list as the ranking defines it: a changed child taken out, ranked by the bisection among
// the others and put back at its rank; a moved child put in at the target, then its old entry
// taken out. Many changes with lengths that often tie, against that model.
TEST_F(SurfaceTest, CornerChangesAndMovesKeepTheOrderTheRankingDefines) {
    std::vector<Surface*> model;
    auto rank = [&](float x) -> size_t {
        const size_t n = model.size();
        if (n == 0) return 0;
        if (x <= model[n - 1]->largestSegment()) return n;
        if (x > model[0]->largestSegment()) return 0;
        size_t lo = 0, hi = n - 1;
        while (hi - lo > 1) {
            const size_t mid = (lo + hi) / 2;
            (model[mid]->largestSegment() <= x ? hi : lo) = mid;
        }
        return lo + 1;
    };
    std::mt19937 random(7);
    auto anyOf = [&](size_t n) { return size_t(random() % n); };
    // A triangle whose longest edge is `length` (x = 2u + v).
    auto resize = [&](Surface* s, float length) {
        model.erase(std::find(model.begin(), model.end(), s));
        s->setVertex(1, length / 2, 0);
        model.insert(model.begin() + ptrdiff_t(rank(s->largestSegment())), s);
    };
    for (int i = 0; i < 40; ++i) {
        Surface* s = triangle({UV{0, 0}, UV{0.5f, 0}, UV{0.25f, 0.01f}});
        model.push_back(s);
        resize(s, float(1 + anyOf(6)));
    }
    for (int step = 0; step < 2000; ++step) {
        if (step % 5 == 4) {
            const size_t from = anyOf(model.size()), to = anyOf(model.size() + 1);
            Surface* moving = model[from];
            model.insert(model.begin() + ptrdiff_t(to), moving);
            model.erase(model.begin() + ptrdiff_t(to < from ? from + 1 : from));
            root->moveChildFromIndex(uint32_t(from), uint32_t(to));
        } else {
            resize(model[anyOf(model.size())], float(1 + anyOf(6)) * (step % 7 == 0 ? 0.5f : 1.0f));
        }
        ASSERT_EQ(root->childrenCount(), model.size());
        for (uint32_t i = 0; i < model.size(); ++i) ASSERT_EQ(root->childAtIndex(i), model[i]) << "step " << step << " at " << i;
    }
}

// A child whose length changes while it sits in a list that is not told (it is also in another
// list, or it no longer names the list's node as its parent) is ranked by its new length.
TEST_F(SurfaceTest, RankingReadsLengthsChangedOutsideTheList) {
    for (const bool alsoElsewhere : {true, false}) {
        auto sized = [&](float length) { return triangle({UV{0, 0}, UV{length / 2, 0}, UV{length / 4, 0.01f}}); };
        Surface* five = sized(5);
        Surface* three = sized(3);
        sized(1);
        ASSERT_EQ(root->childAtIndex(1), three);
        Ref<Surface> other = make<Surface>();
        other->setGenerator(generator.get());
        if (alsoElsewhere)
            other->addChild(three);  // now its parent, and root still holds it
        else
            three->setSuperSurface(nullptr);
        three->setVertex(1, 4, 0);  // longest edge 8
        ASSERT_EQ(three->largestSegment(), 8.0f);
        // root was not asked to move it: five, three (now 8), one; a 4 goes after the 8.
        EXPECT_EQ(root->childAtIndex(1), three) << alsoElsewhere;
        EXPECT_EQ(root->findRankingForLength(4), 2u) << alsoElsewhere;
        EXPECT_EQ(root->findRankingForLength(9), 0u) << alsoElsewhere;
        EXPECT_EQ(root->childAtIndex(0), five) << alsoElsewhere;
        root->reset();
    }
}

TEST_F(SurfaceTest, RefiningInFourSharesTheEdgesAndKeepsTheOrder) {
    Surface* leaf = triangle({UV{0, 0}, UV{1, 0}, UV{0, 1}});
    leaf->refine1to4();
    ASSERT_EQ(leaf->childrenCount(), 4u);
    EXPECT_TRUE(leaf->vertex(0));  // the leaf keeps its corners
    // The four triples, wherever the sorting put them.
    const std::array<UV, 3> expected[4] = {
        {UV{0, 0}, UV{0.5f, 0}, UV{0, 0.5f}},
        {UV{0, 0.5f}, UV{0.5f, 0}, UV{0.5f, 0.5f}},
        {UV{0.5f, 0.5f}, UV{0.5f, 0}, UV{1, 0}},
        {UV{0, 0.5f}, UV{0.5f, 0.5f}, UV{0, 1}},
    };
    Surface* found[4] = {};
    for (uint32_t i = 0; i < 4; ++i) {
        Surface* c = leaf->childAtIndex(i);
        EXPECT_EQ(c->superSurface(), leaf);
        for (int e = 0; e < 4; ++e)
            if (corners(*c) == expected[e]) found[e] = c;
    }
    for (int e = 0; e < 4; ++e) ASSERT_TRUE(found[e]) << "triple " << e;
    Surface *a = found[0], *d = found[1], *b = found[2], *c = found[3];
    std::vector<float> edges;
    for (uint32_t i = 0; i < 4; ++i) edges.push_back(leaf->childAtIndex(i)->largestSegment());
    EXPECT_TRUE(std::is_sorted(edges.begin(), edges.end(), std::greater<float>()));
    // The middle triangle shares its edges with the three others: the same points, both ways
    // linked, seamless.
    EXPECT_EQ(d->vertex(0), a->vertex(2));
    EXPECT_EQ(d->vertex(1), a->vertex(1));
    EXPECT_EQ(a->neighbour(1), d);
    EXPECT_EQ(d->neighbour(0), a);
    EXPECT_TRUE(a->seamless(1) && d->seamless(0));
    EXPECT_EQ(d->neighbour(1), b);
    EXPECT_EQ(d->neighbour(2), c);
    EXPECT_EQ(b->vertex(0), d->vertex(2));
    EXPECT_EQ(c->vertex(1), d->vertex(2));

    // A node refines every leaf below it.
    leaf->refine1to4();
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(leaf->childAtIndex(i)->childrenCount(), 4u);
}

TEST_F(SurfaceTest, PolesGiveTheirAlternatePairFromTheOtherSide) {
    Surface* leaf = triangle({UV{0, 0}, UV{1, 0}, UV{0, 1}});
    leaf->hasDegeneratedVertex(1, 1, 0.25f);
    leaf->hasDegeneratedVertex(0, 0.5f, 0.5f);
    leaf->refine1to4();
    Surface* a = nullptr;
    Surface* b = nullptr;
    for (uint32_t i = 0; i < 4; ++i) {
        Surface* c = leaf->childAtIndex(i);
        if (c->paramU(0) == 0 && c->paramV(0) == 0) a = c;
        if (c->paramU(2) == 1 && c->paramV(2) == 0) b = c;
    }
    ASSERT_TRUE(a && b);
    // m01 is the mean of corner 0 and corner 1's alternate pair (1, 0.25).
    EXPECT_EQ((UV{a->paramU(1), a->paramV(1)}), (UV{0.5f, 0.125f}));
    // Corner 0's pole stays a pole in A, and corner 1's in B's corner 2.
    EXPECT_TRUE(a->hasDegenerated(0));
    EXPECT_EQ((UV{a->paramU(3), a->paramV(3)}), (UV{0.5f, 0.5f}));
    EXPECT_TRUE(b->hasDegenerated(2));
    EXPECT_EQ((UV{b->paramU(5), b->paramV(5)}), (UV{1, 0.25f}));
}

TEST_F(SurfaceTest, RefiningInTwoSplitsTheLongestEdge) {
    struct Case {
        std::array<UV, 3> corners;
        uint32_t longest;
        std::array<UV, 3> kept, sibling;
    };
    const Case cases[] = {
        // Edge 0 (corners 0-1) longest: corner 0 moves to its midpoint.
        {{UV{0, 0}, UV{2, 0}, UV{1, 0.1f}}, 0, {UV{1, 0}, UV{2, 0}, UV{1, 0.1f}}, {UV{0, 0}, UV{1, 0}, UV{1, 0.1f}}},
        // Edge 1 (corners 1-2): corner 2 moves.
        {{UV{0, 0}, UV{1, 0}, UV{0, 1}}, 1, {UV{0, 0}, UV{1, 0}, UV{0.5f, 0.5f}}, {UV{0, 0}, UV{0.5f, 0.5f}, UV{0, 1}}},
        // Edge 2 (corners 2-0): corner 0 moves.
        {{UV{0, 0}, UV{0.1f, 0.1f}, UV{0, 1}}, 2, {UV{0, 0.5f}, UV{0.1f, 0.1f}, UV{0, 1}}, {UV{0, 0}, UV{0.1f, 0.1f}, UV{0, 0.5f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.longest);
        root->reset();
        Surface* leaf = triangle(c.corners);
        ASSERT_EQ(leaf->largestSegId(), c.longest);
        leaf->refine1to2();
        ASSERT_EQ(root->childrenCount(), 2u);
        Surface* sibling = root->childAtIndex(0) == leaf ? root->childAtIndex(1) : root->childAtIndex(0);
        EXPECT_EQ(corners(*leaf), c.kept);
        EXPECT_EQ(corners(*sibling), c.sibling);
        EXPECT_TRUE(sorted());
    }
    // A pole among the sibling's corners keeps its alternate pair there.
    root->reset();
    Surface* leaf = triangle({UV{0, 0}, UV{1, 0}, UV{0, 1}});
    leaf->hasDegeneratedVertex(2, 0.75f, 1);
    leaf->refine1to2();
    Surface* sibling = root->childAtIndex(0) == leaf ? root->childAtIndex(1) : root->childAtIndex(0);
    EXPECT_TRUE(sibling->hasDegenerated(2));
    EXPECT_EQ((UV{sibling->paramU(5), sibling->paramV(5)}), (UV{0.75f, 1}));
    // The midpoint took the pole's alternate pair; the corner moved there is no pole.
    EXPECT_EQ((UV{leaf->paramU(2), leaf->paramV(2)}), (UV{0.875f, 0.5f}));
    EXPECT_FALSE(leaf->hasDegenerated(2));
}

TEST_F(SurfaceTest, ATreeThatGoesLetsGoOfEachCornerOnce) {
    // A strip refined in two (its leaves' corners are let go of in one batch, in address order)
    // and a leaf refined in four (corners shared between the four), one of the four kept outside.
    Surface* strip = root->createNewChild();
    for (std::array<UV, 3> c : {std::array{UV{0, 0}, UV{1, 0}, UV{1, 1}}, std::array{UV{0, 0}, UV{1, 1}, UV{0, 1}}}) {
        Surface* s = strip->createNewChild();
        for (uint32_t k = 0; k < 3; ++k) s->setVertex(k, c[k].u, c[k].v);
    }
    while (strip->childrenCount() < 40) strip->childAtIndex(0)->refine1to2();
    Surface* quad = root->createNewChild();
    Surface* leaf = quad->createNewChild();
    for (uint32_t k = 0; k < 3; ++k) leaf->setVertex(k, float(k == 1), float(k == 2));
    leaf->refine1to4();
    const Ref<Surface> kept(leaf->childAtIndex(2));

    std::vector<Ref<Vector>> held;
    std::function<void(Surface*)> collect = [&](Surface* s) {
        for (uint32_t k = 0; k < 3; ++k)
            for (Vector* p : {s->vertex(k), s->normal(k)})
                if (p && std::none_of(held.begin(), held.end(), [p](const Ref<Vector>& h) { return h.get() == p; }))
                    held.emplace_back(p);
        for (uint32_t i = 0; i < s->childrenCount(); ++i) collect(s->childAtIndex(i));
    };
    collect(root.get());
    ASSERT_GT(held.size(), 200u);
    root = nullptr;

    // Each corner is now held here, and by the kept surface for each of its corners it is.
    for (const Ref<Vector>& p : held) {
        int inKept = 0;
        for (uint32_t k = 0; k < 3; ++k) inKept += (kept->vertex(k) == p.get()) + (kept->normal(k) == p.get());
        EXPECT_EQ(p->retainCount(), 1 + inKept);
    }
    for (uint32_t k = 0; k < 3; ++k) {
        EXPECT_NE(kept->vertex(k), nullptr);
        EXPECT_NE(kept->normal(k), nullptr);
    }
    EXPECT_EQ(kept->superSurface(), nullptr);
}

TEST_F(SurfaceTest, FaultsAreRefusedWithTheirMessages) {
    Surface* leaf = triangle({UV{0, 0}, UV{1, 0}, UV{0, 1}});
    auto message = [](const std::function<void()>& f) {
        try {
            f();
        } catch (const AssertionFailure& failure) {
            return std::string(failure.what());
        }
        return std::string("none");
    };
    EXPECT_EQ(message([&] { leaf->setVertex(3, 0, 0); }), "Erreur 123-XDF Vertex du triangle hors de table");
    EXPECT_EQ(message([&] { leaf->initWithNeighbour(nullptr, 3, 0, 0, false); }),
              "Erreur 124-XDF Bord du triangle hors de table");
    leaf->refine1to4();
    EXPECT_EQ(message([&] { leaf->refine1to2(); }), "Refine1to2 on a composite surface not allowed");

    // Nobody's child: nothing to split into, nothing changes.
    Ref<Surface> alone = make<Surface>();
    alone->setGenerator(generator.get());
    alone->setVertex(0, 0, 0);
    alone->setVertex(1, 1, 0);
    alone->setVertex(2, 0, 1);
    LogCapture logs;
    alone->refine1to2();
    EXPECT_EQ((UV{alone->paramU(2), alone->paramV(2)}), (UV{0, 1}));
    EXPECT_TRUE(logs.contains("Refine1to2"));
}

TEST_F(SurfaceTest, ANodeTakesAtMost2500Children) {
    LogCapture logs;
    for (uint32_t i = 0; i < Surface::kMaxChildren; ++i) ASSERT_TRUE(root->createNewChild()) << i;
    EXPECT_EQ(root->createNewChild(), nullptr);
    EXPECT_TRUE(logs.contains("Surface child not created. Exceed max number of child"));
    Ref<Surface> extra = make<Surface>();
    root->addChild(extra.get());
    EXPECT_EQ(root->childrenCount(), Surface::kMaxChildren);
    EXPECT_EQ(extra->superSurface(), nullptr);
    EXPECT_TRUE(logs.contains("Too many children in surface"));
    // A leaf at the cap cannot split: its sibling would be the 2501st.
    Surface* last = root->childAtIndex(0);
    last->setVertex(0, 0, 0);
    last->setVertex(1, 1, 0);
    last->setVertex(2, 0, 1);
    last->refine1to2();
    EXPECT_EQ(root->childrenCount(), Surface::kMaxChildren);
}

TEST_F(SurfaceTest, CopiesAreDeepWithoutNeighbours) {
    Surface* leaf = triangle({UV{0, 0}, UV{1, 0}, UV{0, 1}});
    leaf->refine1to4();
    Ref<Surface> copy(as<Surface>(root->copy().get()));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->superSurface(), nullptr);
    ASSERT_EQ(copy->childrenCount(), 1u);
    Surface* leafCopy = copy->childAtIndex(0);
    EXPECT_EQ(leafCopy->superSurface(), copy.get());
    EXPECT_EQ(leafCopy->tagDescription(), "4 children");
    ASSERT_NE(leafCopy->vertex(2), nullptr);
    EXPECT_NE(leafCopy->vertex(2), leaf->vertex(2));
    EXPECT_EQ(leafCopy->vertex(2)->coords(), leaf->vertex(2)->coords());
    EXPECT_EQ(leafCopy->largestSegment(), leaf->largestSegment());
    for (uint32_t i = 0; i < 4; ++i) {
        Surface* c = leafCopy->childAtIndex(i);
        EXPECT_EQ(corners(*c), corners(*leaf->childAtIndex(i)));
        EXPECT_EQ(c->superSurface(), leafCopy);
        for (uint32_t k = 0; k < 3; ++k) EXPECT_EQ(c->neighbour(k), nullptr);
    }
    EXPECT_EQ(leafCopy->generator(), generator.get());
    // The copy outlives the original's tree: links to it are gone with it.
    root->reset();
    leaf = nullptr;
    EXPECT_EQ(leafCopy->childrenCount(), 4u);
}

TEST_F(SurfaceTest, TheExplicitArchiveReadsBackTheWholeTree) {
    Surface* leaf = triangle({UV{0, 0}, UV{1, 0}, UV{0, 1}});
    leaf->hasDegeneratedVertex(1, 1, 0.25f);
    leaf->setPlanar(true);
    leaf->setConsolidatedCount(7);
    leaf->refine1to4();
    leaf->childAtIndex(3)->refine1to4();
    const std::vector<uint8_t> data = root->dataRepresentation();
    Ref<Surface> back(as<Surface>(Quelcom::initFromData(data).get()));
    ASSERT_TRUE(back);
    ASSERT_EQ(back->childrenCount(), 1u);
    Surface* l = back->childAtIndex(0);
    EXPECT_EQ(l->superSurface(), back.get());
    EXPECT_TRUE(l->planar());
    EXPECT_EQ(l->consolidatedCount(), 7u);
    EXPECT_TRUE(l->hasDegenerated(1));
    for (uint32_t k = 0; k < 6; ++k) {
        EXPECT_EQ(l->paramU(k), leaf->paramU(k)) << k;
        EXPECT_EQ(l->paramV(k), leaf->paramV(k)) << k;
    }
    ASSERT_EQ(l->childrenCount(), 4u);
    EXPECT_EQ(l->childAtIndex(3)->childrenCount(), 4u);
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(corners(*l->childAtIndex(i)), corners(*leaf->childAtIndex(i)));
        EXPECT_EQ(l->childAtIndex(i)->largestSegment(), leaf->childAtIndex(i)->largestSegment());
        EXPECT_EQ(l->childAtIndex(i)->vertex(0)->coords(), leaf->childAtIndex(i)->vertex(0)->coords());
        EXPECT_EQ(l->childAtIndex(i)->largestSegId(), leaf->childAtIndex(i)->largestSegId());
    }

    // Version 0 is not read: the surface stays empty.
    TypedArchiver archiver;
    archiver.encodeObject(str("Surface-0").get());
    root->encodeExplicitlyWithCoder(archiver);
    Ref<Surface> empty(as<Surface>(Quelcom::initFromData(archiver.data()).get()));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->childrenCount(), 0u);
    EXPECT_EQ(empty->vertex(0), nullptr);
}

TEST_F(SurfaceTest, DamagedArchivesEndTheRead) {
    // Children nested deeper than any refinement: refused, not a stack overflow.
    Ref<Surface> deep = make<Surface>();
    Surface* at = deep.get();
    for (int i = 0; i < 100; ++i) at = at->createNewChild();
    EXPECT_EQ(Quelcom::initFromData(deep->dataRepresentation()), nullptr);
    // A count of children far beyond the data.
    Ref<Surface> one = make<Surface>();
    std::vector<uint8_t> data = one->dataRepresentation();
    data.resize(data.size() - 4);
    for (uint8_t b : {0x83, 0xff, 0xff, 0xff, 0x7f}) data.push_back(b);
    EXPECT_EQ(Quelcom::initFromData(data), nullptr);
}

}  // namespace
}  // namespace vx
