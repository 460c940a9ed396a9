/*
 * Turns a direction in the XY plane by an angle, scales it and, when there is a reference, moves
 * it there. updateDefinition caches the four typed operands and builds the status from those
 * present plus flags for wrong classes. performOperation relies on both: it accepts statuses 0 to
 * 3, then picks the direction from the cached axis and reference.
 */
#include "values/Polar.h"

#include <cmath>

#include "platform/Class.h"
#include "values/OperandAccess.h"
#include "values/Parameter.h"
#include "values/Vector.h"

namespace vx {

VX_DEFINE_CLASS(Polar, Operation, 0)

namespace {
constexpr const char* kReference = "Reference";
constexpr const char* kAxis = "Axis";
constexpr const char* kTheta = "Theta";
constexpr const char* kRadius = "Radius";
}  // namespace

Ref<Quelcom> Polar::initWithRepresentant(Quelcom* node) {
    Ref<Quelcom> rep = Operation::initWithRepresentant(node);
    initOperandsWithKeys({kReference, kAxis, kTheta, kRadius});
    return rep;
}

const Class& Polar::expectedResult() const { return Vector::staticClass(); }

void Polar::updateDefinition() {
    Quelcom* ref = operandForKey(kReference);
    Quelcom* axis = operandForKey(kAxis);
    Quelcom* theta = operandForKey(kTheta);
    Quelcom* radius = operandForKey(kRadius);
    reference_ = as<Vector>(static_cast<Object*>(ref));
    axis_ = as<Vector>(static_cast<Object*>(axis));
    thetaModif_ = as<Parameter>(static_cast<Object*>(theta));
    radiusModif_ = as<Parameter>(static_cast<Object*>(radius));
    bool defined = true;
    // The low part tells which operands are present, the additions which have the wrong class:
    // theta with a reference that is not a vector gives 2 + 256 = 258, above the limit of 3 that
    // performOperation accepts.
    uint32_t status = theta ? (ref ? 2u : 0u) + (axis ? 1u : 0u) : 4u;
    if (!theta) defined = false;
    if (ref && !reference_) status += 256, defined = false;
    if (axis && !axis_) status += 512, defined = false;
    if (theta && !thetaModif_) status += 1024, defined = false;
    if (radius && !radiusModif_) status += 2048, defined = false;
    setStatus(status);
    setDefined(defined);
}

uint32_t Polar::performOperation() {
    auto* out = resultAs<Vector>(*this);
    // Pointers stay none until the operands are first read (an extension can ask before).
    if (status() > 3 || !out || !thetaModif_) return result::kIrregular;
    // Without an axis the direction is the x axis with length 1. An axis alone is split into a
    // unit direction and its length c, so (3, 4, 0) gives (0.6, 0.8) and c = 5, and c serves as
    // radius when none is connected.
    float ux = 1, uy = 0, c = 1;
    if (axis_ && !reference_) {
        c = axis_->length();
        if (c > 0) ux = axis_->xCoord() / c, uy = axis_->yCoord() / c;
    } else if (axis_) {
        ux = axis_->xCoord() - reference_->xCoord();
        uy = axis_->yCoord() - reference_->yCoord();
    }
    const double theta = thetaModif_->value();
    const double rho = radiusModif_ ? radiusModif_->value() : c;
    // An axis of length 0 leaves ux and uy at (1, 0); without this test a connected radius would
    // yield a point along the x axis.
    if (c <= 0) return result::kIrregular;
    // The turn is about the z axis: the direction's z plays no part.
    float x = float((ux * std::cos(theta) - uy * std::sin(theta)) * rho);
    float y = float((ux * std::sin(theta) + uy * std::cos(theta)) * rho);
    float z = 0;
    if (reference_) {
        x += reference_->xCoord();
        y += reference_->yCoord();
        z = reference_->zCoord();
    }
    out->setX(x, y, z);
    return result::kChanged;
}

}  // namespace vx
