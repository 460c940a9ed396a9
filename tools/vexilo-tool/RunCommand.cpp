// run DOC [--seconds S] [--print NAME]... [--status] [--every-pass] [--trace] [--json] and
// profile DOC [--seconds S] [--json]: load a document, start it as the player does (no update
// time-out, the clock started, the "specialStart" nodes updated), let it run for S seconds of
// document time, then print the named nodes (and, as asked, their state, their values after each
// pass, each pass's evaluations, or where the passes spent their time).
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>

#include "Commands.h"
#include "DocumentSession.h"
#include "PassRecorder.h"
#include "ToolLog.h"
#include "core/Quelcom.h"
#include "core/UpdateEngine.h"
#include "files/DocumentLock.h"
#include "platform/Dictionary.h"
#include "platform/Number.h"

namespace vxtool {
namespace {

using vx::description::Json;

bool parseSeconds(const std::string& text, double& out) {
    const char* end = text.data() + text.size();
    const auto [p, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && p == end && std::isfinite(out) && out >= 0;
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

void printJson(const Json& j) {
    const std::string text = j.dump(2);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
}

Json linesJson(const std::vector<std::string>& lines) {
    Json out = Json::array();
    for (const std::string& l : lines) out.push_back(l);
    return out;
}

int watchDocument(const std::vector<std::string>& args, bool profile) {
    const char* usage = profile ? "usage: vexilo-tool profile DOC [--seconds S] [--json]\n"
                                : "usage: vexilo-tool run DOC [--seconds S] [--print NAME]... [--status] [--every-pass] "
                                  "[--trace] [--json]\n";
    std::string path;
    double seconds = 0;
    WatchOptions options;
    options.profile = profile;
    bool usageFault = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--seconds" && i + 1 < args.size()) {
            if (!parseSeconds(args[++i], seconds)) {
                std::fprintf(stderr, "vexilo-tool: --seconds needs a number of seconds, not '%s'\n", args[i].c_str());
                return 2;
            }
        } else if (a == "--json") {
            options.json = true;
        } else if (!profile && a == "--print" && i + 1 < args.size()) {
            options.names.push_back(args[++i]);
        } else if (!profile && a == "--status") {
            options.status = true;
        } else if (!profile && a == "--every-pass") {
            options.everyPass = true;
        } else if (!profile && a == "--trace") {
            options.trace = true;
        } else if (path.empty() && !a.starts_with("--")) {
            path = a;
        } else {
            usageFault = true;
        }
    }
    if (path.empty() || usageFault) {
        std::fputs(usage, stderr);
        return 2;
    }

    // With --json every line logged goes into the output, none to stderr.
    std::optional<ToolLog::Capture> capture;
    if (options.json) capture.emplace();
    const auto failed = [&](const std::string& message) {
        if (!options.json) return 1;
        Json out = Json::object();
        out["document"] = path;
        out["error"] = message;
        out["log"] = linesJson(capture->lines());
        printJson(out);
        return 1;
    };

    DocumentSession session;
    const bool watching = profile || options.everyPass || options.trace;
    PassRecorder recorder(options);
    vx::DocumentFiles::Opened opened = session.open(
        path, [&](vx::VXDocument& doc) { if (watching) recorder.watch(doc); }, options.json);
    if (!opened.document) return failed(path + ": " + opened.result.message);
    vx::VXDocument& doc = *opened.document;
    startDocument(doc);
    const double start = doc.sequenceTime();
    session.mainLoop().runUntil([&] { return doc.sequenceTime() - start >= seconds; },
                                vx::durationFromSeconds(seconds + 10.0));

    int status = 0;
    Json out = Json::object();
    recorder.stop();
    {
        // The values of a finished pass, not of one half done.
        vx::DocumentLock hold(doc);
        recorder.index().build(doc);
        const double time = doc.sequenceTime() - start;
        if (options.json) {
            bool found = true;
            out["document"] = path;
            out["seconds"] = seconds;
            out["time"] = time;
            out["passCount"] = doc.engine().completedPasses();
            if (!profile) out["nodes"] = recorder.nodesJson(found);
            if (options.everyPass || options.trace) out["passes"] = recorder.passesJson();
            if (profile) out["profile"] = recorder.profileJson();
            if (!found) status = 1;
        } else if (profile) {
            std::printf("profile of %s over %g s of document time: ", path.c_str(), time);
            recorder.printProfile(stdout);
        } else {
            if (options.everyPass && !options.names.empty()) std::printf("end, time %g:\n", time);
            if (!recorder.printNodes(stdout, options.everyPass ? "  " : "")) status = 1;
        }
    }
    doc.close();
    if (options.json) {
        out["log"] = linesJson(capture->lines());
        printJson(out);
    }
    return status;
}

}  // namespace

int runCommand(const std::vector<std::string>& args) { return watchDocument(args, false); }
int profileCommand(const std::vector<std::string>& args) { return watchDocument(args, true); }

}  // namespace vxtool
