/*
 * Makes its representant an alias of the connected node by pointing the representant's indirection
 * at it. connect sets the alias at once, and performOperation sets it again from the stored
 * operand. Redirection goes through connect, so operand and indirection move together.
 */
#include "bubbles/RoutingId.h"

#include "core/Quelcom.h"
#include "platform/Class.h"

namespace vx {

VX_DEFINE_CLASS(RoutingId, Operation, 0)

RoutingId::RoutingId() = default;
RoutingId::~RoutingId() = default;

Ref<Quelcom> RoutingId::initWithRepresentant(Quelcom* node) {
    Ref<Quelcom> rep = Operation::initWithRepresentant(node);
    initOperandsWithKeys({kInvisible});
    return rep;
}

void RoutingId::connect(Quelcom* node, std::string_view key) {
    Quelcom* self = representant();
    // Done before the base connect, so that a node without a document already has its bubble's
    // when the connection is made.
    if (self && !self->document() && self->bubble()) self->setDocument(self->bubble()->document());
    Operation::connect(node, key);
    if (self) self->setIndirection(node);
}

uint32_t RoutingId::redirectOperandIdenticalTo(Quelcom* old, Quelcom* towards) {
    // An operand that reads as none matches a null `old`, so this call can also fill an empty
    // slot.
    if (!coupleForKey(kInvisible) || directOperandForKey(kInvisible) != old) return 0;
    connect(towards, kInvisible);
    return 1;
}

uint32_t RoutingId::detachOperandIdenticalTo(Quelcom* node) {
    if (!node) return Operation::detachOperandIdenticalTo(nullptr);
    if (Quelcom* self = representant()) {
        // The users keep their connection: they read `node` directly from now on.
        for (Quelcom* user : self->builtOnMe()) {
            // Keeps the user alive while its operation is being rewired.
            Ref<Quelcom> keep(user);
            if (Operation* op = user->operation()) op->redirectOperandIdenticalTo(self, node);
        }
    }
    // Comes last: if U reads this node and this node reads A, U is moved to A before the link to A
    // is cut.
    return redirectOperandIdenticalTo(node, nullptr);
}

void RoutingId::updateDefinition() {
    const bool defined = operandForKey(kInvisible) != nullptr;
    setStatus(defined ? 0 : 1);
    setDefined(defined);
}

void RoutingId::pointAtDeclared() {
    if (Quelcom* self = representant()) self->setIndirection(directOperandForKey(kInvisible));
}

uint32_t RoutingId::performOperation() {
    pointAtDeclared();
    // Reports a change on every run, even when the alias already pointed at the right node.
    return result::kChanged;
}

const Class& RoutingId::expectedResult() const { return Quelcom::staticClass(); }

const Class* RoutingId::vignetteClass() const { return Class::named("VRouting"); }

}  // namespace vx
