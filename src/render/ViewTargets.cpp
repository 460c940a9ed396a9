/*
 * Connects views to their target objects through one process-wide table, and finds a target's
 * document, its kind and its action by run-time type and method lookup.
 */
#include "render/ViewTargets.h"

#include <functional>

#include "render/Associates.h"
#include "core/Quelcom.h"
#include "core/VXDocument.h"
#include "platform/Class.h"
#include "platform/Log.h"

namespace vx {

using MyAction = void(Object&, QObject*);

Associates& applicationAssociates() {
    // Never destroyed: views may outlive the application object at exit.
    static auto* table = new Associates();
    return *table;
}

void setViewTarget(QObject* view, Ref<Object> target) { applicationAssociates().setTarget(view, std::move(target)); }

Ref<Object> viewTarget(const QObject* view) { return applicationAssociates().targetOf(view); }

VXDocument* documentOfTarget(const Object* target) {
    // A null target passes through the cast as null and gives no document.
    const auto* node = dynamic_cast<const Quelcom*>(target);
    return node ? dynamic_cast<VXDocument*>(node->document()) : nullptr;
}

bool isControlNode(const Object* target) {
    // Looked up by name, so the answer is false while no such class is registered.
    const Class* control = Class::named("NIBControl");
    return target && control && target->isa().isSubclassOf(*control);
}

bool sendMyAction(Object& target, QObject* sender) {
    const auto* action = target.isa().method<MyAction>("myAction:");
    if (!action) return false;
    guard("myAction:", [&] { (*action)(target, sender); });
    // True says that the method was found and called, not that it achieved anything.
    return true;
}

}  // namespace vx
