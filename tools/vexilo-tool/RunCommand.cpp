// run DOC [--seconds S] [--every S] [--print NAME]...: loads a document (or builds the one a
// description ".json" gives, which may hold what document files do not keep, such as the
// dictionaries of Data constants), starts it as the player does (no update time-out, the clock
// started, the "specialStart" nodes updated), lets it run for S seconds of document time, then
// prints "NAME = value" for each named node; with --every, also every S seconds on the way.
#include <charconv>
#include <cmath>
#include <cstdio>

#include "Commands.h"
#include "DocumentSession.h"
#include "ValueText.h"
#include "core/Quelcom.h"
#include "description/DescriptionJson.h"
#include "description/DocumentBuilder.h"
#include "description/NodeForms.h"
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

// Builds the described document and runs its first pass, as a load does.
vx::Ref<vx::VXDocument> buildDescribed(const std::string& path) {
    std::vector<uint8_t> raw;
    std::string error;
    if (!vx::DocumentFiles::readFile(path, raw, error)) {
        std::fprintf(stderr, "vexilo-tool: %s\n", error.c_str());
        return nullptr;
    }
    vx::description::Json description;
    if (!vx::description::parseDescription(std::string(raw.begin(), raw.end()), description, error)) {
        std::fprintf(stderr, "vexilo-tool: %s: %s\n", path.c_str(), error.c_str());
        return nullptr;
    }
    vx::description::registerDescriptionClasses();
    vx::Ref<vx::VXDocument> doc = vx::make<vx::VXDocument>();
    const vx::description::BuildResult built = vx::description::buildDocument(description, *doc);
    if (!built.ok()) {
        for (const auto& e : built.errors)
            std::fprintf(stderr, "vexilo-tool: %s: %s\n", path.c_str(), e.text().c_str());
        doc->close();
        return nullptr;
    }
    doc->needsUpdateDueToChangedItems(doc->allQuelcoms(), true);
    { vx::DocumentLock firstPass(*doc); }
    return doc;
}

// "NAME = value" for each name; false when one names no node.
bool printValues(vx::VXDocument& doc, const std::vector<std::string>& names) {
    bool ok = true;
    // The values of a finished pass, not of one half done.
    vx::DocumentLock hold(doc);
    for (const std::string& name : names) {
        vx::Quelcom* n = nodeNamed(doc, name);
        if (!n) {
            std::fprintf(stderr, "vexilo-tool: no node named '%s'\n", name.c_str());
            ok = false;
            continue;
        }
        vx::Quelcom* value = n->resolveIndirection();
        std::printf("%s = %s\n", name.c_str(), valueText(value ? *value : *n).c_str());
    }
    std::fflush(stdout);
    return ok;
}

}  // namespace

int runCommand(const std::vector<std::string>& args) {
    std::string path;
    double seconds = 0;
    double every = 0;
    std::vector<std::string> names;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--seconds" && i + 1 < args.size()) {
            if (!parseSeconds(args[++i], seconds)) {
                std::fprintf(stderr, "vexilo-tool: --seconds needs a number of seconds, not '%s'\n", args[i].c_str());
                return 2;
            }
        } else if (a == "--every" && i + 1 < args.size()) {
            if (!parseSeconds(args[++i], every) || every <= 0) {
                std::fprintf(stderr, "vexilo-tool: --every needs a positive number of seconds, not '%s'\n", args[i].c_str());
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
        std::fputs("usage: vexilo-tool run DOC [--seconds S] [--every S] [--print NAME]...\n", stderr);
        return 2;
    }

    DocumentSession session;
    vx::Ref<vx::VXDocument> held;
    if (path.ends_with(".json")) {
        held = buildDescribed(path);
    } else {
        held = session.open(path).document;
    }
    if (!held) return 1;
    vx::VXDocument& doc = *held;
    startDocument(doc);
    const double start = doc.sequenceTime();
    int status = 0;
    for (double shown = every; every > 0 && shown < seconds; shown += every) {
        session.mainLoop().runUntil([&] { return doc.sequenceTime() - start >= shown; },
                                    vx::durationFromSeconds(every + 10.0));
        if (!printValues(doc, names)) status = 1;
    }
    session.mainLoop().runUntil([&] { return doc.sequenceTime() - start >= seconds; },
                                vx::durationFromSeconds(seconds + 10.0));
    if (!printValues(doc, names)) status = 1;
    doc.close();
    return status;
}

}  // namespace vxtool
