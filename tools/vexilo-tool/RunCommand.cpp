// run DOC [--seconds S] [--print NAME]...: loads a document, starts it as the player does (no
// update time-out, the clock started, the "specialStart" nodes updated), lets it run for S seconds
// of document time, then prints "NAME = value" for each named node.
#include <charconv>
#include <cmath>
#include <cstdio>

#include "Commands.h"
#include "DocumentSession.h"
#include "ValueText.h"
#include "core/Quelcom.h"
#include "files/DocumentLock.h"
#include "platform/Dictionary.h"
#include "platform/Number.h"

namespace vxtool {
namespace {

bool parseSeconds(const std::string& text, double& out) {
    const char* end = text.data() + text.size();
    const auto [p, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && p == end && std::isfinite(out) && out >= 0;
}

vx::Quelcom* nodeNamed(const vx::VXDocument& doc, const std::string& name) {
    for (vx::Quelcom* n : doc.userQuelcoms())
        if (n->nameText() == name) return n;
    for (vx::Quelcom* n : doc.allQuelcoms())
        if (n->nameText() == name) return n;
    return nullptr;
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

}  // namespace

int runCommand(const std::vector<std::string>& args) {
    std::string path;
    double seconds = 0;
    std::vector<std::string> names;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--seconds" && i + 1 < args.size()) {
            if (!parseSeconds(args[++i], seconds)) {
                std::fprintf(stderr, "vexilo-tool: --seconds needs a number of seconds, not '%s'\n", args[i].c_str());
                return 2;
            }
        } else if (a == "--print" && i + 1 < args.size()) {
            names.push_back(args[++i]);
        } else if (path.empty() && !a.starts_with("--")) {
            path = a;
        } else {
            path.clear();
            break;
        }
    }
    if (path.empty()) {
        std::fputs("usage: vexilo-tool run DOC [--seconds S] [--print NAME]...\n", stderr);
        return 2;
    }

    DocumentSession session;
    vx::DocumentFiles::Opened opened = session.open(path);
    if (!opened.document) return 1;
    vx::VXDocument& doc = *opened.document;
    startDocument(doc);
    const double start = doc.sequenceTime();
    session.mainLoop().runUntil([&] { return doc.sequenceTime() - start >= seconds; },
                                vx::durationFromSeconds(seconds + 10.0));

    int status = 0;
    {
        // The values of a finished pass, not of one half done.
        vx::DocumentLock hold(doc);
        for (const std::string& name : names) {
            vx::Quelcom* n = nodeNamed(doc, name);
            if (!n) {
                std::fprintf(stderr, "vexilo-tool: no node named '%s'\n", name.c_str());
                status = 1;
                continue;
            }
            vx::Quelcom* value = n->resolveIndirection();
            std::printf("%s = %s\n", name.c_str(), valueText(value ? *value : *n).c_str());
        }
    }
    doc.close();
    return status;
}

}  // namespace vxtool
