#pragma once
// Two chained arithmetic steps on a number. The flavor holds two 4-bit modes: the high one
// (flavor / 16) applies the "Linear factor", the low one (flavor % 16) the "Affine modifier".
// Every step but the modulo is one single-precision fused multiply-add v * k + c. The default 18
// (modes 1 and 2) gives reference * factor + modifier.
#include <cstdint>
#include <optional>

#include "core/Operation.h"

namespace vx {

class Couple;
class Parameter;

class Linear : public Operation {
    VX_OBJECT(Linear)
public:
    static constexpr uint32_t kDefaultFlavor = 18;

    enum Mode : uint32_t {
        kDouble = 0,
        kMultiply = 1,
        kAdd = 2,
        kAddOne = 3,
        kSubtract = 4,
        kSubtractOne = 5,
        kDivide = 6,
        kHalve = 7,
        kModulo = 8,
    };

    Linear();
    Ref<Quelcom> initWithRepresentant(Quelcom* node) override;
    // status 256 / 512 / 1024: an operand that is not a parameter; 2048 / 4096: an operand
    // connected to a step whose mode takes none.
    void updateDefinition() override;
    // 2 with the result set; 1 when not computable (status, division or modulo by 0).
    uint32_t performOperation() override;
    const Class& expectedResult() const override;

    // One step on v with its operand's value x (none when absent). Answers false, v unchanged,
    // when the step is undefined.
    static bool step(uint32_t mode, std::optional<float> x, float& v);
    // Modes that take no operand.
    static bool takesNoOperand(uint32_t mode) noexcept;

    // Only the operation frame; an archive of version 0 gives the default flavor.
    void initWithCoder(TypedUnarchiver& coder) override;

private:
    // The three operands, found by key once per operand table and read through their couples:
    // a pass checks the resolved node against the one last typed and casts only when it moved.
    // The typed operand itself is in_[i]; whether the couple had a node at all is enough beside it.
    struct OperandSlot {
        Couple* couple = nullptr;
        uint32_t changes = 0;  // the couple's point changes when it was typed
        bool typed = false;
        bool hasPoint = false;
    };
    void refreshOperands() {
        if (seenEpoch_ != linkEpoch::current()) findOperands();
    }
    void findOperands();
    [[gnu::always_inline]] inline void refresh(int i);

    // What a computation reads, first: the typed operands and result, and the link count they
    // were found at (nothing can have moved while it stays the same).
    uint64_t seenEpoch_ = 0;
    Parameter* resultParameter_ = nullptr;
    const Parameter* in_[3] = {};
    OperandSlot operands_[3];
    uint64_t operandsGeneration_ = 0;  // the table generation the couples were found in
};

}  // namespace vx
