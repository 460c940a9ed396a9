// Tessellation through GLU: the outline of the region as a closed contour sharing the input's
// points, the region filled with flat triangles, repeats and short contours, combined vertices at
// crossings, the refusals with their messages, the archive; and fans.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <unordered_map>

#include "collections/CollectionRegistration.h"
#include "collections/ExplicitContainer.h"
#include "geometry/CTesselate.h"
#include "geometry/Contour.h"
#include "geometry/Fan.h"
#include "geometry/GeometryRegistration.h"
#include "geometry/Surface.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "support/ExplicitRoundTrip.h"
#include "values/Data.h"
#include "values/Parameter.h"
#include "values/ValuesTestSupport.h"
#include "values/Vector.h"

namespace vx {
namespace {

Ref<Contour> polyline(std::initializer_list<Vec3f> points) {
    Ref<Contour> c = make<Contour>();
    for (const Vec3f& p : points) c->addVertex(Vector::with(p.x, p.y, p.z).get());
    return c;
}

// A closed square: five points, the last repeating the first.
Ref<Contour> square(float x, float y, float side, float z = 0) {
    return polyline({{x, y, z}, {x + side, y, z}, {x + side, y + side, z}, {x, y + side, z}, {x, y, z}});
}

// The triangles of a surface (a node without children and without corners is none).
void leavesOf(Surface* s, std::vector<Surface*>& out) {
    if (!s->childrenCount()) {
        if (s->vertex(0)) out.push_back(s);
        return;
    }
    for (uint32_t i = 0; i < s->childrenCount(); ++i) leavesOf(s->childAtIndex(i), out);
}

float area(const Surface& t) {
    const Vec3f a = t.vertex(0)->coords(), b = t.vertex(1)->coords(), c = t.vertex(2)->coords();
    return std::fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) / 2;
}

class TesselateTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        vxtest::registerValues();
        registerCollectionClasses();
        registerGeometryClasses();
    }
    template <class Op>
    Op* make(Ref<Quelcom>& node) {
        node = Operation::makeNode<Op>();
        nodes.push_back(node);
        auto* op = as<Op>(node->operation());
        define(op);
        return op;
    }
    static void define(Operation* op) {
        op->resolveIndirections();
        op->updateDefinition();
    }
    // Each contour in a row of its own.
    static void rows(CTesselate* op, std::initializer_list<Quelcom*> contours) {
        for (Quelcom* c : contours) {
            op->connectPoint(c, op->couplesCount() - 1);
            define(op);
        }
    }
    void TearDown() override {
        for (auto& n : nodes) n->deleteQuelcomNoUpdate();
    }
    std::vector<Ref<Quelcom>> nodes;
};

TEST_F(TesselateTest, TheOutlineIsTheFirstLoopClosedOnTheInputsOwnPoints) {
    Ref<Quelcom> node;
    auto* op = make<CTesselate>(node);
    Ref<Contour> s = square(0, 0, 1);
    rows(op, {s.get()});
    ASSERT_EQ(op->status(), 0u);
    ASSERT_EQ(op->performOperation(), 2u);
    auto& outline = *as<Contour>(node.get());
    ASSERT_EQ(outline.segment(), 5u);
    std::set<Vector*> corners{s->vertex(0), s->vertex(1), s->vertex(2), s->vertex(3)};
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(corners.count(outline.vertex(i))) << i;
    EXPECT_EQ(outline.vertex(4), outline.vertex(0));

    // Two disjoint squares: the first loop reported, and only it.
    Ref<Contour> far = square(5, 0, 1);
    rows(op, {far.get()});
    ASSERT_EQ(op->performOperation(), 2u);
    ASSERT_EQ(outline.segment(), 5u);
    const float x = outline.vertex(0)->coords().x;
    for (int i = 0; i < 5; ++i) EXPECT_EQ(outline.vertex(i)->coords().x >= 5, x >= 5) << i;
}

