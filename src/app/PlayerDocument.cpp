/*
 * Performs three start-up actions on a document handed in by the caller, keeping nothing between
 * calls. Two work on its nodes, the third on its settings and clock.
 */
#include "app/PlayerDocument.h"

#include "core/Quelcom.h"
#include "core/VXDocument.h"
#include "files/DocumentLock.h"
#include "render/VXScene.h"
#include "platform/Dictionary.h"
#include "platform/Number.h"
#include "platform/String.h"

namespace vx {

void PlayerDocument::startEmbedded(VXDocument& doc) {
    // If the lock is not obtained, neither the setting nor the clock is touched.
    if (!doc.engine().acquireUpdateLock()) return;
    doc.docSettings()->setObject(Number::withInt(kEmbeddedUpdateTimeOut), "Update Time Out");
    doc.startTime();
    doc.updateLock().release();
}

void PlayerDocument::showScenes(VXDocument& doc) {
    std::vector<Ref<VXScene>> scenes;
    {
        DocumentLock hold(doc);
        for (Quelcom* node : doc.allQuelcoms())
            if (auto* scene = as<VXScene>(node); scene && scene->operation()) scenes.emplace_back(scene);
    }
    // Toggled outside the block above, so DocumentLock is no longer held; the Refs keep the
    // gathered scenes alive.
    for (const Ref<VXScene>& scene : scenes)
        if (!scene->isVisible()) scene->toggleScene();
}

std::vector<Quelcom*> PlayerDocument::specialStart(VXDocument& doc) {
    std::vector<Quelcom*> starters;
    for (Quelcom* node : doc.userQuelcoms())
        if (node && node->nameText() == "specialStart") starters.push_back(node);
    if (!starters.empty()) doc.needsUpdateDueToChangedItems(starters, false);
    return starters;
}

}  // namespace vx
