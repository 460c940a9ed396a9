/*
 * Reduces a vector to one number, chosen by the flavor, and stores it in the result parameter.
 * updateDefinition checks the operands' classes and leaves its verdict in the status;
 * performOperation refuses to run on any status but 0, so the definition must be brought up to
 * date first. The vector measured is Reference minus Origin, or Reference itself when there is no
 * Origin.
 */
#include "values/Coord.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/Class.h"
#include "values/OperandAccess.h"
#include "values/Parameter.h"
#include "values/Vector.h"

namespace vx {

VX_DEFINE_CLASS(Coord, Operation, 0)

namespace {
constexpr const char* kReference = "Reference";
constexpr const char* kOrigin = "Origin";
}  // namespace

Ref<Quelcom> Coord::initWithRepresentant(Quelcom* node) {
    Ref<Quelcom> rep = Operation::initWithRepresentant(node);
    initOperandsWithKeys({kReference, kOrigin});
    setFlavor(kDefaultFlavor);
    return rep;
}

const Class& Coord::expectedResult() const { return Parameter::staticClass(); }

void Coord::updateDefinition() {
    bool defined = true;
    uint32_t status = 0;
    Quelcom* ref = operandForKey(kReference);
    if (!ref) {
        defined = false;
        status = 1;
    } else if (!ref->isKindOf<Vector>()) {
        defined = false;
        status += 256;
    }
    // The two operands are judged independently and their codes add up: a missing Reference with
    // an Origin of the wrong class gives 1 + 512 = 513.
    if (operandIsNot<Vector>(*this, kOrigin)) {
        defined = false;
        status += 512;
    }
    setDefined(defined);
    setStatus(status);
}

uint32_t Coord::performOperation() {
    if (status() != 0) return result::kIrregular;
    auto* out = resultAs<Parameter>(*this);
    const Vector* ref = operandAs<Vector>(*this, kReference);
    if (!out || !ref) return result::kIrregular;
    Ref<Vector> v;
    if (const Vector* origin = operandAs<Vector>(*this, kOrigin))
        v = ref->substract(*origin);
    else
        v = Vector::with(ref->xCoord(), ref->yCoord(), ref->zCoord());

    float number;
    switch (flavor()) {
        case 0: number = v->xCoord(); break;
        case 1: number = v->yCoord(); break;
        case 2: number = v->zCoord(); break;
        case 3: number = v->length(); break;
        case 4: {
            const float l = v->length();
            // A zero vector has no direction; leaving here keeps the previous result and avoids
            // dividing by 0.
            if (l == 0.0f) return result::kIrregular;
            // The 3-D length is used as the documents expect; rounding can push the quotient
            // just past 1, where the arc cosine is undefined.
            const float q = std::clamp(v->xCoord() / l, -1.0f, 1.0f);
            double a = std::acos(double(q));
            // The arc cosine covers only 0 to pi, so the sign of y selects the other half turn:
            // (0, -2, 0) gives q = 0, then pi/2, then 2 pi - pi/2 = 3 pi/2.
            if (v->yCoord() < 0.0f) a = 2 * std::numbers::pi - a;
            number = float(a);
            break;
        }
        // An unknown flavor leaves the result's value alone but still reports a change.
        default: return result::kChanged;
    }
    out->setValue(number);
    return result::kChanged;
}

}  // namespace vx
