/*
 * Looks up a point on a track and writes it into the operation's Vector result. updateDefinition
 * checks the two operands and leaves the outcome in the status, which performOperation tests
 * before it resolves them again by key. The flavor picks the lookup; the coordinates found are
 * copied out and the point's "t" is kept in parametric_.
 */
#include "values/Follow.h"

#include "platform/Class.h"
#include "platform/Dictionary.h"
#include "platform/Number.h"
#include "values/OperandAccess.h"
#include "values/Parameter.h"
#include "values/Track.h"
#include "values/Vector.h"

namespace vx {

VX_DEFINE_CLASS(Follow, Operation, 0)

namespace {
constexpr const char* kTrack = "Track";
constexpr const char* kParameter = "Parameter";
}  // namespace

Ref<Quelcom> Follow::initWithRepresentant(Quelcom* node) {
    Ref<Quelcom> rep = Operation::initWithRepresentant(node);
    initOperandsWithKeys({kTrack, kParameter});
    return rep;
}

const Class& Follow::expectedResult() const { return Vector::staticClass(); }

void Follow::updateDefinition() {
    Quelcom* track = operandForKey(kTrack);
    Quelcom* parameter = operandForKey(kParameter);
    // A missing parameter sets bit 1 with |=, so both operands missing still gives 1, and a wrong
    // track without parameter gives 257.
    uint32_t status = !track ? 1 : !as<Track>(static_cast<Object*>(track)) ? 256 : 0;
    if (!parameter)
        status |= 1;
    else if (!parameter->isKindOf<Parameter>())
        status += 512;
    setStatus(status);
    setDefined(status == 0);
}

uint32_t Follow::performOperation() {
    if (status() != 0) return result::kIrregular;
    const auto* track = as<Track>(static_cast<Object*>(operandForKey(kTrack)));
    const Parameter* parameter = operandAs<Parameter>(*this, kParameter);
    auto* out = resultAs<Vector>(*this);
    if (!track || !parameter || !out) return result::kIrregular;
    const float v = parameter->value();
    Ref<Vector> p;
    switch (flavor()) {
        case 0: p = track->pointInContourWithT(v); break;
        case 1: p = track->pointInContourWithM(v); break;
        case 2: p = track->pointInContourWithX(v); break;
        default: break;
    }
    // Cleared before the null test: a lookup without a point, or an unlisted flavor, leaves 0 here
    // and the result's old coordinates.
    parametric_ = 0.0f;
    if (!p) return result::kIrregular;
    if (const auto* t = as<Number>(p->propertyIfAny("t"))) parametric_ = float(t->doubleValue());
    out->setX(p->xCoord(), p->yCoord(), p->zCoord());
    return result::kChanged;
}

}  // namespace vx