TEST_F(TesselateTest, RepeatsAreSentOnceAndShortContoursSkipped) {
    Ref<Quelcom> node;
    auto* op = make<CTesselate>(node);
    // Corner 1 repeated; a contour of one point before it.
    Ref<Contour> lone = polyline({{9, 9, 0}});
    Ref<Contour> s = polyline({{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}});
    Ref<ExplicitContainer> box = vx::make<ExplicitContainer>();
    box->addObject(lone.get());
    box->addObject(s.get());
    rows(op, {box.get()});  // a container row: its contours
    ASSERT_EQ(op->status(), 0u);
    ASSERT_EQ(op->performOperation(), 2u);
    // Four vertex tokens (the repeat sent once), each naming element 1 of the container.
    int vertices = 0;
    const auto& t = op->table();
    for (uint32_t e = 0; e < t.index; ++e)
        if (t.seq[e] == CTesselate::kVertex) {
            EXPECT_EQ(t.seq[e + 1], 1);
            ++vertices;
            e += 2;
        }
    EXPECT_EQ(vertices, 4);
    EXPECT_EQ(as<Contour>(node.get())->segment(), 5u);
    box->removeAllObjects();
}

TEST_F(TesselateTest, ACrossingIsACombinedVertex) {
    Ref<Quelcom> node;
    auto* op = make<Tesselate>(node);
    // A figure eight: its two lobes cross at (1, 0.5).
    Ref<Contour> eight = polyline({{0, 0, 0}, {2, 1, 0}, {2, 0, 0}, {0, 1, 0}, {0, 0, 0}});
    rows(op, {eight.get()});
    ASSERT_EQ(op->performOperation(), 2u);
    ASSERT_GE(op->table().vIndex, 1u);
    EXPECT_FLOAT_EQ(op->table().interCoords[0], 1.0f);
    EXPECT_FLOAT_EQ(op->table().interCoords[1], 0.5f);
    // The two lobes, each a triangle of area 0.5.
    std::vector<Surface*> leaves;
    leavesOf(as<Surface>(node.get()), leaves);
    ASSERT_EQ(leaves.size(), 2u);
    for (Surface* l : leaves) EXPECT_FLOAT_EQ(area(*l), 0.5f);
}

TEST_F(TesselateTest, TheFillingIsFlatInTheGroundPlane) {
    Ref<Quelcom> node;
    auto* op = make<Tesselate>(node);
    Ref<Contour> s = square(0, 0, 2, 5);
    rows(op, {s.get()});
    ASSERT_EQ(op->performOperation(), 2u);
    ASSERT_TRUE(as<Surface>(node.get()));
    auto& surface = *as<Surface>(node.get());
    EXPECT_EQ(surface.generator(), op);
    std::vector<Surface*> leaves;
    leavesOf(&surface, leaves);
    ASSERT_EQ(leaves.size(), 2u);
    float total = 0;
    for (Surface* l : leaves) {
        for (uint32_t k = 0; k < 3; ++k) {
            ASSERT_TRUE(l->vertex(k) && l->normal(k)) << k;
            EXPECT_EQ(l->vertex(k)->coords().z, 0.0f);
            EXPECT_EQ(l->normal(k)->coords(), (Vec3f{0, 0, 1}));
            EXPECT_EQ(l->paramU(k), l->vertex(k)->coords().x);
        }
        total += area(*l);
    }
    EXPECT_FLOAT_EQ(total, 4.0f);

    // A square with a square hole (odd winding): the ring, area 4 - 1.
    Ref<Contour> hole = square(0.5f, 0.5f, 1, 5);
    rows(op, {hole.get()});
    ASSERT_EQ(op->performOperation(), 2u);
    leaves.clear();
    leavesOf(&surface, leaves);

    total = 0;
    for (Surface* l : leaves) total += area(*l);
    EXPECT_FLOAT_EQ(total, 3.0f);
    EXPECT_GE(leaves.size(), 8u);
    // Non-zero winding of two squares turning the same way: the hole is filled.
    op->setFlavor(1);
    ASSERT_EQ(op->performOperation(), 2u);
    leaves.clear();
    leavesOf(&surface, leaves);
    total = 0;
    for (Surface* l : leaves) total += area(*l);
    EXPECT_FLOAT_EQ(total, 4.0f);
}

