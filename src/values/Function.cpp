/*
 * Applies one function, chosen by the flavor, to a single parameter and stores the number in the
 * result parameter. updateDefinition records in the status whether the operand is present and of
 * the right class, and performOperation gives up unless that status is 0. The flavor is archived a
 * second time after the operation's own data, so encoding and decoding must keep the same order.
 */
#include "values/Function.h"

#include <cmath>

#include "platform/Class.h"
#include "platform/TypedArchiver.h"
#include "platform/TypedUnarchiver.h"
#include "values/OperandAccess.h"
#include "values/Parameter.h"

namespace vx {

VX_DEFINE_CLASS(Function, Operation, 0)

namespace {
constexpr const char* kX = "x in f(x)";
}  // namespace

Ref<Quelcom> Function::initWithRepresentant(Quelcom* node) {
    Ref<Quelcom> rep = Operation::initWithRepresentant(node);
    initOperandsWithKeys({kX});
    setFlavor(kInverse);
    return rep;
}

const Class& Function::expectedResult() const { return Parameter::staticClass(); }

void Function::updateDefinition() {
    Quelcom* x = operandForKey(kX);
    if (!x) {
        setDefined(false);
        setStatus(1);
    } else if (!x->isKindOf<Parameter>()) {
        setDefined(false);
        setStatus(256);
    } else {
        setDefined(true);
        setStatus(0);
    }
}

uint32_t Function::performOperation() {
    // Cleared first so that the irregular exits below leave the operation undefined; it is set
    // again once the function has been applied.
    setDefined(false);
    if (status() != 0) return result::kIrregular;
    auto* out = resultAs<Parameter>(*this);
    const Parameter* in = operandAs<Parameter>(*this, kX);
    if (!out || !in) return result::kIrregular;
    const float x = in->value();
    switch (flavor()) {
        case kInverse:
            if (std::fabs(x) == 0.0f) return result::kIrregular;
            out->setValue(1.0f / x);
            break;
        case kFloor: {
            const float f = std::floor(x);
            // For x going from 2.3 to 2.7 the floor stays 2, so nothing is stored and no change is
            // reported.
            if (out->value() == f) return 0;
            out->setValue(f);
            break;
        }
        case kLog10:
            if (x <= 0.0f) return result::kIrregular;
            out->setValue(float(std::log10(double(x))));
            break;
        case kCos: out->setValue(float(std::cos(double(x)))); break;
        case kSin: out->setValue(float(std::sin(double(x)))); break;
        // The result keeps its value, yet the operation counts as defined and changed.
        default: break;
    }
    setDefined(true);
    return result::kChanged;
}

void Function::encodeWithCoder(TypedArchiver& coder) const {
    Operation::encodeWithCoder(coder);
    coder.encodeUnsigned(flavor());
}

void Function::initWithCoder(TypedUnarchiver& coder) {
    Operation::initWithCoder(coder);
    // This second copy is read after the operation's own and therefore decides the flavor.
    setFlavor(coder.decodeUnsigned());
}

}  // namespace vx
