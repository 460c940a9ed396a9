/*
 * Derives one float from three points in two stages. updateDefinition folds the presence and class
 * of the operands into a status, and performOperation computes only while that status is 0,
 * writing into the existing result node.
 */
#include "values/Tri.h"

#include "platform/Class.h"
#include "values/OperandAccess.h"
#include "values/Parameter.h"
#include "values/Vector.h"

namespace vx {

VX_DEFINE_CLASS(Tri, Operation, 0)

namespace {
constexpr const char* kReference = "Reference point";
constexpr const char* kAxle = "Axle point";
constexpr const char* kThird = "Third point";
}  // namespace

Ref<Quelcom> Tri::initWithRepresentant(Quelcom* node) {
    Ref<Quelcom> rep = Operation::initWithRepresentant(node);
    initOperandsWithKeys({kReference, kAxle, kThird});
    setFlavor(0);
    return rep;
}

const Class& Tri::expectedResult() const { return Parameter::staticClass(); }

void Tri::updateDefinition() {
    uint32_t status = 0;
    if (Quelcom* ref = operandForKey(kReference)) {
        if (!ref->isKindOf<Vector>()) status += 256;
    } else {
        status = 1;
    }
    // The axle is optional: operandIsNot answers false for an absent operand, so only one of the
    // wrong class counts.
    if (operandIsNot<Vector>(*this, kAxle)) status += 512;
    if (Quelcom* third = operandForKey(kThird)) {
        if (!third->isKindOf<Vector>()) status += 1024;
    } else {
        // The bitwise or keeps bit 1 single when both points are missing. A missing reference with
        // a non-vector third point gives 1 + 1024 = 1025.
        status |= 1;
    }
    setStatus(status);
    setDefined(status == 0);
}

uint32_t Tri::performOperation() {
    if (status() != 0) return result::kIrregular;
    auto* out = resultAs<Parameter>(*this);
    const Vector* ref = operandAs<Vector>(*this, kReference);
    const Vector* third = operandAs<Vector>(*this, kThird);
    if (!out || !ref || !third) return result::kIrregular;
    const Vector* axle = operandAs<Vector>(*this, kAxle);
    // With no axle, reference (1, 1, 0) and third (4, 5, 0), u is (1, 0, 0) and w is (3, 4, 0):
    // the dot is 3 and the cross z is 4.
    Ref<Vector> u = axle ? axle->substract(*ref) : Vector::with(1, 0, 0);
    Ref<Vector> w = third->substract(*ref);
    if (u->length() * w->length() == 0.0f) return result::kIrregular;
    if (flavor() == 0)
        out->setValue(u->dot(*w));
    else
        out->setValue(u->cross(*w, false)->zCoord());
    return result::kChanged;
}

}  // namespace vx
