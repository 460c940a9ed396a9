/*
 * Refreshes an aggregate container from the bubble linked as its operand. Each run recomputes the
 * container's title, then chooses whether it draws the bubble's results or has no explicit content
 * list. Without a bubble or a container, it returns before changing anything.
 */
#include "bubbles/BulleContainer.h"

#include "bubbles/BubbleOp.h"
#include "bubbles/Bulle.h"
#include "collections/ExplicitContainer.h"
#include "platform/Class.h"

namespace vx {

VX_DEFINE_CLASS(BulleContainer, Operation, 0)

Ref<Quelcom> BulleContainer::initWithRepresentant(Quelcom* node) {
    Ref<Quelcom> rep = Operation::initWithRepresentant(node);
    initOperandsWithKeys({kLink});
    return rep;
}

const Class& BulleContainer::expectedResult() const { return ExplicitContainer::staticClass(); }

const Class* BulleContainer::vignetteClass() const { return Class::named("Vignette"); }

uint32_t BulleContainer::performOperation() {
    Quelcom* linked = operandForKey(kLink);
    if (!linked) linked = directOperandForKey(kLink);
    auto* b = as<Bulle>(linked);
    auto* container = as<Container>(representant());
    // A dissolved bubble leaves its container with nothing to show.
    if (!b || !container) return result::kIrregular;
    const std::string name = b->name() ? b->nameText() : std::string("?");
    // The extra one is the bubble itself, held beside its elements: with 3 elements, a count of 4
    // is whole and 3 is only a part.
    const bool whole = container->count() == b->elementCount() + 1;
    container->setName("Aggregate \"" + name + (whole ? "\" and contents" : "\" and part of its content"));
    const BubbleOp* op = b->bubbleOp();
    // Both branches set the content, so a result list left by a locked run is withdrawn once the
    // bubble is unlocked.
    if (op && op->isLocked())
        container->setDrawableContent(b->tangibleResults());
    else
        container->setDrawableContent(std::nullopt);
    return result::kChanged;
}

}  // namespace vx
