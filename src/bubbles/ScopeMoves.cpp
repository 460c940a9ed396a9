/*
 * Puts a node under another drawing container, either taking it away from its father or just
 * listing it a second time.
 */
#include "bubbles/ScopeMoves.h"

#include "collections/Container.h"
#include "core/DocumentHooks.h"

namespace vx {

void moveQuelcom(DocumentHooks* doc, Quelcom* node, Quelcom* container) {
    if (!node || container == node->father()) return;
    if (doc) {
        doc->moveQuelcom(node, container);
        return;
    }
    // The father's list may hold the last reference, so the node is kept alive until the new
    // container has added it.
    Ref<Quelcom> keep(node);
    if (Quelcom* father = node->father()) father->removeObject(node);
    node->setFather(container);
    if (auto* c = as<Container>(container)) c->addObject(node);
}

void moveQuelcomLazily(DocumentHooks* doc, Quelcom* node, Quelcom* container, Quelcom* from) {
    if (!node || container == node->father()) return;
    if (node->father() == from) {
        moveQuelcom(doc, node, container);
        return;
    }
    // Listed twice, a node would be drawn and picked twice.
    if (auto* c = as<Container>(container); c && !c->containsObjectIdenticalTo(node)) c->addObject(node);
}

}  // namespace vx
