// describe DOC: prints the readable description of a document file, whatever wrote it. What the
// description cannot hold, and the classes read as placeholders, are noted on stderr.
#include <cstdio>

#include "Commands.h"
#include "DocumentSession.h"
#include "core/SharedParameters.h"
#include "description/DescriptionFiles.h"
#include "platform/ManualMainLoop.h"
#include "system/SystemRegistration.h"

namespace vxtool {

int describeCommand(const std::vector<std::string>& args) {
    // Every class of the player, the renderer's and the system's too.
    vx::registerSystemClasses();
    if (args.size() != 1 || args[0].starts_with("-")) {
        std::fputs("usage: vexilo-tool describe DOCUMENT\n", stderr);
        return 2;
    }
    vx::ManualMainLoop loop;
    vx::SharedParameters::setPlayerMode(true);
    LoadLog log;
    const vx::description::FileDescription d = vx::description::describeDocumentFile(args[0]);
    log.replay(d.ok ? nullptr : &d.error);
    if (!d.ok) {
        printLoadFailure(args[0], d.error);
        return 1;
    }
    for (const std::string& note : d.notes) std::fprintf(stderr, "vexilo-tool: note: %s\n", note.c_str());
    const std::string text = vx::description::printDescription(d.description);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace vxtool
