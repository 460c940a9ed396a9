/*
 * Computes a number by passing the reference value through two arithmetic steps chosen by the
 * flavor, and stores it in the result Parameter. Couples are looked up by key once per table
 * generation, and their typed nodes are cached in in_. Both updateDefinition and performOperation
 * begin with refreshOperands, which does nothing while the link epoch stands still.
 * updateDefinition turns the cached operands into a status, and performOperation computes when
 * that status is 0.
 */
#include "values/Linear.h"

#include <cmath>

#include "core/Couple.h"
#include "core/LinkEpoch.h"
#include "platform/Class.h"
#include "platform/TypedUnarchiver.h"
#include "values/Parameter.h"

namespace vx {

VX_DEFINE_CLASS(Linear, Operation, 2)

namespace {
constexpr const char* kReference = "Reference parameter";
constexpr const char* kFactor = "Linear factor";
constexpr const char* kModifier = "Affine modifier";

}  // namespace

// Its definition reads the operands' classes and its flavor alone.
Linear::Linear() { setDefinitionFollowsLinks(true); }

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

// Brings in_[i] in line with its couple. The cast is skipped while the couple's change count
// equals the one stored at the last typing; a slot without couple simply reads as no operand.
inline void Linear::refresh(int i) {
    OperandSlot& slot = operands_[i];
    Couple* c = slot.couple;
    if (!c) {
        in_[i] = nullptr;
        return;
    }
    if (slot.typed && slot.changes == c->pointChanges()) return;
    slot.typed = true;
    slot.changes = c->pointChanges();
    // A row key couple counts as having no node. hasPoint set with in_[i] null therefore means a
    // node of the wrong class, which is how updateDefinition tells it from an absent operand.
    Quelcom* point = c->isRowKey() ? nullptr : c->point();
    slot.hasPoint = point != nullptr;
    in_[i] = as<Parameter>(static_cast<Object*>(point));
}

// The epoch is read first and stored last: if links change while the operands are being resolved,
// seenEpoch_ stays behind and the next refreshOperands runs this again.
void Linear::findOperands() {
    const uint64_t epoch = linkEpoch::current();
    // A new table generation follows every change of the table, its couples or the representant.
    const uint64_t generation = operandTableGeneration();
    if (generation != operandsGeneration_) {
        static constexpr const char* keys[3] = {kReference, kFactor, kModifier};
        // A fresh slot has typed false, so the refresh below reads the node again even if the new
        // couple's change count happens to match the old one.
        for (int i = 0; i < 3; ++i) operands_[i] = OperandSlot{coupleForKey(keys[i])};
        resultParameter_ = as<Parameter>(static_cast<Object*>(representant()));
        operandsGeneration_ = generation;
    }
    for (int i = 0; i < 3; ++i) refresh(i);
    seenEpoch_ = epoch;
}

void Linear::updateDefinition() {
    refreshOperands();
    bool defined = true;
    uint32_t status = 0;
    if (operands_[0].hasPoint && !in_[0]) {
        defined = false;
        status += 256;
    }
    if (operands_[1].hasPoint) {
        if (!in_[1]) {
            defined = false;
            status += 512;
        } else if (takesNoOperand(flavor() / 16)) {
            status += 2048;
        }
    }
    if (operands_[2].hasPoint) {
        if (!in_[2]) {
            defined = false;
            status += 1024;
        } else if (takesNoOperand(flavor() % 16)) {
            status += 4096;
        }
    }
    setDefined(defined);
    setStatus(status);
}

namespace {
// One step with its operand's value x (has tells whether there is an operand).
[[gnu::always_inline]] inline bool applyStep(uint32_t mode, bool has, float x, float& v) {
    // Each multiply-add mode sets k or c and leaves the other neutral (k = 1, c = 0), so a mode
    // whose operand is absent passes v through. The modulo instead falls back to a divisor of 2.
    float k = 1.0f;
    float c = 0.0f;
    switch (mode) {
        case Linear::kDouble: k = 2.0f; break;
        case Linear::kMultiply: if (has) k = x; break;
        case Linear::kAdd: if (has) c = x; break;
        case Linear::kAddOne: c = 1.0f; break;
        case Linear::kSubtract: if (has) c = -x; break;
        case Linear::kSubtractOne: c = -1.0f; break;
        case Linear::kDivide:
            if (has) {
                if (x == 0.0f) return false;
                // Division multiplies by a rounded reciprocal, so the last bit can differ from a
                // direct v / x.
                k = 1.0f / x;
            }
            break;
        case Linear::kHalve: k = 0.5f; break;
        case Linear::kModulo: {
            const float d = has ? x : 2.0f;
            // The remainder by 0 is undefined, like the division.
            if (d == 0.0f) return false;
            float r = static_cast<float>(std::fmod(double(v), double(d)));
            // fmod keeps the sign of v: for v = -7 and d = 3 it gives -1, which becomes 2 here.
            if (r < 0.0f) r = r + d;
            v = r;
            return true;
        }
        default: break;  // 9 and above leave the value as it is
    }
    v = std::fmaf(v, k, c);
    return true;
}
}  // namespace

bool Linear::step(uint32_t mode, std::optional<float> x, float& v) {
    return applyStep(mode, x.has_value(), x.value_or(0.0f), v);
}

uint32_t Linear::performOperation() {
    if (status() != 0) return result::kIrregular;
    refreshOperands();
    Parameter* out = resultParameter_;
    if (!out) return result::kIrregular;
    float v = in_[0] ? in_[0]->value() : 0.0f;
    const uint32_t f = flavor();
    const Parameter* factor = in_[1];
    const Parameter* modifier = in_[2];
    // Rounding happens after each step, as in applyStep; folding both into one fmaf(v, factor,
    // modifier) would round once and could change the last bits. An absent factor counts as 1, an
    // absent modifier as 0.
    if (f == kDefaultFlavor) {
        // reference * factor + modifier, the same two steps without choosing them
        v = std::fmaf(v, factor ? factor->value() : 1.0f, 0.0f);
        out->setValue(std::fmaf(v, 1.0f, modifier ? modifier->value() : 0.0f));
        return result::kChanged;
    }
    // Both steps work on the local v, so an undefined one leaves the result untouched. Flavor 102
    // (6 * 16 + 6) divides twice: 12 with factor 3 gives 4, then a modifier of 0 stops here.
    if (!applyStep(f / 16, factor, factor ? factor->value() : 0.0f, v) ||
        !applyStep(f % 16, modifier, modifier ? modifier->value() : 0.0f, v))
        return result::kIrregular;
    out->setValue(v);
    return result::kChanged;
}

void Linear::initWithCoder(TypedUnarchiver& coder) {
    Operation::initWithCoder(coder);
    if (coder.versionForClassName("Linear") == 0) setFlavor(kDefaultFlavor);
}

}  // namespace vx
