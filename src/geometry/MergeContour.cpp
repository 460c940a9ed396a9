/*
 * Builds one run of points by appending each contour of the container to the end of the run so
 * far, choosing its direction by which of its ends lies nearer. updateDefinition checks the
 * operands and sets the status, and performOperation computes only when that status is 0. Bounding
 * spheres are gathered in the same pass and the points are handed to the result at the end.
 */
#include "geometry/MergeContour.h"

#include "collections/Container.h"
#include "core/Quelcom.h"
#include "geometry/Contour.h"
#include "platform/Class.h"
#include "values/Parameter.h"
#include "values/Vector.h"

namespace vx {

VX_DEFINE_CLASS(MergeContour, Operation, 0)

Ref<Quelcom> MergeContour::initWithRepresentant(Quelcom* node) {
    Ref<Quelcom> rep = Operation::initWithRepresentant(node);
    initOperandsWithKeys({kContours, kTolerance});
    return rep;
}

const Class& MergeContour::expectedResult() const { return Contour::staticClass(); }

void MergeContour::updateDefinition() {
    uint32_t status = 0;
    Quelcom* contours = operandForKey(kContours);
    if (!contours)
        status = 1;
    else if (!as<Container>(contours))
        status += 256;
    // The tolerance may be absent; only one of the wrong kind counts against the definition. Both
    // faults add up, as 256 + 512 = 768.
    if (Quelcom* t = operandForKey(kTolerance); t && !as<Parameter>(t)) status += 512;
    setStatus(status);
    setDefined(status == 0);
}

uint32_t MergeContour::performOperation() {
    auto* result = as<Contour>(representant());
    auto* contours = as<Container>(operandForKey(kContours));
    if (status() != 0 || !result || !contours) return 1;
    // The spheres are aggregated one by one below, so the sphere of an earlier computation must
    // not remain.
    result->clearCenterAndRadius();
    auto* t = as<Parameter>(operandForKey(kTolerance));
    // At tolerance 0 no joining point is dropped, not even a coincident one, because the
    // comparison with the gap is strict.
    const float tolerance = t ? t->value() : 0.0f;
    std::vector<Ref<Vector>> merged;
    for (size_t i = 0; i < contours->count(); ++i) {
        auto* c = as<Contour>(contours->objertAtIndex(i));
        if (!c || c->segment() == 0) continue;
        const std::vector<Ref<Vector>>& points = c->vertices();
        // The first contour with points keeps its own direction; later ones are turned to suit it.
        if (merged.empty()) {
            merged.insert(merged.end(), points.begin(), points.end());
        } else {
            // Refers to the vector object, not to its slot in merged, so the insertions below do
            // not disturb it.
            const Vector& last = *merged.back();
            const float b = points.front()->distanceTo(last);
            const float d = points.back()->distanceTo(last);
            const size_t start = merged.size();
            float gap;
            if (b <= d) {
                merged.insert(merged.end(), points.begin(), points.end());
                gap = b;
            } else {
                // Also when a distance is not a number.
                merged.insert(merged.end(), points.rbegin(), points.rend());
                gap = d;
            }
            // Drops the first point just added, not the old end. With the run ending at x = 1 and
            // a contour from 5 to 1, b is 4 and d is 0: it goes in as 1, 5, and a tolerance of 0.1
            // removes the second 1.
            if (tolerance > gap) merged.erase(merged.begin() + long(start));
        }
        // A contour without a sphere has none to add.
        Vec3f centre;
        if (c->hasCenter() && c->center(centre)) result->aggregateCenter(centre, c->radius());
    }
    result->setVertices(merged);
    return 2;
}

}  // namespace vx
