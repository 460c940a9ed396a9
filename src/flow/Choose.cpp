/*
 * Points a node at one of two candidate operands, picked by the number in a third, without copying
 * it. A non-zero status from updateDefinition keeps performOperation from choosing at all. The
 * stamp of the last chosen node is kept between passes, so an unchanged choice reports no change.
 */
#include "flow/Choose.h"

#include "core/Quelcom.h"
#include "platform/Class.h"
#include "values/Parameter.h"

namespace vx {

VX_DEFINE_CLASS(Choose, Operation, 0)

namespace {
constexpr const char* kOne = "One";
constexpr const char* kZero = "Zero";
constexpr const char* kPick = "Pick";
}  // namespace

Ref<Quelcom> Choose::initWithRepresentant(Quelcom* node) {
    Ref<Quelcom> rep = Operation::initWithRepresentant(node);
    initOperandsWithKeys({kOne, kZero, kPick});
    return rep;
}

void Choose::updateDefinition() {
    Quelcom* pick = operandForKey(kPick);
    const uint32_t status = pick && !pick->isKindOf<Parameter>() ? 1024 : 0;
    setStatus(status);
    setDefined(status == 0);
}

uint32_t Choose::performOperation() {
    if (status() != 0) return result::kIrregular;
    Quelcom* node = representant();
    if (!node) return result::kIrregular;
    bool one = false;
    if (Quelcom* pick = operandForKey(kPick)) {
        // 0.49 gives "Zero"; 0.5 and NaN give "One", because the comparison is negated.
        auto* p = as<Parameter>(static_cast<Object*>(pick));
        // A value that is not a number is not below 0.5 either.
        one = !(p && p->value() < 0.5f);
    }
    Quelcom* candidate = operandForKey(one ? kOne : kZero);
    if (candidate) {
        if (node->indirection() && candidate->dateOfBirth() == currentDoB_) return 0;
    } else if (!node->indirection()) {
        return 0;
    }
    // Without a candidate the old indirection is cleared, and this counts as one change; the next
    // pass then answers 0.
    node->setIndirection(candidate);
    currentDoB_ = candidate ? candidate->dateOfBirth() : 0.0;
    return result::kChanged;
}

}  // namespace vx