// The filling as the walk of the token table reads, triangle by triangle, each made by the
// surface itself (createNewChild, then its corners) and so ranked among the others as it comes.
Ref<Surface> literalFilling(const CTesselate::Table& t, const std::vector<Contour*>& sources, Operation* generator) {
    Ref<Surface> root = vx::make<Surface>();
    root->setGenerator(generator);
    int16_t mode = CTesselate::kTriangles;
    uint32_t b = 0;
    Vec3f remembered[3];
    Surface* last = nullptr;
    for (uint32_t e = 0; e < t.index;) {
        const int16_t token = t.seq[e];
        if (token == CTesselate::kFan || token == CTesselate::kStrip || token == CTesselate::kTriangles) {
            mode = token;
            b = 0;
            ++e;
            continue;
        }
        if (token != CTesselate::kVertex) {
            e += token == CTesselate::kCombined ? 3 : 1;
            continue;
        }
        const int16_t source = t.seq[e + 1], index = t.seq[e + 2];
        e += 3;
        const Vec3f q = source == CTesselate::kCombinedSource
                            ? Vec3f{t.interCoords[3 * index], t.interCoords[3 * index + 1], t.interCoords[3 * index + 2]}
                            : sources.at(size_t(source))->vertex(uint32_t(index))->coords();
        if (b <= 2) remembered[b] = q;
        if (b == 2) {
            Surface* s = root->createNewChild();
            if (!s) break;
            const int order[3] = {mode == CTesselate::kStrip ? 1 : 0, mode == CTesselate::kStrip ? 0 : 1, 2};
            for (uint32_t k = 0; k < 3; ++k) s->setVertex(k, remembered[order[k]].x, remembered[order[k]].y);
            last = s;
        } else if (b > 2 && mode != CTesselate::kTriangles && last) {
            Surface* s = root->createNewChild();
            if (!s) break;
            s->initWithNeighbour(last, 2, q.x, q.y, mode == CTesselate::kStrip);
            last = s;
        }
        ++b;
        if (mode == CTesselate::kTriangles && b == 3) b = 0;
    }
    return root;
}

// Everything a triangle holds, its neighbours and corner objects named by their place in the tree
// (the n-th corner object met), so that two trees can be compared field by field.
struct TriangleFields {
    std::array<float, 6> u, v;
    std::array<Vec3f, 3> points, normals;
    std::array<int, 3> pointIds, normalIds, neighbours;
    std::array<bool, 3> seamless, revert, degenerated;
    float largest;
    uint32_t largestId, children;
    bool childOfRoot;
    Operation* generator;
    bool operator==(const TriangleFields&) const = default;
};

std::vector<TriangleFields> fieldsOf(const Surface& root) {
    std::unordered_map<const Surface*, int> place;
    for (uint32_t i = 0; i < root.childrenCount(); ++i) place[root.childAtIndex(i)] = int(i);
    std::unordered_map<const Vector*, int> ids;
    auto id = [&](const Vector* v) { return v ? ids.try_emplace(v, int(ids.size())).first->second : -1; };
    std::vector<TriangleFields> out;
    for (uint32_t i = 0; i < root.childrenCount(); ++i) {
        const Surface& s = *root.childAtIndex(i);
        TriangleFields f{};
        for (uint32_t k = 0; k < 6; ++k) {
            f.u[k] = s.paramU(k);
            f.v[k] = s.paramV(k);
        }
        for (uint32_t k = 0; k < 3; ++k) {
            f.points[k] = s.vertex(k) ? s.vertex(k)->coords() : Vec3f{-9, -9, -9};
            f.normals[k] = s.normal(k) ? s.normal(k)->coords() : Vec3f{-9, -9, -9};
            f.pointIds[k] = id(s.vertex(k));
            f.normalIds[k] = id(s.normal(k));
            f.neighbours[k] = s.neighbour(k) ? (place.count(s.neighbour(k)) ? place[s.neighbour(k)] : -2) : -1;
            f.seamless[k] = s.seamless(k);
            f.revert[k] = s.revert(k);
            f.degenerated[k] = s.hasDegenerated(k);
        }
        f.largest = s.largestSegment();
        f.largestId = s.largestSegId();
        f.children = s.childrenCount();
        f.childOfRoot = s.superSurface() == &root;
        f.generator = s.generator();
        out.push_back(f);
    }
    return out;
}

