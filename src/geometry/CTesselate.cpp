#include "geometry/CTesselate.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <thread>

#include "collections/Container.h"
#include "core/Couple.h"
#include "geometry/Contour.h"
#include "geometry/NodeAsMade.h"
#include "geometry/Surface.h"
#include "platform/Class.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/TypedArchiver.h"
#include "platform/TypedUnarchiver.h"
#include "values/Data.h"
#include "values/Vector.h"

namespace vx {

VX_DEFINE_CLASS(CTesselate, Barycenter, 0)
VX_DEFINE_CLASS(Tesselate, CTesselate, 1)

namespace {

using Table = CTesselate::Table;

void put(Table& t, int16_t v) { t.seq[t.index++] = v; }

void GLAPIENTRY onBegin(GLenum type, void* data) {
    auto& t = *static_cast<Table*>(data);
    if (t.index > CTesselate::kSeqLimit) return;
    switch (type) {
        case GL_TRIANGLE_FAN: put(t, CTesselate::kFan); break;
        case GL_TRIANGLE_STRIP: put(t, CTesselate::kStrip); break;
        case GL_TRIANGLES: put(t, CTesselate::kTriangles); break;
        case GL_LINE_LOOP: put(t, CTesselate::kLineLoop); break;
        default: break;
    }
}

void GLAPIENTRY onVertex(void* vertex, void* data) {
    auto& t = *static_cast<Table*>(data);
    if (t.index > CTesselate::kSeqLimit || !vertex) return;
    const auto* pair = static_cast<const int16_t*>(vertex);
    put(t, CTesselate::kVertex);
    put(t, pair[0]);
    put(t, pair[1]);
}

void GLAPIENTRY onEnd(void* data) {
    auto& t = *static_cast<Table*>(data);
    if (t.index <= CTesselate::kSeqLimit) put(t, CTesselate::kEnd);
}

void GLAPIENTRY onError(GLenum, void* data) {
    auto& t = *static_cast<Table*>(data);
    if (t.index <= CTesselate::kSeqLimit) put(t, CTesselate::kError);
}

void GLAPIENTRY onCombine(GLdouble coords[3], void*[4], GLfloat[4], void** out, void* data) {
    auto& t = *static_cast<Table*>(data);
    *out = nullptr;
    if (t.index > CTesselate::kSeqLimit || t.vIndex >= CTesselate::kCombinedLimit) return;
    const uint32_t k = t.vIndex++;
    for (int c = 0; c < 3; ++c) t.interCoords[3 * k + c] = float(coords[c]);
    put(t, CTesselate::kCombined);
    int16_t* pair = &t.seq[t.index];
    put(t, CTesselate::kCombinedSource);
    put(t, int16_t(k));
    *out = pair;
}

GLenum windingRule(uint32_t flavor) {
    switch (flavor) {
        case 1: return GLU_TESS_WINDING_NONZERO;
        case 2: return GLU_TESS_WINDING_NEGATIVE;
        case 3: return GLU_TESS_WINDING_POSITIVE;
        case 4: return GLU_TESS_WINDING_ABS_GEQ_TWO;
        default: return GLU_TESS_WINDING_ODD;  // 0, and a flavor with no rule of its own
    }
}

Ref<MutableArray> readCouples(TypedUnarchiver& coder) {
    auto* list = as<Array>(coder.decodeObjectLink());
    if (!list) return nullptr;
    Ref<MutableArray> out = make<MutableArray>();
    for (const Ref<Object>& o : list->objects())
        if (auto* c = as<Couple>(o.get()); c && !c->isRowKey()) out->addObject(Ref<Object>(c));
    return out;
}

}  // namespace

// --- the outline ------------------------------------------------------------------------------------

CTesselate::CTesselate() : normal_(Vector::with(0, 0, 1)), table_(std::make_unique<Table>()) { tess_ = gluNewTess(); }

CTesselate::~CTesselate() {
    if (tess_) gluDeleteTess(tess_);
}

void CTesselate::initClass() { setRowClasses(&Contour::staticClass(), nullptr); }

const Class& CTesselate::expectedResult() const { return Contour::staticClass(); }

Contour* CTesselate::source(size_t s) const {
    if (auto* k = as<Container>(container())) return as<Contour>(k->objertAtIndex(s));
    return as<Contour>(pointAtIndex(s));
}

size_t CTesselate::sourceCount() const {
    if (auto* k = as<Container>(container())) return k->count();
    return couplesCount();
}

Contour* CTesselate::handedSource(int16_t s) const noexcept {
    return s >= 0 && size_t(s) < sources_.size() ? sources_[size_t(s)] : nullptr;
}

bool CTesselate::coordsOf(int16_t s, int16_t i, Vec3f& out) const noexcept {
    if (s == kCombinedSource) {
        if (i < 0 || uint32_t(i) >= table_->vIndex) return false;
        const float* c = &table_->interCoords[3 * size_t(i)];
        out = {c[0], c[1], c[2]};
        return true;
    }
    Contour* c = handedSource(s);
    const Vector* v = c ? c->vertex(i) : nullptr;
    if (v) out = v->coords();
    return v != nullptr;
}

Ref<Vector> CTesselate::pointOf(int16_t s, int16_t i) const {
    if (s == kCombinedSource) {
        if (i < 0 || uint32_t(i) >= table_->vIndex) return nullptr;
        const float* c = &table_->interCoords[3 * size_t(i)];
        return Vector::with(c[0], c[1], c[2]);
    }
    Contour* c = handedSource(s);
    return Ref<Vector>(c ? c->vertex(i) : nullptr);
}

bool CTesselate::sendDataToTesselator() {
    if (!pointAtIndex(0)) return false;
    if (!tess_) tess_ = gluNewTess();
    if (!tess_) return false;
    // Every entry handed over is written first: the buffers need no clearing between runs.
    pairs_.resize(2 * kPairLimit);
    coords_.resize(3 * kPairLimit);
    Table& t = *table_;
    gluTessProperty(tess_, GLU_TESS_WINDING_RULE, windingRule(flavor()));
    gluTessProperty(tess_, GLU_TESS_BOUNDARY_ONLY, boundary_ ? GL_TRUE : GL_FALSE);
    gluTessCallback(tess_, GLU_TESS_BEGIN_DATA, reinterpret_cast<_GLUfuncptr>(&onBegin));
    gluTessCallback(tess_, GLU_TESS_VERTEX_DATA, reinterpret_cast<_GLUfuncptr>(&onVertex));
    gluTessCallback(tess_, GLU_TESS_END_DATA, reinterpret_cast<_GLUfuncptr>(&onEnd));
    gluTessCallback(tess_, GLU_TESS_ERROR_DATA, reinterpret_cast<_GLUfuncptr>(&onError));
    gluTessCallback(tess_, GLU_TESS_COMBINE_DATA, reinterpret_cast<_GLUfuncptr>(&onCombine));
    gluTessBeginPolygon(tess_, &t);
    // An abandoned polygon is ended all the same (its output ignored), so that the tessellator
    // starts clean the next time.
    auto abandon = [&] {
        gluTessEndContour(tess_);
        gluTessEndPolygon(tess_);
        t.index = 0;
        t.vIndex = 0;
        return false;
    };
    const size_t sources = sourceCount();
    sources_.clear();
    for (size_t s = 0; s < sources; ++s) sources_.push_back(source(s));
    size_t used = 0;
    for (size_t s = 0; s < sources; ++s) {
        Contour* c = sources_[s];
        if (!c || c->segment() < 2) continue;
        gluTessBeginContour(tess_);
        const Vector* previous = nullptr;
        for (uint32_t i = 0; i + 1 < c->segment(); ++i) {
            const Vector* v = c->vertex(i);
            const Vec3f p = v->coords();
            const bool duplicate = previous && previous->coords() == p;
            previous = v;
            // An infinite coordinate is refused as well: the tessellator would make nonsense of it.
            if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
                logf("Bad vertex sent to tesselator %d", int(i));
                return abandon();
            }
            if (!duplicate) {
                int16_t* pair = &pairs_[2 * used];
                pair[0] = int16_t(s);
                pair[1] = int16_t(i);
                double* xyz = &coords_[3 * used];
                xyz[0] = p.x;
                xyz[1] = p.y;
                xyz[2] = p.z;
                gluTessVertex(tess_, xyz, pair);
                ++used;
            }
            if (2 * used > kSeqLimit) {
                log(" TESSELATOR > Vertex overflow !");
                return abandon();
            }
        }
        gluTessEndContour(tess_);
    }
    gluTessEndPolygon(tess_);
    if (t.index > kSeqLimit || t.vIndex >= kCombinedLimit) {
        log(" TESSELATOR > Table overflow !");
        return false;
    }
    return true;
}

