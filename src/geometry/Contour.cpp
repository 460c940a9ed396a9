/*
 * Keeps an ordered list of shared points and samples it as a polyline. The lookups by length and
 * abscissa walk the segments until one holds the wanted distance, then turn it into a parameter
 * (segment index plus fraction) for pointInContourWithT, which interpolates. Null points are
 * skipped wherever the list is filled, so the loops dereference its entries unchecked. Of the ways
 * to fill it, only addVertex grows the bounding sphere; setVertices and decoding leave the sphere
 * as it was.
 */
#include "geometry/Contour.h"

#include <cmath>

#include "core/DrawingContext.h"
#include "core/DrawingGuards.h"
#include "core/VXRendererStack.h"
#include "platform/Array.h"
#include "platform/Class.h"
#include "platform/Dictionary.h"
#include "platform/Log.h"
#include "platform/Number.h"
#include "platform/Numbers.h"
#include "platform/TypedArchiver.h"
#include "platform/TypedUnarchiver.h"
#include "values/Vector.h"

namespace vx {

VX_DEFINE_CLASS(Contour, Quelcom, 1)

namespace {
// The wrap-around lookups by length and abscissa end in a second round at most; rounding can ask
// for one more, never for more than that.
constexpr int kWrapRounds = 4;

// |b - a| in float, as Vector::distanceTo computes it, without making a vector per segment.
float distance(const Vector& a, const Vector& b) noexcept {
    const float x = b.xCoord() - a.xCoord(), y = b.yCoord() - a.yCoord(), z = b.zCoord() - a.zCoord();
    return std::sqrt(x * x + y * y + z * z);
}
}  // namespace

Vector* Contour::vertex(int64_t i) const noexcept {
    return i >= 0 && i < int64_t(vertex_.size()) ? vertex_[size_t(i)].get() : nullptr;
}

Vector* Contour::lastVertex() const noexcept { return vertex_.empty() ? nullptr : vertex_.back().get(); }

void Contour::addVertex(Vector* point) {
    if (!point) return;
    plainAddVertex(point);
    aggregateCenter(point->coords(), 0.0f);
}

void Contour::plainAddVertex(Vector* point) {
    if (!point) return;
    vertex_.emplace_back(point);
}

// The copies are complete before the old list is replaced, so the argument may be this contour's
// own list.
void Contour::setVertices(const std::vector<Ref<Vector>>& points) {
    std::vector<Ref<Vector>> copies;
    copies.reserve(points.size());
    for (const Ref<Vector>& p : points)
        if (p) copies.push_back(Ref<Vector>(as<Vector>(p->copy().get())));
    vertex_ = std::move(copies);
}

void Contour::reset() {
    vertex_.clear();
    clearCenterAndRadius();
}

float Contour::length() const {
    float total = 0.0f;
    // Starting at 1 gives 0 for an empty list or a single point, without size() - 1 wrapping below
    // zero.
    for (size_t i = 1; i < vertex_.size(); ++i) total += distance(*vertex_[i - 1], *vertex_[i]);
    return total;
}

Ref<Vector> Contour::pointInContourWithT(float t) const {
    const uint32_t n = segment();
    // Infinite parameters are refused like NaN: no wrap can bring them into range.
    if (!std::isfinite(t) || n < 2) return nullptr;
    const float period = float(n - 1);
    if (t < 0.0f) {
        // Whole periods counted in double, so that no parameter overflows an integer.
        const double k = std::trunc(double(t / (1.0f - float(n))));
        // With five points the period is 4: t = -5 gives k = 1 and -5 + 2 * 4 = 3. A t of -4
        // becomes 4, which the fmod below takes to 0.
        t = float(double(t) + (k + 1.0) * double(n - 1));
    }
    // The result stays below the period, so the parameter n - 1 gives the first point again, not
    // the last.
    const float a = std::fmod(t, period);
    const int64_t i = int64_t(a);
    if (i < 0 || i + 1 >= int64_t(vertex_.size())) {
        vx::log("Contour has not set the parametric");
        return nullptr;
    }
    const Vector& p = *vertex_[size_t(i)];
    const Vector& q = *vertex_[size_t(i + 1)];
    // The weights add up to 1: a = 2.25 takes 0.75 of point 2 and 0.25 of point 3.
    const float u = float(i + 1) - a;
    const float v = a - float(i);
    Ref<Vector> r = Vector::with(p.xCoord() * u + q.xCoord() * v, p.yCoord() * u + q.yCoord() * v,
                                 p.zCoord() * u + q.zCoord() * v);
    r->objDic()->setObject(Number::withFloat(a), "t");
    return r;
}

Ref<Vector> Contour::pointInContourWithM(float m) const {
    if (!std::isfinite(m) || segment() < 2 || m < 0.0f) return nullptr;
    for (int round = 0; round < kWrapRounds; ++round) {
        float total = 0.0f;
        for (size_t k = 0; k + 1 < vertex_.size(); ++k) {
            const float b = distance(*vertex_[k], *vertex_[k + 1]);
            // The strict test passes over segments of zero length, so b is never 0 in the
            // division. With lengths 3 and 5, m = 10 leaves 2 after the first round, and the
            // second finds it in segment 0 at t = 2/3.
            if (m < b) return pointInContourWithT(m / b + float(k));
            total += b;
            m -= b;
        }
        if (total == 0.0f) return nullptr;
        m = std::fmod(m, total);  // the arc length wraps around the whole length
    }
    return nullptr;
}

Ref<Vector> Contour::pointInContourWithX(float x) const {
    if (!std::isfinite(x) || segment() < 2 || vertex_.empty()) return nullptr;
    const float x0 = vertex_[0]->xCoord();
    x -= x0;
    if (x < 0.0f) return nullptr;
    for (int round = 0; round < kWrapRounds; ++round) {
        float total = 0.0f;
        for (size_t i = 0; i + 1 < vertex_.size() && x >= 0.0f; ++i) {
            // Widths are absolute, so x counts the width travelled, whichever way a segment runs:
            // abscissas 0, 4, 1 and x = 5 use up 4, then 1 of the next 3, giving t = 1 + 1/3.
            const float b = std::fabs(vertex_[i + 1]->xCoord() - vertex_[i]->xCoord());
            if (x < b) return pointInContourWithT(x / b + float(i));
            total += b;
            x -= b;
        }
        if (total == 0.0f) return nullptr;
        // The abscissa wraps around the contour's x-width, from its first point again.
        x = (x0 + std::fmod(x, total)) - x0;
        if (x < 0.0f) return nullptr;
    }
    return nullptr;
}

void Contour::draw() {
    if (indirection()) return Quelcom::draw();
    DrawingContext* gl = DrawingContext::current();
    if (!gl) return;
    // The guards end in reverse order: the strip is closed first, then the name and the attributes
    // are restored, since GL accepts neither change inside a primitive.
    AttributePush attributes(*gl, gl::kCurrentBit | gl::kLineBit | gl::kLightingBit | gl::kEnableBit);
    if (!gl->state().getFlag(VXRendererStack::kTexLinesFlag)) gl->disable(gl::kLighting);
    NamePush name(*gl, 0);
    Primitive strip(*gl, gl::kLineStrip);
    for (const Ref<Vector>& p : vertex_) {
        gl->texCoord(p->xCoord(), p->yCoord());
        p->drawCoord(*gl);
    }
}

std::string Contour::tagDescription() const { return formatC("%d segments", int(segment())); }

Ref<Object> Contour::copy() const {
    auto c = make<Contour>();
    c->setVertices(vertex_);
    c->closed_ = closed_;
    c->copyPropertiesFrom(*this);
    return c;
}

// The sphere is cleared after the properties are copied and before the first addVertex, so that it
// encloses the new points only.
Ref<Quelcom> Contour::deepCopy() const {
    auto c = make<Contour>();
    c->copyPropertiesFrom(*this);
    c->closed_ = closed_;
    // The sphere is the copy's own, grown point by point.
    c->clearCenterAndRadius();
    for (const Ref<Vector>& p : vertex_) c->addVertex(as<Vector>(p->copy().get()));
    return c;
}

Ref<Contour> Contour::readFromData(Object* object) { return Ref<Contour>(as<Contour>(object)); }

void Contour::encodeExplicitlyWithCoder(TypedArchiver& coder) const {
    coder.encodeUnsigned(uint32_t(vertex_.size()));
    coder.encodeChar(closed_ ? 1 : 0);
    for (const Ref<Vector>& p : vertex_) p->encodeExplicitlyWithCoder(coder);
}

void Contour::decodeExplicitlyWithCoder(TypedUnarchiver& coder) { readExplicit(coder, coder.versionForClassName("Contour")); }

void Contour::initExplicitlyWithCoder(TypedUnarchiver& coder) { readExplicit(coder, resolveVersion(coder)); }

// The count and the closing flag come first in both layouts and must be read in that order.
// Version 0 then takes its points from the list object, whatever the count says, and skips entries
// that are not vectors.
void Contour::readExplicit(TypedUnarchiver& coder, int32_t version) {
    const uint32_t count = coder.decodeUnsigned();
    closed_ = coder.decodeChar() != 0;
    vertex_.clear();
    if (version == 0) {
        Ref<Object> list = coder.decodeObject();
        if (auto* a = as<Array>(list.get()))
            for (const Ref<Object>& o : a->objects())
                if (auto* v = as<Vector>(o.get())) vertex_.emplace_back(v);
    } else {
        // Read point by point: a damaged count ends at the end of the data, not in a huge list.
        for (uint32_t i = 0; i < count; ++i) {
            auto v = make<Vector>();
            v->initExplicitlyWithCoder(coder);
            vertex_.push_back(std::move(v));
        }
    }
}

void Contour::dropHeldNodes() {
    Quelcom::dropHeldNodes();
    vertex_.clear();
}

}  // namespace vx
