/*
 * Refines a triangle surface without touching the operand, as the work happens on a copy placed
 * under the representant. updateDefinition turns the operands into a status, and performOperation
 * refuses to run unless it is 0. Each split adds one triangle to the copy, whose re-sorted child
 * list then supplies the next one to split.
 */
#include "geometry/Subdivide.h"

#include "core/Quelcom.h"
#include "geometry/Surface.h"
#include "platform/Class.h"
#include "platform/Log.h"
#include "values/Parameter.h"

namespace vx {

VX_DEFINE_CLASS(Subdivide, Operation, 0)

Ref<Quelcom> Subdivide::initWithRepresentant(Quelcom* node) {
    Ref<Quelcom> rep = Operation::initWithRepresentant(node);
    initOperandsWithKeys({kSurface, kMaxCount, kMaxLength});
    return rep;
}

const Class& Subdivide::expectedResult() const { return Surface::staticClass(); }

void Subdivide::updateDefinition() {
    uint32_t status = 1;
    if (Quelcom* s = operandForKey(kSurface)) status = as<Surface>(s) ? 0 : 256;
    if (Quelcom* n = operandForKey(kMaxCount)) {
        if (!as<Parameter>(n)) status += 512;
    } else {
        // With both operands missing the status stays 1, as the OR adds nothing; a wrong surface
        // and no count give 257.
        status |= 1;
    }
    if (Quelcom* l = operandForKey(kMaxLength); l && !as<Parameter>(l)) status += 1024;
    setStatus(status);
    setDefined(status == 0);
}

uint32_t Subdivide::performOperation() {
    auto* result = as<Surface>(representant());
    auto* input = as<Surface>(operandForKey(kSurface));
    auto* count = as<Parameter>(operandForKey(kMaxCount));
    if (status() != 0 || !result || !input || !count) return 1;
    const float n = count->value();
    if (n > kCountLimit) return 1;
    result->reset();
    Ref<Surface> copy = input->copyWithSuperSurface(nullptr);
    result->addChild(copy.get());
    if (n <= float(input->childrenCount())) return 2;
    // A fractional count rounds up: 2.5 stops at 3 triangles.
    while (float(copy->childrenCount()) < n) {
        Surface* coarsest = copy->childAtIndex(0);
        const uint32_t before = copy->childrenCount();
        // A copy without triangles has nothing to split.
        if (!coarsest) break;
        coarsest->refine1to2();
        // A full child list refuses the new triangle; without this check the loop would never end.
        if (copy->childrenCount() == before) {
            log("Subdivide: the coarsest triangle could not be split; the surface stays at " +
                std::to_string(before) + " triangles");
            break;
        }
    }
    return 2;
}

}  // namespace vx
