// check DOC: loads a document (its first pass and consistency check included), then prints what
// the load replaced, the document's log and the consistency report. Exit status 0 when it loaded.
#include <cstdio>

#include "Commands.h"
#include "DocumentSession.h"
#include "core/Quelcom.h"
#include "platform/ShortText.h"
#include "platform/String.h"

namespace vxtool {

int checkCommand(const std::vector<std::string>& args) {
    if (args.size() != 1) {
        std::fputs("usage: vexilo-tool check DOC\n", stderr);
        return 2;
    }
    DocumentSession session;
    vx::DocumentFiles::Opened opened = session.open(args[0]);
    if (!opened.document) return 1;
    vx::VXDocument& doc = *opened.document;
    const vx::LoadResult& r = opened.result;

    std::printf("%s: loaded as %s, %zu nodes, %zu user nodes\n", args[0].c_str(),
                std::string(vx::DocumentFiles::typeForPath(args[0])).c_str(), doc.quelcomCount(),
                doc.userQuelcomCount());
    std::printf("replaced classes: %zu\n", r.replacements.size());
    for (const auto& [archived, replacement] : r.replacements)
        std::printf("  %s -> %s\n", vx::shortened(archived).c_str(), replacement.c_str());

    vx::Ref<vx::String> log = doc.log();
    const std::string text = log ? log->utf8() : std::string();
    std::printf("document log:%s%s\n", text.empty() ? " (empty)" : "\n", text.c_str());

    std::printf("consistency: %zu finding(s), %zu faulty node(s)\n", r.consistency.findings.size(),
                r.consistency.faulty.size());
    std::fputs(r.consistency.text().c_str(), stdout);
    for (const auto& n : r.consistency.faulty) std::printf("faulty: %s\n", n->description().c_str());
    doc.close();
    return 0;
}

}  // namespace vxtool
