// resave IN OUT [--compact]: loads a document and writes it again ("CompactFormat" with --compact).
#include <cstdio>

#include "Commands.h"
#include "DocumentSession.h"
#include "files/DocumentFormats.h"

namespace vxtool {

int resaveCommand(const std::vector<std::string>& args) {
    std::vector<std::string> paths;
    bool compact = false;
    // Anything but the flag counts as a path, so a misspelt option beside two paths makes three
    // and brings up the usage text.
    for (const std::string& a : args) {
        if (a == "--compact")
            compact = true;
        else
            paths.push_back(a);
    }
    if (paths.size() != 2) {
        std::fputs("usage: vexilo-tool resave IN OUT [--compact]\n", stderr);
        return 2;
    }
    DocumentSession session;
    vx::DocumentFiles::Opened opened = session.open(paths[0]);
    if (!opened.document) return 1;
    // The flag alone picks the format; unlike in the new command, the extension of OUT has no say.
    const bool saved = session.save(*opened.document, paths[1],
                                    compact ? vx::DocumentFormats::kCompactFormat : vx::DocumentFormats::kPimFormat);
    // Closed whether or not the save worked; the result was kept for the exit status.
    opened.document->close();
    return saved ? 0 : 1;
}

}  // namespace vxtool
