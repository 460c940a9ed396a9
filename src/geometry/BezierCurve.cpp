/*
 * Rebuilds a contour as a smooth polyline through rows of anchors and handles, and archives those
 * rows. performOperation empties the contour and feeds the rows in order to one Walk, which keeps
 * the last anchor and its outgoing handle; an anchor that finds one before it completes a cubic
 * segment, sampled as weighted sums from a table. The order of the rows is therefore the order of
 * the curve. evaluateWithControlPoints stands apart: it takes any number of control points and
 * computes its weights on each call.
 */
#include "geometry/BezierCurve.h"

#include <cmath>

#include "collections/Container.h"
#include "core/Couple.h"
#include "geometry/Contour.h"
#include "platform/Class.h"
#include "platform/TypedArchiver.h"
#include "platform/TypedUnarchiver.h"
#include "values/Vector.h"

namespace vx {

VX_DEFINE_CLASS(BezierCurve, Barycenter, 0)

namespace {

constexpr std::array<std::array<float, 4>, BezierCurve::kSamples> makeBasis() {
    std::array<std::array<float, 4>, BezierCurve::kSamples> table{};
    for (int j = 0; j < BezierCurve::kSamples; ++j) {
        // Dividing by kSamples - 1 puts both ends in the table: row 0 is {1, 0, 0, 0} and row 15
        // is {0, 0, 0, 1}, so a segment starts on one anchor and ends on the next.
        const double t = double(j) / (BezierCurve::kSamples - 1), s = 1 - t;
        table[j] = {float(s * s * s), float(3 * t * s * s), float(3 * t * t * s), float(t * t * t)};
    }
    return table;
}
// Made when compiling: a segment costs its multiply-adds, no powers.
constexpr auto kBasis = makeBasis();

Vec3f operator*(float k, Vec3f v) { return {k * v.x, k * v.y, k * v.z}; }
Vec3f operator+(Vec3f a, Vec3f b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3f operator-(Vec3f a, Vec3f b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

// The walk over the rows: the last anchor and its outgoing handle.
struct Walk {
    explicit Walk(Contour& c) : contour(c) {}
    Contour& contour;
    bool hasAnchor = false;
    Vec3f anchor{}, handle{};

    void pointRow(const Vector& b, const Vector* h) {
        const Vec3f B = b.coords();
        // Mirroring the handle keeps the tangent direction through the anchor: anchor (4, 0, 0)
        // with handle (5, 1, 0) gives (3, -1, 0). Without a handle both control points fall on the
        // anchor.
        const Vec3f C = h ? 2.0f * B - h->coords() : B;
        // The first anchor adds no vertex; it only gives the next one a start.
        if (hasAnchor) {
            const Vec3f control[4] = {anchor, handle, C, B};
            for (const auto& w : kBasis) {
                const Vec3f p = w[0] * control[0] + w[1] * control[1] + w[2] * control[2] + w[3] * control[3];
                contour.plainAddVertex(Vector::with(p.x, p.y, p.z).get());
            }
            contour.aggregateCenter(B, std::sqrt(C.x * C.x + C.y * C.y + C.z * C.z));
        }
        hasAnchor = true;
        anchor = B;
        handle = h ? h->coords() : B;
    }
};

}  // namespace

const std::array<std::array<float, 4>, BezierCurve::kSamples>& BezierCurve::basis() { return kBasis; }

void BezierCurve::initClass() { setRowClasses(&Vector::staticClass(), &Vector::staticClass()); }

const Class& BezierCurve::expectedResult() const { return Contour::staticClass(); }

uint32_t BezierCurve::performOperation() {
    auto* contour = as<Contour>(representant());
    if (!defined() || !contour) return 1;
    contour->reset();
    if (couplesCount() < 2) return 1;
    Walk walk(*contour);
    for (size_t i = 0; i < couplesCount(); ++i) {
        Quelcom* point = pointAtIndex(i);
        Quelcom* param = paramAtIndex(i);
        if (auto* b = as<Vector>(point)) {
            walk.pointRow(*b, as<Vector>(param));
        } else if (auto* anchors = as<Container>(point)) {
            if (auto* handles = as<Container>(param)) {
                // Handles pair with anchors by index; on a mismatch the row is skipped whole, and
                // the next segment still starts from the anchor before it.
                if (handles->count() != anchors->count()) continue;
                for (size_t j = 0; j < anchors->count(); ++j)
                    if (auto* b = as<Vector>(anchors->objertAtIndex(j))) walk.pointRow(*b, as<Vector>(handles->objertAtIndex(j)));
            } else {
                for (size_t j = 0; j < anchors->count(); ++j)
                    if (auto* v = as<Vector>(anchors->objertAtIndex(j))) contour->addVertex(v);
                // The next segment starts from the last point; without one the anchor stays.
                if (auto* last = anchors->count() ? as<Vector>(anchors->objertAtIndex(anchors->count() - 1)) : nullptr) {
                    walk.hasAnchor = true;
                    walk.anchor = walk.handle = last->coords();
                }
            }
        }
    }
    return 2;
}

// Null points weigh in as the origin. An accuracy of 1 gives only the point at t = 0; an accuracy
// of 0 gives an empty list.
std::vector<Ref<Vector>> BezierCurve::evaluateWithControlPoints(const std::vector<Vector*>& points, uint32_t accuracy) {
    std::vector<Ref<Vector>> out;
    const size_t n = points.size();
    if (n == 0) return out;
    // Binomial coefficients by Pascal's rule.
    std::vector<double> binomial(n, 0.0);
    binomial[0] = 1;
    // k runs downwards so that binomial[k - 1] still holds the previous row's value. For n = 4 the
    // rows grow 1 1, then 1 2 1, then 1 3 3 1.
    for (size_t row = 1; row < n; ++row)
        for (size_t k = row; k > 0; --k) binomial[k] += binomial[k - 1];
    out.reserve(accuracy);
    for (uint32_t j = 0; j < accuracy; ++j) {
        const double t = accuracy > 1 ? double(j) / (accuracy - 1) : 0.0, s = 1 - t;
        double p[3] = {0, 0, 0};
        for (size_t k = 0; k < n; ++k) {
            // pow(0, 0) is 1, so the first point has the whole weight at t = 0 and the last one at
            // t = 1.
            const double w = binomial[k] * std::pow(t, double(k)) * std::pow(s, double(n - 1 - k));
            const Vec3f c = points[k] ? points[k]->coords() : Vec3f{};
            p[0] += w * c.x;
            p[1] += w * c.y;
            p[2] += w * c.z;
        }
        out.push_back(Vector::with(float(p[0]), float(p[1]), float(p[2])));
    }
    return out;
}

void BezierCurve::encodeWithCoder(TypedArchiver& coder) const {
    Barycenter::encodeWithCoder(coder);
    Ref<MutableArray> list = make<MutableArray>();
    for (const Ref<Couple>& c : couples()) list->addObject(c.get());
    coder.encodeObject(list.get());
    coder.encodeUnsigned(flavor());
}

void BezierCurve::initWithCoder(TypedUnarchiver& coder) {
    Barycenter::initWithCoder(coder);
    // The second list replaces the first (this system writes the same list twice).
    if (auto* list = as<Array>(coder.decodeObjectLink())) {
        std::vector<Ref<Couple>>& rows = mutableCouples();
        rows.clear();
        for (const Ref<Object>& o : list->objects())
            if (auto* c = as<Couple>(o.get()); c && !c->isRowKey()) rows.emplace_back(c);
        // More row couples than rows would name rows that do not exist.
        if (rows.size() >= tableRows() && tableRows() > 0) rows.resize(tableRows() - 1);
    }
    // Read whether or not a list was found, since encodeWithCoder writes the flavor after it.
    setFlavor(coder.decodeUnsigned());
}

}  // namespace vx