// A star, or a circle when the two radii are the same.
Ref<Contour> star(uint32_t points, float cx = 0, float cy = 0, double inner = 0.6) {
    Ref<Contour> c = vx::make<Contour>();
    for (uint32_t i = 0; i <= points; ++i) {
        const double a = 2 * M_PI * double(i % points) / points, r = i % 2 ? 1.0 : inner;
        c->addVertex(Vector::with(float(cx + r * std::cos(a)), float(cy + r * std::sin(a)), 0).get());
    }
    return c;
}

TEST_F(TesselateTest, TheTrianglesAreTheTablesWalkRankedAsEachArrives) {
    Ref<Quelcom> node;
    auto* op = make<Tesselate>(node);
    auto& surface = *as<Surface>(node.get());
    struct Shape {
        const char* what;
        std::vector<Ref<Contour>> contours;  // one contour in the row, or a container of them
        bool overCap = false;
    };
    std::vector<Shape> shapes;
    shapes.push_back({"a star", {star(64)}});
    Shape grid{"equal squares in a grid (lengths tie)", {}};
    for (int i = 0; i < 36; ++i) grid.contours.push_back(square(float(i % 6) * 2, float(i / 6) * 2, 1));
    shapes.push_back(std::move(grid));
    shapes.push_back({"a ring beside a figure eight (a combined vertex)",
                      {square(0, 0, 2), square(0.5f, 0.5f, 1),
                       polyline({{3, 0, 0}, {5, 1, 0}, {5, 0, 0}, {3, 1, 0}, {3, 0, 0}})}});
    shapes.push_back({"more triangles than a surface holds", {star(2600, 0, 0, 1.0)}, true});
    shapes.push_back({"stars of many sizes", {star(40), star(12, 3, 0), star(200, 0, 3), star(6, 3, 3)}});
    LogCapture logs;
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.what);
        std::vector<Contour*> sources;
        Ref<ExplicitContainer> box;
        if (shape.contours.size() == 1) {
            sources.push_back(shape.contours[0].get());
            op->connectPoint(sources[0], 0);
        } else {
            box = vx::make<ExplicitContainer>();
            for (const Ref<Contour>& c : shape.contours) {
                box->addObject(c.get());
                sources.push_back(c.get());
            }
            op->connectPoint(box.get(), 0);
        }
        define(op);
        // Twice: the second computation starts from the first one's triangles.
        for (int run = 0; run < 2; ++run) {
            logs.clear();
            ASSERT_EQ(op->performOperation(), 2u) << (logs.lines().empty() ? "" : logs.lines().back());
            EXPECT_EQ(logs.contains("Surface child not created. Exceed max number of child"), shape.overCap);
            Ref<Surface> want = literalFilling(op->table(), sources, op);
            const std::vector<TriangleFields> got = fieldsOf(surface), expected = fieldsOf(*want);
            ASSERT_EQ(got.size(), expected.size()) << run;
            EXPECT_EQ(got.size() == Surface::kMaxChildren, shape.overCap);
            size_t differ = 0;
            for (size_t i = 0; i < got.size(); ++i)
                if (!(got[i] == expected[i]) && differ++ == 0) ADD_FAILURE() << "run " << run << ": triangle " << i << " differs";
            EXPECT_EQ(differ, 0u) << run;
        }
        if (box) box->removeAllObjects();
    }
}

