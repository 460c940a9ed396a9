// Evaluation of one node in an update pass: the state machine of autoUpdate:checkUpdateRequired:
// and the single run of its operation.
#include "core/EvaluationInline.h"
#include "platform/Log.h"
#include "platform/String.h"

namespace vx {

void Quelcom::setHasChanged(uint32_t id) noexcept {
    updateId_ = id;
    flags_.updated = true;
    flags_.changed = true;
}

void Quelcom::setHasNotChanged(uint32_t id) noexcept {
    updateId_ = id;
    flags_.updated = true;
    flags_.changed = false;
}

void Quelcom::setRegular(bool flag) noexcept {
    flags_.regular = flag;
    flags_.notUpdatable = false;
}

uint32_t Quelcom::resolveOperation() {
    if (!operation_) return 0;
    return runOperation(operation_.get());
}

uint32_t Quelcom::autoUpdate(uint32_t id, bool check) { return evaluateCommonCase(id, check); }

uint32_t Quelcom::autoUpdateInDetail(uint32_t id, bool check) {
    if (flags_.traced)
        vx::log(">> Updating " + nameText() + " : " + description() + " " +
            (operation_ ? operation_->description() : std::string("(null)")));

    // Reached again while it is being computed. The outer evaluation keeps its own flag, so that
    // a second re-entry is detected too; it clears the flag when it ends.
    if (flags_.beingUpdated) {
        flags_.notUpdatable = true;
        return 0;
    }

    updateId_ = id;
    if (isUpToDate(id)) {
        flags_.forceUpdate = false;
        return isNotUsable() ? 1 : 0;
    }

    // The pass keeps the node alive (a node leaving during it joins the pass pool).
    flags_.beingUpdated = true;
    flags_.notUpdatable = false;
    if (operation_ && operation_->anyOperand([](const Quelcom* q) { return q->isNotUsable(); }))
        flags_.notUpdatable = true;

    uint32_t r = 0;
    if (flags_.notUpdatable) {
        if (!flags_.alwaysUpdate && !flags_.forceUpdate) {
            flags_.beingUpdated = false;
            flags_.updated = true;
            return 0;
        }
        flags_.forceUpdate = false;
        r = resolveOperation();
        flags_.notUpdatable = false;
        flags_.regular = (r & result::kIrregular) == 0;
        flags_.changed = flags_.changed || (r & result::kChanged) != 0;
        flags_.beingUpdated = false;
        flags_.updated = (r & result::kNotUpToDate) == 0;
        return r > result::kSpecialAbove ? r : uint32_t(flags_.regular);
    }

    const bool traceReasons = operation_ && (operation_->debugState() & 2) != 0;
    bool compute = true;
    if (!flags_.forceUpdate && flags_.initFlag && check) {
        compute = false;
        if (operation_)
            for (Quelcom* q : operation_->operands())
                if (q->hasChanged(id)) {
                    compute = true;
                    if (!traceReasons) break;
                    vx::log("Will update " + description() + " due to changed operand " + q->description());
                }
        if (!compute) {
            flags_.updated = true;
            r = 0;
        }
    } else if (traceReasons) {
        logf("Will update %s due to flag forceUpdate %d initFlag %d checkReq %d", description().c_str(),
             int(flags_.forceUpdate), int(flags_.initFlag), int(check));
    }
    if (compute) {
        r = resolveOperation();
        flags_.forceUpdate = false;
        flags_.regular = (r & result::kIrregular) == 0;
        flags_.changed = flags_.changed || (r & result::kChanged) != 0;
        flags_.updated = (r & result::kNotUpToDate) == 0;
    }
    if (flags_.changed) dateOfBirth_ += 1000.0;
    flags_.beingUpdated = false;
    return r > result::kSpecialAbove ? r : uint32_t(flags_.regular);
}

}  // namespace vx
