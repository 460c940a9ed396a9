#include "geometry/Surface.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <typeinfo>

#include "core/DrawingContext.h"
#include "core/DrawingGuards.h"
#include "core/Operation.h"
#include "geometry/NodeAsMade.h"
#include "geometry/SurfaceGenerator.h"
#include "platform/ArchiveError.h"
#include "platform/Clock.h"
#include "platform/Class.h"
#include "platform/Log.h"
#include "platform/Numbers.h"
#include "platform/TypedArchiver.h"
#include "platform/TypedUnarchiver.h"
#include "values/Vector.h"

namespace vx {

VX_DEFINE_CLASS(Surface, Quelcom, 1)

namespace {

// Refinement nests a level per split; a file that nests deeper is damaged (and would exhaust
// the stack).
constexpr uint32_t kMaxReadDepth = 64;

// Counts the changes to the corners and child lists of all surfaces: a node's draw list is current
// while the count is the one it was made at. One count for all is coarse, but a surface is not
// always in the list of the node its parent link names, so a change cannot be told to the right
// node reliably; and the lists only pay off in frames that change no surface. Surfaces are
// changed and drawn under their document's update lock, which orders the count's readers and
// writers (a draw list is rebuilt while drawing, so two threads must not draw one surface at once).
std::atomic<uint64_t> shapeChanges{1};

float distance(const Vector& a, const Vector& b) {
    const Vec3f p = a.coords(), q = b.coords();
    const double dx = double(p.x) - q.x, dy = double(p.y) - q.y, dz = double(p.z) - q.z;
    return float(std::sqrt(dx * dx + dy * dy + dz * dz));
}

}  // namespace

// For each child in list order: a leaf's corner points and normals, read when drawing (a moved
// point is drawn where it is now), or the child itself when it draws in its own way.
struct Surface::DrawList {
    struct Entry {
        Surface* node;  // none for a leaf drawn from the entry
        std::array<const Vector*, 3> point;
        std::array<const Vector*, 3> normal;
    };
    uint64_t madeAt = 0;
    std::vector<Entry> entries;
};

Surface::Surface() = default;

Surface::~Surface() {
    shapesChanged();
    forgetLinks();
}

void Surface::shapesChanged() noexcept { shapeChanges.fetch_add(1, std::memory_order_relaxed); }

void Surface::forgetLinks() noexcept {
    for (Surface* c : children_)
        if (c->superSurface_ == this) c->superSurface_ = nullptr;
    for (Surface*& n : neighbour_) {
        if (!n) continue;
        n->linkedFrom_.remove(this);
        n = nullptr;
    }
    linkedFrom_.forEach([this](Surface* s) {
        for (Surface*& n : s->neighbour_)
            if (n == this) n = nullptr;
    });
    linkedFrom_.clear();
}

void Surface::giveUpParts(std::vector<Object*>& parts) noexcept {
    // A subclass might read its corners while it goes.
    if (retainCount() != 1 || typeid(*this) != typeid(Surface)) return;
    for (auto* corners : {&vertex_, &normal_})
        for (Ref<Vector>& p : *corners)
            if (p) parts.push_back(p.leak());
}

void Surface::setNeighbour(uint32_t k, Surface* s) {
    Surface*& slot = neighbour_[k];
    if (slot == s) return;
    if (slot) slot->linkedFrom_.remove(this);
    slot = s;
    if (s) s->linkedFrom_.add(this);
}

Operation* Surface::generator() const noexcept { return generator_ ? generator_.get() : operation(); }

void Surface::setGenerator(Operation* op) { generator_ = Ref<Operation>(op); }

SurfaceGenerator* Surface::evaluator() const {
    Operation* op = generator();
    if (!op) return nullptr;
    // The cross-cast costs as much as making a corner's point, once per corner. Where it lands
    // depends only on the operation's dynamic type, so the last type's answer is kept per thread.
    struct Last {
        const std::type_info* type = nullptr;
        bool generates = false;
        std::ptrdiff_t offset = 0;
    };
    thread_local Last last;
    const std::type_info& type = typeid(*op);
    if (last.type != &type) {
        SurfaceGenerator* g = dynamic_cast<SurfaceGenerator*>(op);
        last = {&type, g != nullptr, g ? reinterpret_cast<char*>(g) - reinterpret_cast<char*>(op) : 0};
        return g;
    }
    return last.generates ? reinterpret_cast<SurfaceGenerator*>(reinterpret_cast<char*>(op) + last.offset) : nullptr;
}

// --- corners ----------------------------------------------------------------------------------------

Surface::Pair Surface::pairOf(uint32_t k, bool alternateWhenDegenerated) const noexcept {
    if (alternateWhenDegenerated && degenerated_[k]) return {u_[3 + k], v_[3 + k]};
    return {u_[k], v_[k]};
}

Surface::Pair Surface::midpoint(uint32_t k) const noexcept { return mean(pairOf(k, false), pairOf((k + 1) % 3, true)); }

void Surface::setVertex(uint32_t k, float u, float v) {
    VX_ASSERT(k <= 2, "Erreur 123-XDF Vertex du triangle hors de table");
    // A surface in no child list is in no draw list (see drawList): its change shows in none.
    if (heldBy_ != 0) shapesChanged();
    vertex_[k] = nullptr;
    normal_[k] = nullptr;
    SurfaceGenerator* gen = evaluator();
    if (gen && std::isfinite(u) && std::isfinite(v)) {
        vertex_[k] = gen->pointAt(u, v);
        normal_[k] = gen->normalAt(u, v);
    }
    u_[k] = u;
    v_[k] = v;
    measureAndRank();
}

void Surface::measureAndRank() {
    if (!vertex_[0] || !vertex_[1] || !vertex_[2]) return;
    const float g = distance(*vertex_[0], *vertex_[1]);
    const float h = distance(*vertex_[1], *vertex_[2]);
    const float l = distance(*vertex_[0], *vertex_[2]);
    largestSegment_ = std::max({g, h, l});
    largestSegId_ = g == largestSegment_ ? 0 : h == largestSegment_ ? 1 : 2;
    Surface* parent = superSurface_;
    const uint32_t at = parent ? parent->indexOfChild(this) : kNoIndex;
    if (at != kNoIndex) parent->children_.setKey(at, largestSegment_);
    if (heldBy_ > (at != kNoIndex ? 1 : 0)) lengthChanged();
    if (at == kNoIndex) return;
    // Ranked among the others: compared with itself, a surface at the end would never move.
    parent->children_.move(at, parent->rankAmongOthers(largestSegment_, at));
}

namespace {
// Counts the length changes that some list holding the surface was not told of.
std::atomic<uint64_t> untoldLengthChanges{0};
}  // namespace

void Surface::lengthChanged() noexcept {
    if (heldBy_) untoldLengthChanges.fetch_add(1, std::memory_order_relaxed);
}

const ChildList<Surface>& Surface::rankedChildren() const noexcept {
    const uint64_t now = untoldLengthChanges.load(std::memory_order_relaxed);
    if (children_.keysStamp() != now) children_.refreshKeys(now);
    return children_;
}

void Surface::hasDegeneratedVertex(uint32_t k, float altU, float altV) {
    if (k > 2) return;
    degenerated_[k] = true;
    u_[3 + k] = altU;
    v_[3 + k] = altV;
}

void Surface::setSeamless(uint32_t k, bool flag) {
    if (k < 3) seamless_[k] = flag;
}

void Surface::edgeIsSharedWith(uint32_t k, Surface* other, uint32_t, bool revert) {
    if (k > 2) return;
    setNeighbour(k, other);
    revert_[k] = revert;
}

void Surface::initWithNeighbour(Surface* n, uint32_t k, float u, float v, bool revert) {
    VX_ASSERT(k <= 2, "Erreur 124-XDF Bord du triangle hors de table");
    if (n) {
        const uint32_t a = k, b = (k + 1) % 3;
        // The shared edge is run the other way unless revert.
        const uint32_t fromA = revert ? 0 : 1, fromB = revert ? 1 : 0;
        SurfaceGenerator* gen = evaluator();
        auto share = [gen](const Ref<Vector>& normal) {
            return gen && normal ? gen->shareNormal(normal.get()) : normal;
        };
        vertex_[fromA] = n->vertex_[a];
        normal_[fromA] = share(n->normal_[a]);
        u_[fromA] = n->u_[a];
        v_[fromA] = n->v_[a];
        const Pair pb = n->pairOf(b, true);
        vertex_[fromB] = n->vertex_[b];
        normal_[fromB] = share(n->normal_[b]);
        u_[fromB] = pb.u;
        v_[fromB] = pb.v;
        seamless_[0] = true;
        n->seamless_[k] = true;
        edgeIsSharedWith(0, n, k, revert);
        n->edgeIsSharedWith(k, this, 0, revert);
        superSurface_ = n->superSurface_;
    }
    setVertex(2, u, v);
}

// --- the tree -----------------------------------------------------------------------------------------

Surface* Surface::createNewChild() {
    if (!childList_) {
        childList_ = true;
        if (!generator_) generator_ = Ref<Operation>(operation());
    }
    if (children_.size() >= kMaxChildren) {
        vx::log("Surface child not created. Exceed max number of child");
        return nullptr;
    }
    shapesChanged();
    Ref<Surface> child = make<Surface>();
    child->generator_ = Ref<Operation>(generator());
    child->superSurface_ = this;
    children_.append(child);
    return child.get();
}

void Surface::addChild(Surface* child) { addChild(Ref<Surface>(child)); }

void Surface::addChild(Ref<Surface> child) {
    if (!child) return;
    if (!childList_) {
        childList_ = true;
        generator_ = Ref<Operation>(child->generator());
    }
    if (children_.size() >= kMaxChildren) {
        vx::log("Too many children in surface");
        return;
    }
    shapesChanged();
    Surface* c = child.get();
    children_.append(std::move(child));
    c->superSurface_ = this;
}

void Surface::addChildren(std::span<Ref<Surface>> children) {
    // One change for all, as nothing is drawn meanwhile.
    shapesChanged();
    for (Ref<Surface>& child : children) {
        if (!child) continue;
        if (!childList_) {
            childList_ = true;
            generator_ = Ref<Operation>(child->generator());
        }
        if (children_.size() >= kMaxChildren) {
            vx::log("Too many children in surface");
            child = nullptr;
            continue;
        }
        Surface* c = child.get();
        children_.append(std::move(child));
        c->superSurface_ = this;
    }
}

uint32_t Surface::indexOfChild(const Surface* child) const noexcept {
    if (!children_.empty() && children_.back() == child) return uint32_t(children_.size() - 1);
    for (size_t i = 0; i < children_.size(); ++i)
        if (children_[i] == child) return uint32_t(i);
    return kNoIndex;
}

void Surface::moveChildFromIndex(uint32_t from, uint32_t to) {
    const size_t n = children_.size();
    if (from >= n || to > n || from == to) return;
    shapesChanged();
    // In at `to`, then the old entry out: it ends at `to`, or just before it when it came from before.
    children_.move(from, to < from ? to : to - 1);
}

uint32_t Surface::findRankingForLength(float x) const noexcept { return rankAmongOthers(x, kNoIndex); }

uint32_t Surface::rankAmongOthers(float x, uint32_t skip) const noexcept {
    const uint32_t n = childrenCount() - (skip < childrenCount() ? 1 : 0);
    const ChildList<Surface>& ranked = rankedChildren();
    // The i-th of the others.
    auto length = [&](uint32_t i) { return ranked.key(i < skip ? i : i + 1); };
    if (n == 0) return 0;
    if (x <= length(n - 1)) return n;
    if (x > length(0)) return 0;
    uint32_t lo = 0, hi = n - 1;
    while (hi - lo > 1) {
        const uint32_t mid = (lo + hi) / 2;
        if (length(mid) <= x)
            hi = mid;
        else
            lo = mid;
    }
    return lo + 1;
}

void Surface::reset() {
    shapesChanged();
    for (Surface* c : children_)
        if (c->superSurface_ == this) c->superSurface_ = nullptr;
    children_.clear();
    consolidatedCount_ = 0;
}

void Surface::takeChildren(std::vector<Ref<Surface>>& out) {
    shapesChanged();
    for (Surface* c : children_)
        if (c->superSurface_ == this) c->superSurface_ = nullptr;
    children_.takeAll(out);
    consolidatedCount_ = 0;
}

void Surface::reserveChildren(size_t n) { children_.reserve(std::min<size_t>(n, kMaxChildren)); }

bool Surface::recycle(std::vector<Ref<Vector>>& points, Operation* generator, double dateOfBirth,
                      ReferenceStock<Vector>* normals) {
    // A subclass would stay one: a new child is a plain surface.
    if (retainCount() != 1 || heldBy_ != 0 || !children_.empty() || childList_ || typeid(*this) != typeid(Surface) ||
        !isAsMade(*this))
        return false;
    // In no list, it is in no node's draw list either: nothing drawn changes.
    forgetLinks();
    // A point shared with other corners goes with the last of them to let go of it.
    for (Ref<Vector>& p : vertex_)
        if (p && p->retainCount() == 1)
            points.push_back(std::move(p));
        else
            p = nullptr;
    if (normals)
        for (Ref<Vector>& n : normal_) normals->giveBack(n);
    normal_ = {};
    u_ = {};
    v_ = {};
    planar_ = hasChildren_ = false;
    degenerated_ = {};
    seamless_ = {};
    revert_ = {};
    superSurface_ = nullptr;
    if (generator_.get() != generator) generator_ = Ref<Operation>(generator);
    largestSegment_ = 0.0f;
    largestSegId_ = 0;
    consolidatedCount_ = 0;
    drawList_.reset();
    setDateOfBirth(dateOfBirth);
    return true;
}

void Surface::copyAlternate(uint32_t myCorner, const Surface& from, uint32_t itsCorner) {
    if (from.degenerated_[itsCorner]) hasDegeneratedVertex(myCorner, from.u_[3 + itsCorner], from.v_[3 + itsCorner]);
}

void Surface::refine1to4() {
    if (!children_.empty()) {
        const std::vector<Ref<Surface>> children(children_.begin(), children_.end());
        for (const Ref<Surface>& c : children) c->refine1to4();
        return;
    }
    const Pair m01 = midpoint(0), m12 = midpoint(1), m20 = midpoint(2);
    // Held here: each corner set moves the child within the list.
    Ref<Surface> a(createNewChild()), b(createNewChild()), c(createNewChild()), d(createNewChild());
    a->setVertex(0, u_[0], v_[0]);
    a->setVertex(1, m01.u, m01.v);
    a->setVertex(2, m20.u, m20.v);
    a->copyAlternate(0, *this, 0);
    d->initWithNeighbour(a.get(), 1, m12.u, m12.v, false);
    b->initWithNeighbour(d.get(), 1, u_[1], v_[1], false);
    b->copyAlternate(2, *this, 1);
    c->initWithNeighbour(d.get(), 2, u_[2], v_[2], false);
    c->copyAlternate(2, *this, 2);
}

void Surface::refine1to2() {
    VX_ASSERT(children_.empty(), "Refine1to2 on a composite surface not allowed");
    Surface* parent = superSurface_;
    if (!parent) {
        vx::log("Refine1to2 on a surface that is nobody's child: nothing to split into");
        return;
    }
    Ref<Surface> keep(this);
    Ref<Surface> s(parent->createNewChild());
    if (!s) return;
    const uint32_t edge = largestSegId_ % 3;
    const Pair m = midpoint(edge);
    // The sibling's corners: (c0, m, c2) for edges 0 and 1, (c0, c1, m) for edge 2.
    const uint32_t kept[2] = {0, edge == 2 ? 1u : 2u};
    const uint32_t mCorner = edge == 2 ? 2 : 1;
    for (uint32_t k : kept) s->setVertex(k, u_[k], v_[k]);
    s->setVertex(mCorner, m.u, m.v);
    for (uint32_t k : kept) s->copyAlternate(k, *this, k);
    // This surface keeps the other half: its corner at the far end of the edge moves to m. The
    // midpoint of an edge is no pole: its alternate pair no longer applies.
    const uint32_t moved = edge == 1 ? 2 : 0;
    degenerated_[moved] = false;
    setVertex(moved, m.u, m.v);
}

// --- value ----------------------------------------------------------------------------------------------

Ref<Surface> Surface::copyWithSuperSurface(Surface* p) const {
    Ref<Surface> s = make<Surface>();
    for (int k = 0; k < 3; ++k) {
        if (vertex_[k]) s->vertex_[k] = Ref<Vector>(as<Vector>(vertex_[k]->copy().get()));
        if (normal_[k]) s->normal_[k] = Ref<Vector>(as<Vector>(normal_[k]->copy().get()));
    }
    s->u_ = u_;
    s->v_ = v_;
    s->degenerated_ = degenerated_;
    s->seamless_ = seamless_;
    s->revert_ = revert_;
    s->childList_ = childList_;
    s->children_.reserve(children_.size());
    for (const Surface* c : children_) s->children_.append(c->copyWithSuperSurface(s.get()));
    s->planar_ = planar_;
    s->hasChildren_ = hasChildren_;
    s->largestSegment_ = largestSegment_;
    s->largestSegId_ = largestSegId_;
    s->consolidatedCount_ = consolidatedCount_;
    s->superSurface_ = p;
    s->generator_ = Ref<Operation>(generator());
    s->copyPropertiesFrom(*this);
    return s;
}

Ref<Object> Surface::copy() const { return copyWithSuperSurface(nullptr); }

Ref<Quelcom> Surface::deepCopy() const { return copyWithSuperSurface(nullptr); }

std::string Surface::tagDescription() const { return formatC("%d children", int(childrenCount())); }

Ref<Surface> Surface::readFromData(Object* object) { return Ref<Surface>(as<Surface>(object)); }

// --- drawing -----------------------------------------------------------------------------------------------

namespace {

// A leaf's triangle under a picking name of its own: a fan of its three corners, each with its
// normal ((0, 0, 1) for one too short to light by), its (x, y) as texture coordinates and its point.
void drawTriangle(DrawingContext& gl, const std::array<const Vector*, 3>& point, const std::array<const Vector*, 3>& normal) {
    NamePush name(gl, 0);
    // A leaf without its three points (no generator) has nothing to draw.
    if (!point[0] || !point[1] || !point[2]) return;
    Primitive fan(gl, gl::kTriangleFan);
    for (int k = 0; k < 3; ++k) {
        Vec3f n = normal[k] ? normal[k]->coords() : Vec3f{};
        if (std::fabs(n.x) < 0.01f && std::fabs(n.y) < 0.01f && std::fabs(n.z) < 0.01f) n = {0, 0, 1};
        const Vec3f p = point[k]->coords();
        gl.normal(n.x, n.y, n.z);
        gl.texCoord(p.x, p.y);
        gl.vertex(p.x, p.y, p.z);
    }
}

// The coordinates sit at the end of a point: both lines they may span.
void prefetchCoords(const Vector* v) noexcept {
    if (!v) return;
    const char* p = reinterpret_cast<const char*>(v);
    __builtin_prefetch(p + sizeof(Vector) - 1);
    __builtin_prefetch(p + sizeof(Vector) - 16);
}

}  // namespace

const Surface::DrawList& Surface::drawList() {
    const uint64_t now = shapeChanges.load(std::memory_order_relaxed);
    if (!drawList_) drawList_ = std::make_unique<DrawList>();
    DrawList& list = *drawList_;
    if (list.madeAt == now) return list;
    list.entries.clear();
    list.entries.reserve(children_.size());
    for (Surface* c : children_) {
        DrawList::Entry& e = list.entries.emplace_back();
        // A surface of another class may draw in its own way.
        if (!c->children_.empty() || typeid(*c) != typeid(Surface)) {
            e = {c, {}, {}};
            continue;
        }
        e.node = nullptr;
        for (int k = 0; k < 3; ++k) {
            e.point[k] = c->vertex_[k].get();
            e.normal[k] = c->normal_[k].get();
        }
    }
    list.madeAt = now;
    return list;
}

void Surface::draw() {
    DrawingContext* gl = DrawingContext::current();
    if (!gl) return;
    NamePush name(*gl, 0);
    if (children_.empty()) {
        drawTriangle(*gl, {vertex_[0].get(), vertex_[1].get(), vertex_[2].get()},
                     {normal_[0].get(), normal_[1].get(), normal_[2].get()});
        return;
    }
    // A node keeps its children sorted by size, not in the order they were made, so a large
    // surface's leaves and corners lie all over memory and its frame would wait on fetching them.
    // The node draws its leaves from one array of their corners instead (in the same order, with
    // the same calls) and fetches the corners a few leaves ahead while drawing.
    const DrawList& list = drawList();
    constexpr size_t kAhead = 16;
    const size_t n = list.entries.size();
    for (size_t i = 0; i < n; ++i) {
        if (i + kAhead < n) {
            const DrawList::Entry& next = list.entries[i + kAhead];
            for (int k = 0; k < 3; ++k) {
                prefetchCoords(next.point[k]);
                prefetchCoords(next.normal[k]);
            }
        }
        const DrawList::Entry& e = list.entries[i];
        gl->loadName(uint32_t(i));
        if (e.node)
            e.node->draw();
        else
            drawTriangle(*gl, e.point, e.normal);
    }
}

// --- archive -------------------------------------------------------------------------------------------------

void Surface::encodeExplicitlyWithCoder(TypedArchiver& coder) const {
    for (int k = 0; k < 3; ++k) {
        coder.encodeChar(vertex_[k] ? 0 : 1);
        if (vertex_[k]) vertex_[k]->encodeExplicitlyWithCoder(coder);
        coder.encodeFloat(u_[2 * k]);
        coder.encodeFloat(u_[2 * k + 1]);
        coder.encodeFloat(v_[2 * k]);
        coder.encodeFloat(v_[2 * k + 1]);
        coder.encodeChar(normal_[k] ? 0 : 1);
        if (normal_[k]) normal_[k]->encodeExplicitlyWithCoder(coder);
        coder.encodeChar(degenerated_[k] ? 1 : 0);
        coder.encodeChar(seamless_[k] ? 1 : 0);
        coder.encodeChar(revert_[k] ? 1 : 0);
    }
    coder.encodeFloat(largestSegment_);
    coder.encodeUnsigned(largestSegId_);
    coder.encodeUnsigned(consolidatedCount_);
    coder.encodeChar(planar_ ? 1 : 0);
    coder.encodeChar(hasChildren_ ? 1 : 0);
    coder.encodeUnsigned(childrenCount());
    for (const Surface* c : children_) c->encodeExplicitlyWithCoder(coder);
}

void Surface::decodeExplicitlyWithCoder(TypedUnarchiver& coder) {
    readExplicit(coder, coder.versionForClassName("Surface"), 0);
}

void Surface::initExplicitlyWithCoder(TypedUnarchiver& coder) { readExplicit(coder, resolveVersion(coder), 0); }

void Surface::readExplicit(TypedUnarchiver& coder, int32_t version, uint32_t depth) {
    // Version 0 wrote a form of its own, which is not read.
    if (version == 0) return;
    if (depth > kMaxReadDepth)
        throw ArchiveError(coder.offset(), "surface children nested more than " + std::to_string(kMaxReadDepth) + " deep");
    shapesChanged();
    auto readPoint = [&coder]() -> Ref<Vector> {
        if (coder.decodeChar() != 0) return nullptr;
        Ref<Vector> p = make<Vector>();
        p->initExplicitlyWithCoder(coder);
        return p;
    };
    for (int k = 0; k < 3; ++k) {
        vertex_[k] = readPoint();
        u_[2 * k] = coder.decodeFloat();
        u_[2 * k + 1] = coder.decodeFloat();
        v_[2 * k] = coder.decodeFloat();
        v_[2 * k + 1] = coder.decodeFloat();
        normal_[k] = readPoint();
        degenerated_[k] = coder.decodeChar() != 0;
        seamless_[k] = coder.decodeChar() != 0;
        revert_[k] = coder.decodeChar() != 0;
    }
    largestSegment_ = coder.decodeFloat();
    lengthChanged();
    largestSegId_ = std::min<uint32_t>(coder.decodeUnsigned(), 2);
    consolidatedCount_ = coder.decodeUnsigned();
    planar_ = coder.decodeChar() != 0;
    hasChildren_ = coder.decodeChar() != 0;
    const uint32_t count = coder.decodeUnsigned();
    const uint32_t consolidated = consolidatedCount_;
    reset();
    consolidatedCount_ = consolidated;
    // Read one by one: a damaged count ends at the end of the data, not in a huge list.
    bool dropped = false;
    for (uint32_t i = 0; i < count; ++i) {
        Ref<Surface> child = make<Surface>();
        child->superSurface_ = this;
        child->readExplicit(coder, version, depth + 1);
        if (children_.size() < kMaxChildren) {
            children_.append(std::move(child));
        } else {
            child->superSurface_ = nullptr;
            dropped = true;
        }
    }
    if (dropped) vx::log("Too many children in surface");
    childList_ = childList_ || count > 0;
}

void Surface::dropHeldNodes() {
    Quelcom::dropHeldNodes();
    shapesChanged();
    drawList_.reset();
    forgetLinks();
    children_.clear();
    for (auto& p : vertex_) p = nullptr;
    for (auto& n : normal_) n = nullptr;
    generator_ = nullptr;
}

}  // namespace vx
