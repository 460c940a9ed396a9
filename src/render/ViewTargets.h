#pragma once
// Targets of the replacement views, kept in the application's associates table rather than in
// the views, and the action a view sends its target.
//
// The action is the target's method named "myAction:" (void(Object& target, QObject* sender),
// registered by the interface layer's control nodes); the sender is the view, or none.
#include <QObject>

#include "platform/Object.h"

namespace vx {

class Associates;
class VXDocument;

// The application's associates table (made on first use, lives as long as the process).
Associates& applicationAssociates();

void setViewTarget(QObject* view, Ref<Object> target);
Ref<Object> viewTarget(const QObject* view);

// The document of a target that is a node in a document; none otherwise.
VXDocument* documentOfTarget(const Object* target);
// Whether the target is a control node (class "NIBControl" or a subclass).
bool isControlNode(const Object* target);
// Sends "myAction:"; false when the target has no such method.
bool sendMyAction(Object& target, QObject* sender);

}  // namespace vx