uint32_t CTesselate::performOperation() {
    if (status() != 0) return 1;
    auto* contour = as<Contour>(representant());
    if (!contour) return 1;
    table_->index = 0;
    table_->vIndex = 0;
    if (!sendDataToTesselator()) {
        forgetSources();
        return 1;
    }
    contour->reset();
    const Table& t = *table_;
    for (uint32_t e = 0; e < t.index;) {
        const int16_t token = t.seq[e];
        if (token == kCombined) {
            e += 3;
        } else if (token == kVertex && e + 2 < t.index) {
            if (Ref<Vector> p = pointOf(t.seq[e + 1], t.seq[e + 2])) contour->addVertex(p.get());
            e += 3;
        } else if (token == kEnd) {
            if (Vector* first = contour->vertex(0)) contour->addVertex(first);
            break;
        } else {
            ++e;
        }
    }
    forgetSources();
    return 2;
}

void CTesselate::encodeWithCoder(TypedArchiver& coder) const {
    Barycenter::encodeWithCoder(coder);
    Ref<MutableArray> list = make<MutableArray>();
    for (const Ref<Couple>& c : couples()) list->addObject(c.get());
    coder.encodeObject(list.get());
    coder.encodeUnsigned(flavor());
}

void CTesselate::initWithCoder(TypedUnarchiver& coder) {
    Barycenter::initWithCoder(coder);
    // The second list replaces the first (this system writes the same list twice).
    if (Ref<MutableArray> c = readCouples(coder)) {
        std::vector<Ref<Couple>>& rows = mutableCouples();
        rows.clear();
        for (const Ref<Object>& o : c->objects()) rows.emplace_back(as<Couple>(o.get()));
        if (rows.size() >= tableRows() && tableRows() > 0) rows.resize(tableRows() - 1);
    }
    setFlavor(coder.decodeUnsigned());
    boundary_ = true;
    normal_ = Vector::with(0, 0, 1);
}

