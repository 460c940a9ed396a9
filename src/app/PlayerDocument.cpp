/*
 * Starts embedded documents and triggers their start-up nodes through the engine.
 */
#include "app/PlayerDocument.h"

#include "core/Quelcom.h"
#include "core/VXDocument.h"
#include "platform/Dictionary.h"
#include "platform/Number.h"
#include "platform/String.h"

namespace vx {

void PlayerDocument::startEmbedded(VXDocument& doc) {
    // Without the lock nothing is set or started, and the caller is not told.
    if (!doc.engine().acquireUpdateLock()) return;
    doc.docSettings()->setObject(Number::withInt(kEmbeddedUpdateTimeOut), "Update Time Out");
    doc.startTime();
    doc.updateLock().release();
}

std::vector<Quelcom*> PlayerDocument::specialStart(VXDocument& doc) {
    std::vector<Quelcom*> starters;
    for (Quelcom* node : doc.userQuelcoms())
        if (node && node->nameText() == "specialStart") starters.push_back(node);
    // One call carries all the starters; with none, the engine is not called.
    if (!starters.empty()) doc.needsUpdateDueToChangedItems(starters, false);
    return starters;
}

}  // namespace vx
