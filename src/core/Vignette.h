#pragma once
// The representative of a node in a diagram. The player reads and keeps vignettes but never draws
// them; a vignette answers the operation protocol itself with neutral answers (its operands are
// its representant alone, its computation answers 0). In C++ that protocol is carried by a small
// private operation that the vignette owns as its operation.
#include "core/Operation.h"
#include "core/Quelcom.h"

namespace vx {

class Vignette : public Quelcom {
    VX_OBJECT(Vignette)
public:
    Vignette();

    Quelcom* representant() const noexcept { return representant_.get(); }
    void setRepresentant(Quelcom* node);
    bool isVignette() const noexcept override { return true; }

    // The node frame, then representant, a point (discarded), a "c" flag and, when set, one more
    // object (discarded). The writer writes what the reader takes (position 0,0, flag 0); the
    // formats written for players leave vignettes out.
    void encodeWithCoder(TypedArchiver& coder) const override;
    void initWithCoder(TypedUnarchiver& coder) override;

protected:
    const Object* archivedOperation() const override { return nullptr; }

private:
    // Held: a document deletes its nodes in any order, so the vignette must not outlive the node
    // it stands for as a dangling link.
    Ref<Quelcom> representant_;
};

// The operation protocol of a vignette.
class VignetteProtocol : public Operation {
    VX_OBJECT(VignetteProtocol)
public:
    VignetteProtocol() { setOwnOperands(); }
    const std::vector<Quelcom*>& operands() override;
    const std::vector<Quelcom*>& externalOperands() override { return operands(); }
    bool indirection() const override { return false; }
    uint32_t detachOperandIdenticalTo(Quelcom* node) override { return 0; }
    void updateDefinition() override {}
    uint32_t performOperation() override { return 0; }
    const Class* vignetteClass() const override { return nullptr; }
    const Class& expectedResult() const override;
    // Never written: vignettes are left out of the formats this system writes.
    void encodeWithCoder(TypedArchiver& coder) const override {}

private:
    std::vector<Quelcom*> list_;
};

class UnknownVignette : public Vignette {
    VX_OBJECT(UnknownVignette)
public:
    void initWithCoder(TypedUnarchiver& coder) override;
};

}  // namespace vx
