// build DESC -o DOC [--compact]: writes the document a readable description gives, in "PimFormat"
// (or "CompactFormat"). Nothing is written when the description has faults; each is printed with
// its place in the description.
#include <cstdio>

#include "Commands.h"
#include "core/SharedParameters.h"
#include "description/DescriptionFiles.h"
#include "files/DocumentFormats.h"
#include "platform/ManualMainLoop.h"
#include "system/SystemRegistration.h"

namespace vxtool {

int buildCommand(const std::vector<std::string>& args) {
    // Every class of the player, the renderer's and the system's too.
    vx::registerSystemClasses();
    std::string description, output;
    bool compact = false;
    bool usage = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if ((a == "-o" || a == "--output") && i + 1 < args.size() && output.empty()) {
            output = args[++i];
        } else if (a == "--compact") {
            compact = true;
        } else if (description.empty() && !a.starts_with("-")) {
            description = a;
        } else {
            usage = true;
        }
    }
    if (usage || description.empty() || output.empty()) {
        std::fputs("usage: vexilo-tool build DESCRIPTION -o DOCUMENT [--compact]\n", stderr);
        return 2;
    }
    vx::ManualMainLoop loop;
    vx::SharedParameters::setPlayerMode(true);
    const auto type = compact ? vx::DocumentFormats::kCompactFormat : vx::DocumentFormats::kPimFormat;
    const vx::description::FileBuild built = vx::description::buildDocumentFile(description, output, type);
    for (const vx::description::DescriptionError& e : built.errors) {
        if (e.path.empty())
            std::fprintf(stderr, "vexilo-tool: %s: %s\n", description.c_str(), e.message.c_str());
        else
            std::fprintf(stderr, "vexilo-tool: %s: %s\n", description.c_str(), e.text().c_str());
    }
    return built.ok() ? 0 : 1;
}

}  // namespace vxtool
