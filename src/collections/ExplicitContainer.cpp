/*
 * Adds undo and archiving to the plain container. Each edit that will take effect first registers
 * its inverse with the recorder, if there is one, and then lets the base class change the list.
 * The inverses call these same methods, so running one registers the opposite edit in turn.
 * Archiving writes the node frame and then a member list, and reading follows the same order.
 */
#include "collections/ExplicitContainer.h"

#include <algorithm>

#include "core/NodeCoderContext.h"
#include "core/UndoRecorder.h"
#include "platform/Array.h"
#include "platform/Class.h"
#include "platform/Log.h"
#include "platform/Number.h"
#include "platform/TypedArchiver.h"
#include "platform/TypedUnarchiver.h"

namespace vx {

VX_DEFINE_CLASS(ExplicitContainer, Container, 0)

ExplicitContainer::ExplicitContainer() = default;
ExplicitContainer::~ExplicitContainer() = default;

void ExplicitContainer::addObject(Quelcom* node) {
    if (!node) return;
    if (UndoRecorder* undo = undoRecorder()) {
        // Taken before the append, so it is the index the node will get: with three members it is
        // 3, and undoing removes index 3. The captured reference keeps the container alive as long
        // as the inverse is held.
        const size_t at = count();
        Ref<ExplicitContainer> self(this);
        undo->registerInverse(this, "removeObjectAtIndex:", Number::withUnsigned(static_cast<uint32_t>(at)).get(),
                              [self, at] { self->removeObjectAtIndex(at); });
    }
    Container::addObject(node);
}

void ExplicitContainer::insertObject(Quelcom* node, size_t index) {
    // An index equal to the count is valid and appends. Refused calls leave before the recorder is
    // reached, since an edit that changes nothing must not leave an inverse behind.
    if (!node || index > count()) {
        Container::insertObject(node, index);  // logs the bad index, changes nothing
        return;
    }
    if (UndoRecorder* undo = undoRecorder()) {
        Ref<ExplicitContainer> self(this);
        undo->registerInverse(this, "removeObjectAtIndex:", Number::withUnsigned(static_cast<uint32_t>(index)).get(),
                              [self, index] { self->removeObjectAtIndex(index); });
    }
    Container::insertObject(node, index);
}

void ExplicitContainer::removeObjectAtIndex(size_t index) {
    if (index < count()) {
        if (UndoRecorder* undo = undoRecorder()) {
            Ref<ExplicitContainer> self(this);
            // The inverse owns the node, which may have no other holder once it has left the list.
            Ref<Quelcom> node(objertAtIndex(index));
            undo->registerInverse(this, "insertObject:atIndex:", node.get(),
                                  [self, node, index] { self->insertObject(node.get(), index); });
        }
    }
    Container::removeObjectAtIndex(index);
}

void ExplicitContainer::deleteQuelcomNoUpdate() {
    // Held to the end, because letting the members go may drop the last outside reference to this
    // container.
    Ref<ExplicitContainer> keep(this);
    releaseDrawnMembers();
    removeAllObjects();
    Quelcom::deleteQuelcomNoUpdate();
}

void ExplicitContainer::encodeWithCoder(TypedArchiver& coder) const {
    Quelcom::encodeWithCoder(coder);
    const NodeCoderContext* context = NodeCoderContext::of(coder);
    // A new list of the members in scope, written without making it (both passes meet it).
    const auto inScope = [&](const Ref<Quelcom>& m) { return !context || context->inScope(m.get()); };
    const std::span<const Ref<Quelcom>> members = content().span();
    // Counted with the same test that filters the writing below, so the number always matches the
    // entries that follow: five members with two out of scope give 3 and three objects.
    const auto count = static_cast<int32_t>(std::count_if(members.begin(), members.end(), inScope));
    coder.encodeNewObject(MutableArray::staticClass(), [&] {
        coder.encodeInt(count);
        for (const Ref<Quelcom>& m : members)
            if (inScope(m)) coder.encodeObject(m.get());
    });
}

void ExplicitContainer::initWithCoder(TypedUnarchiver& coder) {
    Quelcom::initWithCoder(coder);
    Ref<Object> object = coder.decodeObject();
    NodeList members;
    if (const auto* list = as<Array>(object.get())) {
        for (const Ref<Object>& entry : *list) {
            if (auto* node = as<Quelcom>(entry.get())) {
                members.emplace_back(node);
            } else {
                logf("ExplicitContainer content holds a %s: left out", entry->isa().name().c_str());
            }
        }
    } else if (object) {
        logf("ExplicitContainer content is a %s, not a list: read as empty", object->isa().name().c_str());
    }
    // Runs for an absent or unusable list too, with no members. It bypasses addObject, so this
    // method registers no inverse for reading.
    adoptArchivedContent(std::move(members));
}

}  // namespace vx
