#include "DocumentSession.h"

#include <cstdio>

#include "core/SharedParameters.h"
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

}  // namespace vxtool
