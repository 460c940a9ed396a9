// Evaluation of one node in an update pass: the state machine of autoUpdate:checkUpdateRequired:
// and the single run of its operation.
#include <cxxabi.h>

#include <exception>

#include "core/Quelcom.h"
#include "platform/Log.h"
#include "platform/String.h"

namespace vx {

void Quelcom::markAsUpdate(uint32_t id) noexcept {
    updateId_ = id;
    flags_.changed = false;
    flags_.updated = false;
}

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

bool Quelcom::isNotUsable() const noexcept {
    return operation_ && (flags_.notUpdatable || !flags_.regular || !flags_.initFlag);
}

void Quelcom::setRegular(bool flag) noexcept {
    flags_.regular = flag;
    flags_.notUpdatable = false;
}

uint32_t Quelcom::autoUpdate(uint32_t id, bool check) {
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
    circularCount_ = 0;
    if (isUpToDate(id)) {
        flags_.forceUpdate = false;
        return isNotUsable() ? 1 : 0;
    }

    // The pass keeps the node alive (a node leaving during it joins the pass pool).
    flags_.beingUpdated = true;
    flags_.notUpdatable = false;
    if (operation_)
        for (Quelcom* q : operation_->operands())
            if (q->isNotUsable()) {
                flags_.notUpdatable = true;
                break;
            }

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

uint32_t Quelcom::resolveOperation() {
    if (!operation_) return 0;
    // An operation may replace itself while it runs: setOperation keeps the running one alive
    // until the run ends (cheaper than holding it on every evaluation).
    Operation* op = operation_.get();
    uint32_t r = result::kIrregular;
    try {
        if (flags_.initFlag) {
            ++updateCount_;
        } else {
            updateCount_ = 0;
            op->detectIndirections();
            op->updateDefinition();
            flags_.initFlag = true;
        }
        if (op->indirected()) {
            op->resolveIndirections();
            op->updateDefinition();
        }
        r = op->performOperation();
    } catch (const AssertionFailure& failure) {
        // A failing computation makes the node irregular; the pass goes on.
        logFailure(description(), failure);
        flags_.initFlag = true;
        r = result::kIrregular;
    } catch (const std::exception& failure) {
        logFailure(description(), failure);
        flags_.initFlag = true;
        r = result::kIrregular;
    } catch (abi::__forced_unwind&) {
        // A cancelled thread unwinds on; the node must not stay marked as being computed.
        flags_.beingUpdated = false;
        retiredOperation_ = nullptr;
        throw;
    } catch (...) {
        logUnknownFailure("update of " + description());
        flags_.initFlag = true;
        r = result::kIrregular;
    }
    // Bit 1 would suspend at this node in a debugger; the player has none.
    if (op->debugState() & 2) vx::log(description());
    if (retiredOperation_) retiredOperation_ = nullptr;
    return r;
}

}  // namespace vx
