/*
 * Turns the lists a subclass gives into operand slots at initialisation, and later judges the
 * connected operands against those lists. The slots have to exist first, because the check looks
 * its operands up by the same keys.
 */
#include "core/MinuteOperation.h"

#include "core/Quelcom.h"
#include "platform/Class.h"

namespace vx {

VX_DEFINE_CLASS(MinuteOperation, Operation, 0)

Ref<Quelcom> MinuteOperation::initWithRepresentant(Quelcom* node) {
    Ref<Quelcom> rep = Operation::initWithRepresentant(node);
    initOperandsWithKeys(opKeys());
    return rep;
}

void MinuteOperation::updateDefinition() {
    const std::vector<std::string> keys = opKeys();
    const std::vector<const Class*> classes = opClasses();
    uint32_t status = 0;
    for (size_t i = 0; i < keys.size(); ++i) {
        const uint32_t b = i < 32 ? uint32_t(1) << i : 0;
        Quelcom* q = operandForKey(keys[i]);
        if (!q) {
            if (mandatory_ != 0 && b != 0) status += 1;
        } else if (i < classes.size() && classes[i] && !q->isKindOf(*classes[i])) {
            // For key 1, b is 2, so an operand of the wrong class adds 512.
            status += b << 8;
        }
    }
    setStatus(status);
    setDefined(status == 0);
}

const Class* MinuteOperation::vignetteClass() const {
    if (const Class* c = Operation::vignetteClass()) return c;
    return Class::named("MinuteVignette");
}

}  // namespace vx
