/*
 * Turns the four rotation attributes of a directly edited container into its transform. The
 * definition check sets the status that the computation reads first, so updateDefinition has to
 * run before performOperation. The members themselves are not touched here; they only join the
 * operand list while the container awaits a forced update.
 */
#include "collections/Explicit.h"

#include "collections/ContainerTransforms.h"
#include "collections/ExplicitContainer.h"
#include "platform/Class.h"
#include "platform/Log.h"
#include "values/Data.h"
#include "values/OperandAccess.h"

namespace vx {

VX_DEFINE_CLASS(Explicit, Operation, 0)

namespace {
constexpr const char* kAttributes = "Attributes";
}  // namespace

Explicit::Explicit() { setOwnOperands(); }

Ref<Quelcom> Explicit::initWithRepresentant(Quelcom* node) {
    Ref<Quelcom> rep = Operation::initWithRepresentant(node);
    initOperandsWithKeys({kAttributes});
    return rep;
}

const Class& Explicit::expectedResult() const { return ExplicitContainer::staticClass(); }

void Explicit::updateDefinition() {
    const bool wrong = operandIsNot<Data>(*this, kAttributes);
    setStatus(wrong ? 256 : 0);
    setDefined(!wrong);
}

const std::vector<Quelcom*>& Explicit::operands() {
    const std::vector<Quelcom*>& own = Operation::operands();
    auto* container = resultAs<ExplicitContainer>(*this);
    if (!container || !container->updateContents()) return own;
    // Rebuilt on each such call and kept in a field because a reference is returned; a later call
    // rewrites the list an earlier caller still refers to. The pointers own nothing.
    withMembers_ = own;
    for (const Ref<Quelcom>& member : container->content().span()) withMembers_.push_back(member.get());
    return withMembers_;
}

uint32_t Explicit::performOperation() {
    auto* container = resultAs<ExplicitContainer>(*this);
    if (status() != 0 || !container) return result::kIrregular;
    log("Explicit performOperation was here");
    Data* attributes = operandAs<Data>(*this, kAttributes);
    if (!attributes) {
        // Without attributes an earlier transform is cleared, and the result still counts as
        // changed.
        container->setTransform(nullptr);
        return result::kChanged;
    }
    // Zeroed first, so that a component the reads leave unwritten still has a defined value.
    std::array<float, 4> rotation{};
    static constexpr const char* kKeys[4] = {"Rot0", "Rot1", "Rot2", "Rot3"};
    for (int i = 0; i < 4; ++i) Data::readFloatFromData(attributes->valueForKey(kKeys[i]), rotation[size_t(i)]);
    TransformSettings settings;
    settings.rotation = rotation;
    container->setTransform(ContainerTransforms::makeTransform(settings).get());
    return result::kChanged;
}

}  // namespace vx
