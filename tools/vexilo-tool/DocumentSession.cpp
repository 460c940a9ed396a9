#include "DocumentSession.h"

#include <cstdio>

#include "core/Quelcom.h"
#include "core/SharedParameters.h"
#include "files/DocumentLock.h"
#include "platform/Dictionary.h"
#include "platform/Number.h"
#include "system/SystemRegistration.h"

namespace vxtool {

DocumentSession::DocumentSession() {
    vx::registerSystemClasses();
    // The tool runs documents as the player does: no undo.
    vx::SharedParameters::setPlayerMode(true);
}

DocumentSession::~DocumentSession() = default;

vx::DocumentFiles::Opened DocumentSession::open(const std::string& path) {
    vx::DocumentFiles::Opened opened = vx::DocumentFiles::open(path);
    if (!opened.document) std::fprintf(stderr, "vexilo-tool: %s: %s\n", path.c_str(), opened.result.message.c_str());
    return opened;
}

bool DocumentSession::save(vx::VXDocument& doc, const std::string& path, std::string_view type) {
    std::string error;
    if (vx::DocumentFiles::save(doc, path, type, &error)) return true;
    std::fprintf(stderr, "vexilo-tool: %s\n", error.c_str());
    return false;
}

// As the player starts a document: the time-out is out of reach, the clock starts and the nodes
// named "specialStart" are updated.
void startDocument(vx::VXDocument& doc) {
    {
        vx::DocumentLock hold(doc);
        doc.docSettings()->setObject(vx::Number::withDouble(999999.0), "Update Time Out");
        doc.startTime();
    }
    std::vector<vx::Quelcom*> starts;
    for (vx::Quelcom* n : doc.userQuelcoms())
        if (n->nameText() == "specialStart") starts.push_back(n);
    if (!starts.empty()) doc.needsUpdateDueToChangedItems(starts, false);
}

}  // namespace vxtool