TEST_F(TesselateTest, ANewComputationLeavesAloneWhatOthersStillHold) {
    Ref<Quelcom> node;
    auto* op = make<Tesselate>(node);
    auto& surface = *as<Surface>(node.get());
    Ref<Contour> shape = star(48);
    rows(op, {shape.get()});
    ASSERT_EQ(op->performOperation(), 2u);
    ASSERT_GE(surface.childrenCount(), 10u);
    // Held from outside: a triangle, and a corner point of another one; one triangle is named.
    Ref<Surface> held(surface.childAtIndex(0));
    const std::vector<TriangleFields> heldBefore = fieldsOf(surface);
    Surface* other = surface.childAtIndex(5);
    Ref<Vector> point(other->vertex(2));
    const Vec3f pointBefore = point->coords();
    Surface* named = surface.childAtIndex(7);
    named->setName("kept apart");

    // The same outline moved: every corner changes.
    Ref<Contour> moved = star(48, 10, 0);
    op->connectPoint(moved.get(), 0);
    define(op);
    const double stamp = double(microsecondStamp());
    ASSERT_EQ(op->performOperation(), 2u);
    const double after = double(microsecondStamp());
    Ref<Surface> want = literalFilling(op->table(), {moved.get()}, op);
    const std::vector<TriangleFields> got = fieldsOf(surface);
    ASSERT_TRUE(got == fieldsOf(*want));

    // What was held is as it was, apart from the surface; the named triangle is not taken back;
    // what is made again is as new (born in this computation).
    EXPECT_EQ(held->superSurface(), nullptr);
    for (uint32_t k = 0; k < 3; ++k) EXPECT_EQ(held->paramU(k), heldBefore[0].u[k]) << k;
    EXPECT_EQ(held->vertex(0)->coords(), heldBefore[0].points[0]);
    EXPECT_EQ(point->coords(), pointBefore);
    for (uint32_t i = 0; i < surface.childrenCount(); ++i) {
        Surface* s = surface.childAtIndex(i);
        EXPECT_NE(s, held.get());
        EXPECT_EQ(s->name(), nullptr);
        for (uint32_t k = 0; k < 3; ++k) EXPECT_NE(s->vertex(k), point.get());
        if (after >= stamp) {  // the stamp's low 32 bits may wrap in between
            EXPECT_GE(s->dateOfBirth(), stamp);
            EXPECT_LE(s->dateOfBirth(), after);
            EXPECT_GE(s->vertex(2)->dateOfBirth(), stamp);
        }
    }
    // Every reference of the shared normal is a corner's (of these triangles, the held one and the
    // oracle's) or the operation's own: none is left aside, none is dropped twice.
    Vector* normal = surface.childAtIndex(0)->normal(0);
    int32_t corners = 0;
    for (const Surface* root : {&surface, want.get()})
        for (uint32_t i = 0; i < root->childrenCount(); ++i)
            for (uint32_t k = 0; k < 3; ++k) corners += root->childAtIndex(i)->normal(k) == normal;
    for (uint32_t k = 0; k < 3; ++k) corners += held->normal(k) == normal;
    EXPECT_EQ(corners, 3 * int32_t(2 * surface.childrenCount() + 1));
    EXPECT_EQ(normal->retainCount(), corners + 1);
}