// --- the filling -------------------------------------------------------------------------------------

Tesselate::Tesselate() { boundary_ = false; }

Tesselate::~Tesselate() = default;

Ref<Quelcom> Tesselate::initWithRepresentant(Quelcom* node) {
    Ref<Quelcom> rep = CTesselate::initWithRepresentant(node);
    addOperandWithKey(kAttributes);
    return rep;
}

const Class& Tesselate::expectedResult() const { return Surface::staticClass(); }

void Tesselate::updateDefinition() {
    Quelcom* attributes = operandForKey(kAttributes);
    Barycenter::updateDefinition();
    uint32_t status = this->status();
    if (attributes && !as<Data>(attributes)) status += 256;
    setStatus(status);
    setDefined(status == 0);
}

Ref<Vector> Tesselate::pointAt(float u, float v) {
    // While the surface is made again, on the computing thread: a point of the previous triangles
    // that only this operation still holds, at its new place.
    if (filling()) {
        while (pointAt_ < sparePoints_.size()) {
            Ref<Vector> p = std::move(sparePoints_[pointAt_++]);
            if (p->retainCount() == 1 && isAsMade(*p)) {
                p->setX(u, v, 0);
                p->setDateOfBirth(born_);
                return p;
            }
        }
    }
    return Vector::with(u, v, 0);
}

// Every corner shares the operation's normal: nothing changes a corner's normal in place (a
// surface's corners are read to draw, copy and write it, and a copy copies them), so a copy per
// corner would only double the nodes a tessellation makes.
Ref<Vector> Tesselate::normalAt(float, float) { return filling() ? normals_.take() : normal_; }

Ref<Vector> Tesselate::shareNormal(Vector* normal) {
    if (normal && normal == normals_.object() && filling()) return normals_.take();
    return Ref<Vector>(normal);
}

