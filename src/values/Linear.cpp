#include "values/Linear.h"

#include <cmath>

#include "core/Couple.h"
#include "platform/Class.h"
#include "platform/TypedUnarchiver.h"
#include "values/Parameter.h"

namespace vx {

VX_DEFINE_CLASS(Linear, Operation, 2)

namespace {
constexpr const char* kReference = "Reference parameter";
constexpr const char* kFactor = "Linear factor";
constexpr const char* kModifier = "Affine modifier";

std::optional<float> valueOf(const Parameter* p) {
    return p ? std::optional<float>(p->value()) : std::nullopt;
}
}  // namespace

Ref<Quelcom> Linear::initWithRepresentant(Quelcom* node) {
    Ref<Quelcom> rep = Operation::initWithRepresentant(node);
    initOperandsWithKeys({kReference, kFactor, kModifier});
    setFlavor(kDefaultFlavor);
    return rep;
}

const Class& Linear::expectedResult() const { return Parameter::staticClass(); }

bool Linear::takesNoOperand(uint32_t mode) noexcept {
    return mode == kDouble || mode == kAddOne || mode == kSubtractOne || mode == kHalve;
}

inline void Linear::refresh(OperandSlot& slot) {
    Couple* c = slot.couple;
    if (!c || (slot.typed && slot.changes == c->pointChanges())) return;
    slot.typed = true;
    slot.changes = c->pointChanges();
    slot.point = c->isRowKey() ? nullptr : c->point();
    slot.parameter = as<Parameter>(static_cast<Object*>(slot.point));
}

void Linear::refreshOperands() {
    // A new table generation follows every change of the table, its couples or the representant.
    const uint64_t generation = operandTableGeneration();
    if (generation != operandsGeneration_) {
        static constexpr const char* keys[3] = {kReference, kFactor, kModifier};
        for (int i = 0; i < 3; ++i) operands_[i] = OperandSlot{coupleForKey(keys[i])};
        result_ = representant();
        resultParameter_ = as<Parameter>(static_cast<Object*>(result_));
        operandsGeneration_ = generation;
    }
    for (OperandSlot& slot : operands_) refresh(slot);
}

void Linear::updateDefinition() {
    refreshOperands();
    bool defined = true;
    uint32_t status = 0;
    if (operands_[0].point && !operands_[0].parameter) {
        defined = false;
        status += 256;
    }
    if (operands_[1].point) {
        if (!operands_[1].parameter) {
            defined = false;
            status += 512;
        } else if (takesNoOperand(flavor() / 16)) {
            status += 2048;
        }
    }
    if (operands_[2].point) {
        if (!operands_[2].parameter) {
            defined = false;
            status += 1024;
        } else if (takesNoOperand(flavor() % 16)) {
            status += 4096;
        }
    }
    setDefined(defined);
    setStatus(status);
}

bool Linear::step(uint32_t mode, std::optional<float> x, float& v) {
    float k = 1.0f;
    float c = 0.0f;
    switch (mode) {
        case kDouble: k = 2.0f; break;
        case kMultiply: if (x) k = *x; break;
        case kAdd: if (x) c = *x; break;
        case kAddOne: c = 1.0f; break;
        case kSubtract: if (x) c = -*x; break;
        case kSubtractOne: c = -1.0f; break;
        case kDivide:
            if (x) {
                if (*x == 0.0f) return false;
                k = 1.0f / *x;
            }
            break;
        case kHalve: k = 0.5f; break;
        case kModulo: {
            const float d = x ? *x : 2.0f;
            // The remainder by 0 is undefined, like the division.
            if (d == 0.0f) return false;
            float r = static_cast<float>(std::fmod(double(v), double(d)));
            if (r < 0.0f) r = r + d;
            v = r;
            return true;
        }
        default: break;  // 9 and above leave the value as it is
    }
    v = std::fmaf(v, k, c);
    return true;
}

uint32_t Linear::performOperation() {
    if (status() != 0) return result::kIrregular;
    refreshOperands();
    Parameter* out = resultParameter_;
    if (!out) return result::kIrregular;
    const Parameter* ref = operands_[0].parameter;
    float v = ref ? ref->value() : 0.0f;
    if (!step(flavor() / 16, valueOf(operands_[1].parameter), v)) return result::kIrregular;
    if (!step(flavor() % 16, valueOf(operands_[2].parameter), v)) return result::kIrregular;
    out->setValue(v);
    return result::kChanged;
}

void Linear::initWithCoder(TypedUnarchiver& coder) {
    Operation::initWithCoder(coder);
    if (coder.versionForClassName("Linear") == 0) setFlavor(kDefaultFlavor);
}

}  // namespace vx