TEST_F(TesselateTest, RefusalsSayWhyAndKeepTheResult) {
    Ref<Quelcom> node;
    auto* op = make<Tesselate>(node);
    Ref<Contour> s = square(0, 0, 1);
    rows(op, {s.get()});
    ASSERT_EQ(op->performOperation(), 2u);
    const uint32_t before = as<Surface>(node.get())->childrenCount();
    LogCapture logs;

    // A coordinate that is not a number, or infinite.
    for (float bad : {std::nanf(""), std::numeric_limits<float>::infinity()}) {
        logs.clear();
        Ref<Contour> c = polyline({{0, 0, 0}, {1, 0, 0}, {bad, 1, 0}, {0, 0, 0}});
        op->connectPoint(c.get(), 0);
        define(op);
        EXPECT_EQ(op->performOperation(), 1u) << bad;
        EXPECT_TRUE(logs.contains("Bad vertex sent to tesselator 2")) << bad;
        EXPECT_EQ(as<Surface>(node.get())->childrenCount(), before);
    }

    // 7500 points handed over: refused; 7499 pass that check.
    for (auto [points, refused] : {std::pair{7500u, true}, {7499u, false}}) {
        Ref<Contour> star = vx::make<Contour>();
        for (uint32_t i = 0; i <= points; ++i) {  // the last point is left out
            const double a = 2 * M_PI * double(i % points) / points, r = i % 2 ? 1.0 : 0.5;
            star->addVertex(Vector::with(float(r * std::cos(a)), float(r * std::sin(a)), 0).get());
        }
        logs.clear();
        op->connectPoint(star.get(), 0);
        define(op);
        op->performOperation();
        EXPECT_EQ(logs.contains(" TESSELATOR > Vertex overflow !"), refused) << points;
    }

    // Status: a row that is no contour, "Attributes" that is no dictionary.
    Ref<Parameter> number = Parameter::withValue(1);
    op->connectPoint(number.get(), 0);
    define(op);
    EXPECT_EQ(op->status(), 1u);
    EXPECT_EQ(op->performOperation(), 1u);
    op->connectPoint(s.get(), 0);
    op->connect(number.get(), Tesselate::kAttributes);
    define(op);
    EXPECT_EQ(op->status(), 256u);
    op->connect(vx::make<Data>().get(), Tesselate::kAttributes);
    define(op);
    EXPECT_EQ(op->status(), 0u);
    // Without a first row there is nothing to send.
    op->connectPoint(nullptr, 0);
    define(op);
    EXPECT_EQ(op->performOperation(), 1u);
}

TEST_F(TesselateTest, TheOperationsReadBack) {
    Ref<Quelcom> node;
    auto* op = make<Tesselate>(node);
    Ref<Contour> s = square(0, 0, 1);
    rows(op, {s.get()});
    op->setFlavor(3);
    ExplicitRoundTrip trip({s.get(), node.get()});
    auto* back = trip.back();
    ASSERT_TRUE(back) << trip.error();
    Quelcom* readNode = back->objertAtIndex(1);
    auto* readOp = as<Tesselate>(readNode->operation());
    ASSERT_TRUE(readOp);
    EXPECT_EQ(readOp->flavor(), 3u);
    EXPECT_TRUE(readOp->coupleForKey(Tesselate::kAttributes));
    define(readOp);
    ASSERT_EQ(readOp->performOperation(), 2u);
    std::vector<Surface*> leaves;
    leavesOf(as<Surface>(readNode), leaves);
    EXPECT_EQ(leaves.size(), 2u);  // still a filling, not an outline
}

TEST(Fan, NormalsPerTriangleAndTheCap) {
    Ref<Fan> fan = make<Fan>();
    Ref<Vector> a = Vector::with(0, 0, 0), b = Vector::with(1, 0, 0), c = Vector::with(0, 1, 0), d = Vector::with(-1, 0, 1);
    fan->setVertexFirstSecondThird(a.get(), b.get(), c.get());
    ASSERT_EQ(fan->numv(), 3);
    EXPECT_EQ(fan->normalN(0)->coords(), (Vec3f{0, 0, 1}));
    fan->addExtraVertex(d.get());
    EXPECT_EQ(fan->vertexN(3), d.get());
    ASSERT_TRUE(fan->normalN(1));
    // (b - c) x (b - d), normalised: points of the second triangle's plane.
    const Vec3f n = fan->normalN(1)->coords();
    EXPECT_NEAR(n.x * n.x + n.y * n.y + n.z * n.z, 1.0f, 1e-6f);
    EXPECT_TRUE(fan->hasCenter());
    LogCapture logs;
    for (int i = 4; i < 120; ++i) fan->addExtraVertex(Vector::with(float(i), 0, 0).get());
    EXPECT_EQ(fan->numv(), Fan::kMaxPoints);
    EXPECT_TRUE(logs.contains("at most 100 points"));
    EXPECT_EQ(fan->pickingPriority(), 3u);
}

}  // namespace
}  // namespace vx
