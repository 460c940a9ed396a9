/*
 * Builds a point from three numbers, or from a reference point plus whichever offsets are
 * connected. updateDefinition resolves the operands, caches the typed pointers and encodes the
 * chosen mode in the status. performOperation then switches on that status and reads the cached
 * members without looking up keys, so updateDefinition has to run again after an operand is
 * replaced.
 */
#include "values/PointOp.h"

#include "platform/Class.h"
#include "values/OperandAccess.h"
#include "values/Parameter.h"
#include "values/Vector.h"

namespace vx {

VX_DEFINE_CLASS(PointOp, Operation, 0)

namespace {
constexpr const char* kReference = "Reference Point";
constexpr const char* kX = "X component";
constexpr const char* kY = "Y component";
constexpr const char* kZ = "Z component";

double valueOf(const Parameter* p) { return p ? double(p->value()) : 0.0; }
}  // namespace

Ref<Quelcom> PointOp::initWithRepresentant(Quelcom* node) {
    const bool given = node != nullptr;
    Ref<Quelcom> rep = Operation::initWithRepresentant(node);
    if (!given) initOperandsWithKeys({kReference, kX, kY, kZ});
    return rep;
}

const Class& PointOp::expectedResult() const { return Vector::staticClass(); }

void PointOp::updateDefinition() {
    Quelcom* ref = operandForKey(kReference);
    Quelcom* components[3] = {operandForKey(kX), operandForKey(kY), operandForKey(kZ)};
    reference_ = as<Vector>(static_cast<Object*>(ref));
    xModif_ = as<Parameter>(static_cast<Object*>(components[0]));
    yModif_ = as<Parameter>(static_cast<Object*>(components[1]));
    zModif_ = as<Parameter>(static_cast<Object*>(components[2]));
    const int present = (components[0] != nullptr) + (components[1] != nullptr) + (components[2] != nullptr);
    uint32_t status;
    // A reference wins over the count of components: with a reference and Y alone the status is 3,
    // while Y alone gives 1 and leaves the operation undefined.
    if (ref)
        status = 3;  // offset mode
    else if (present == 0)
        status = 0;  // the origin
    else if (present == 3)
        status = 2;  // the components
    else
        status = 1;
    bool defined = status != 1;
    if (ref && !reference_) {
        status = 4;
        defined = false;
    }
    for (int i = 0; i < 3; ++i)
        if (components[i] && !components[i]->isKindOf<Parameter>()) {
            // Assigned, not added, and checked last: 5 replaces the mode or a 4 set for a wrong
            // reference.
            status = 5;
            defined = false;
        }
    setStatus(status);
    setDefined(defined);
}

uint32_t PointOp::performOperation() {
    auto* out = resultAs<Vector>(*this);
    if (!out) return result::kIrregular;
    switch (status()) {
        case 0: out->setX(0, 0, 0); break;
        case 2:
            if (!xModif_ || !yModif_ || !zModif_) return result::kIrregular;
            out->setX(xModif_->value(), yModif_->value(), zModif_->value()); break;
        case 3:
            if (!reference_) return result::kIrregular;
            // An absent offset adds 0: reference (1, 2, 3) with Y = 5 gives (1, 7, 3). valueOf
            // answers a double, so each sum is narrowed to float once, at the end.
            out->setX(float(reference_->xCoord() + valueOf(xModif_)), float(reference_->yCoord() + valueOf(yModif_)),
                      float(reference_->zCoord() + valueOf(zModif_)));
            break;
        default: return result::kIrregular;
    }
    return result::kChanged;
}

}  // namespace vx
