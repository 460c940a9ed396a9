/*
 * Keeps a number as a baseline and a unit chosen by the flavor, and reconciles them with the
 * number held in the result parameter. performOperation compares that number with
 * valueWithBaseline and, on a mismatch, adopts it as the baseline with flavor 0. Code that changes
 * the baseline or flavor must therefore also store valueWithBaseline in the result before the next
 * computation, or the change is overwritten.
 */
#include "values/Absolut.h"

#include <numbers>

#include "platform/Class.h"
#include "platform/TypedArchiver.h"
#include "platform/TypedUnarchiver.h"
#include "values/OperandAccess.h"
#include "values/Parameter.h"

namespace vx {

VX_DEFINE_CLASS(Absolut, Operation, 1)

Ref<Quelcom> Absolut::initWithRepresentant(Quelcom* node) {
    Ref<Quelcom> rep = Operation::initWithRepresentant(node);
    initOperandsWithKeys(std::vector<std::string>{});
    if (auto* p = as<Parameter>(rep.get())) p->setValue(1.0f);
    setFlavor(0);
    baseline_ = 0.0f;
    return rep;
}

const Class& Absolut::expectedResult() const { return Parameter::staticClass(); }

float Absolut::valueWithBaseline() const {
    constexpr double pi = std::numbers::pi;
    const double b = baseline_;
    switch (flavor()) {
        case 0: return float(b);
        case 1: return float(b * pi);
        case 2: return float(b * (pi / 2));
        case 3: return float(b * pi / 3);
        case 4: return float(b * (pi / 4));
        case 5: return float(b * 0.5);
        case 6: return float(b / 3);
        case 7: return float(b * 0.25);
        case 8: return float(b * 0.1);
        case 9: return float(b * 0.01);
        default: return 0.0f;
    }
}

uint32_t Absolut::performOperation() {
    auto* out = resultAs<Parameter>(*this);
    if (!out) return result::kIrregular;
    if (out->value() != valueWithBaseline()) setFlavor(kTakeValueFlavor);
    // Tested apart from the comparison above, because a version 0 archive arrives with flavor 10
    // and baseline 0: a result of 0 then matches, yet the flavor must still go back to 0.
    if (flavor() == kTakeValueFlavor) {
        baseline_ = out->value();
        setFlavor(0);
    }
    return result::kChanged;
}

void Absolut::encodeWithCoder(TypedArchiver& coder) const {
    Operation::encodeWithCoder(coder);
    coder.encodeFloat(baseline_);
}

void Absolut::initWithCoder(TypedUnarchiver& coder) {
    Operation::initWithCoder(coder);
    if (coder.versionForClassName("Absolut") == 0) {
        setFlavor(kTakeValueFlavor);
        return;
    }
    baseline_ = coder.decodeFloat();
}

}  // namespace vx
