#pragma once
// The common case of a node's evaluation and the run of its operation, inline for the update
// loop of the engine, which evaluates one node after another.
#include <cxxabi.h>

#include <exception>

#include "core/Quelcom.h"
#include "platform/Log.h"

namespace vx {

[[gnu::always_inline]] inline uint32_t Quelcom::runOperation(Operation* op) {
    // An operation may replace itself while it runs: setOperation keeps the running one alive
    // until the run ends (cheaper than holding it on every evaluation).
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
        if (op->indirected()) op->refreshDefinition();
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
        dropRetiredOperation();
        flags_.retired = false;
        throw;
    } catch (...) {
        logUnknownFailure("update of " + description());
        flags_.initFlag = true;
        r = result::kIrregular;
    }
    // Bit 1 would suspend at this node in a debugger; the player has none.
    if (op->debugState() & 2) vx::log(description());
    if (flags_.retired) {
        dropRetiredOperation();
        flags_.retired = false;
    }
    return r;
}

[[gnu::always_inline]] inline uint32_t Quelcom::evaluateCommonCase(uint32_t id, bool check) {
    // The common case first: a node to compute, not traced, not re-entered, with usable
    // operands. The flags are read once and written back whole around the computation.
    uint32_t w = flagWord();
    Operation* op = operation_.get();
    if ((w & (Bit::traced | Bit::beingUpdated | Bit::updated)) || !op ||
        (check && (w & (Bit::initFlag | Bit::forceUpdate)) == Bit::initFlag) || (op->debugState() & 2) != 0 ||
        op->anyOperand([](const Quelcom* q) { return q->isNotUsable(); })) [[unlikely]]
        return autoUpdateInDetail(id, check);
    updateId_ = id;
    setFlagWord((w | Bit::beingUpdated) & ~Bit::notUpdatable);
    const uint32_t r = runOperation(op);
    // The computation may have changed some flags: they are read again.
    w = flagWord() & ~(Bit::forceUpdate | Bit::regular | Bit::updated | Bit::beingUpdated);
    if (!(r & result::kIrregular)) w |= Bit::regular;
    if (r & result::kChanged) w |= Bit::changed;
    if (!(r & result::kNotUpToDate)) w |= Bit::updated;
    setFlagWord(w);
    if (w & Bit::changed) dateOfBirth_ += 1000.0;
    return r > result::kSpecialAbove ? r : uint32_t(!(r & result::kIrregular));
}

}  // namespace vx
