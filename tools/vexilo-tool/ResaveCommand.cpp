// resave IN OUT [--compact] [--drop-unknown]: loads a document and writes it again
// ("CompactFormat" with --compact). A document read with placeholders for classes this system
// lacks would lose those nodes' data when written: it is refused, naming the classes, unless
// --drop-unknown says to save without them.
#include <cstdio>

#include "Commands.h"
#include "DocumentSession.h"
#include "files/DocumentFormats.h"
#include "platform/ShortText.h"

namespace vxtool {

int resaveCommand(const std::vector<std::string>& args) {
    std::vector<std::string> paths;
    bool compact = false;
    bool dropUnknown = false;
    for (const std::string& a : args) {
        if (a == "--compact")
            compact = true;
        else if (a == "--drop-unknown")
            dropUnknown = true;
        else
            paths.push_back(a);
    }
    if (paths.size() != 2) {
        std::fputs("usage: vexilo-tool resave IN OUT [--compact] [--drop-unknown]\n", stderr);
        return 2;
    }
    DocumentSession session;
    vx::DocumentFiles::Opened opened = session.open(paths[0]);
    if (!opened.document) return 1;
    if (!opened.result.replacements.empty() && !dropUnknown) {
        std::string classes;
        for (const auto& [archived, replacement] : opened.result.replacements)
            classes += (classes.empty() ? "" : ", ") + vx::shortened(archived);
        std::fprintf(stderr,
                     "vexilo-tool: %s: not saved: the classes %s are not in this system, and the data of their "
                     "nodes would be lost (--drop-unknown saves without it)\n",
                     paths[0].c_str(), classes.c_str());
        opened.document->close();
        return 1;
    }
    const bool saved = session.save(*opened.document, paths[1],
                                    compact ? vx::DocumentFormats::kCompactFormat : vx::DocumentFormats::kPimFormat);
    opened.document->close();
    return saved ? 0 : 1;
}

}  // namespace vxtool