uint32_t Tesselate::performOperation() {
    table_->index = 0;
    table_->vIndex = 0;
    if (status() != 0) return 1;
    auto* surface = as<Surface>(representant());
    if (!surface) return 1;
    if (!sendDataToTesselator()) {
        forgetSources();
        return 1;
    }
    // The previous triangles that nothing else holds are made again rather than released, and so
    // are their corner points (Tesselate::pointAt), once no triangle holds them any more.
    Operation* generator = surface->generator();
    spare_.clear();
    surface->takeChildren(spare_);
    sparePoints_.clear();
    normals_.stock(normal_.get());
    // What is made again is born now: one reading of the clock for all (it counts microseconds,
    // and a computation makes a few thousand nodes).
    born_ = double(birthStamp());
    for (Ref<Surface>& c : spare_)
        if (!c->recycle(sparePoints_, generator, born_, &normals_)) c = nullptr;
    spareAt_ = 0;
    pointAt_ = 0;
    filling_.store(std::this_thread::get_id(), std::memory_order_relaxed);
    // Whatever ends the computation (an allocation that fails as well), the spares go with it.
    struct EndOfFilling {
        Tesselate& op;
        ~EndOfFilling() {
            op.made_.clear();
            op.spare_.clear();
            op.sparePoints_.clear();
            op.ordered_.clear();
            op.filling_.store({}, std::memory_order_relaxed);
            op.normals_.empty();
        }
    } end{*this};
    // The triangles are made apart from the surface and handed to it once all are made, in the
    // order that ranking each on arrival would give: ranking them in the list one by one moves
    // half of it at every triangle.
    made_.clear();
    arrivals_.clear();
    auto newTriangle = [&]() -> Surface* {
        if (made_.size() >= Surface::kMaxChildren) return nullptr;
        Ref<Surface> s;
        while (!s && spareAt_ < spare_.size()) s = std::move(spare_[spareAt_++]);
        if (!s) {
            s = make<Surface>();
            s->setGenerator(generator);
        }
        made_.push_back(std::move(s));
        return made_.back().get();
    };
    auto arrived = [&](const Surface& s) {
        arrivals_.arrive(s.largestSegment(), s.vertex(0) && s.vertex(1) && s.vertex(2));
    };
    const Table& t = *table_;
    int16_t mode = kTriangles;
    uint32_t b = 0;
    Vec3f remembered[3];
    Surface* last = nullptr;  // held in made_: nothing leaves it during the walk
    bool full = false;
    for (uint32_t e = 0; e < t.index && !full;) {
        const int16_t token = t.seq[e];
        if (token == kFan || token == kStrip || token == kTriangles) {
            mode = token;
            b = 0;
            ++e;
            continue;
        }
        if (token == kCombined) {
            e += 3;
            continue;
        }
        if (token != kVertex || e + 2 >= t.index) {
            ++e;
            continue;
        }
        // Only the point's position counts (a corner is the generator's point at its x and y):
        // read in place, with no node made for a combined vertex.
        Vec3f q;
        const bool found = coordsOf(t.seq[e + 1], t.seq[e + 2], q);
        e += 3;
        if (!found) continue;
        if (b <= 2) remembered[b] = q;
        if (b == 2) {
            Surface* s = newTriangle();
            if (!s) {
                full = true;  // past the cap: the remaining triangles are not added
                break;
            }
            const int order[3] = {mode == kStrip ? 1 : 0, mode == kStrip ? 0 : 1, 2};
            for (uint32_t k = 0; k < 3; ++k) {
                const Vec3f r = remembered[order[k]];
                s->setVertex(k, r.x, r.y);
            }
            arrived(*s);
            last = s;
        } else if (b > 2 && mode != kTriangles && last) {
            Surface* s = newTriangle();
            if (!s) {
                full = true;
                break;
            }
            s->initWithNeighbour(last, 2, q.x, q.y, mode == kStrip);
            arrived(*s);
            last = s;
        }
        ++b;
        if (mode == kTriangles && b == 3) b = 0;
    }
    const std::vector<uint32_t>& order = arrivals_.order();
    surface->reserveChildren(order.size());
    ordered_.clear();
    ordered_.reserve(order.size());
    for (uint32_t i : order) ordered_.push_back(std::move(made_[i]));
    surface->addChildren(ordered_);
    // The surface refuses the next triangle with its own message.
    if (full) surface->createNewChild();
    forgetSources();
    return 2;
}

void Tesselate::initWithCoder(TypedUnarchiver& coder) {
    CTesselate::initWithCoder(coder);
    if (coder.versionForClassName("Tesselate") == 0 && !coupleForKey(kAttributes)) addOperandWithKey(kAttributes);
    boundary_ = false;
}

}  // namespace vx
