#include "DocumentSession.h"

#include <cstdio>

#include "core/SharedParameters.h"
#include "description/NodeForms.h"

namespace vxtool {

DocumentSession::DocumentSession() {
    // The engine's classes, and the value forms the tool prints values in.
    vx::description::registerDescriptionClasses();
    // The tool runs documents as the player does: no undo.
    vx::SharedParameters::setPlayerMode(true);
}

DocumentSession::~DocumentSession() = default;

vx::DocumentFiles::Opened DocumentSession::open(const std::string& path,
                                                const std::function<void(vx::VXDocument&)>& beforeLoad, bool quiet) {
    vx::DocumentFiles::Opened opened;
    vx::Ref<vx::VXDocument> doc = vx::make<vx::VXDocument>();
    if (beforeLoad) beforeLoad(*doc);
    opened.result = vx::DocumentFiles::load(*doc, path, vx::DocumentFiles::typeForPath(path));
    if (opened.result.loaded) {
        opened.document = doc;
    } else {
        doc->close();
        if (!quiet) std::fprintf(stderr, "vexilo-tool: %s: %s\n", path.c_str(), opened.result.message.c_str());
    }
    return opened;
}

bool DocumentSession::save(vx::VXDocument& doc, const std::string& path, std::string_view type) {
    std::string error;
    if (vx::DocumentFiles::save(doc, path, type, &error)) return true;
    std::fprintf(stderr, "vexilo-tool: %s\n", error.c_str());
    return false;
}

}  // namespace vxtool
