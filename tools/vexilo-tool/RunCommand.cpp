// run DOC [--seconds S] [--every S] [--print NAME]... [--status] [--every-pass] [--trace] [--json]
// and profile DOC [--seconds S] [--json]: load a document (or build the one a description ".json"
// gives, which may hold what document files do not keep, such as the dictionaries of Data
// constants), start it as the player does (no update time-out, the clock started, the
// "specialStart" nodes updated), let it run for S seconds of document time, then print the named
// nodes (and, as asked, their state, their values every S seconds or after each pass, each pass's
// evaluations, or where the passes spent their time).
#include <charconv>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

#include <QGuiApplication>

#include "Commands.h"
#include "DocumentSession.h"
#include "DocumentTimeline.h"
#include "HeadlessGui.h"
#include "PassRecorder.h"
#include "ToolLog.h"
#include "core/Quelcom.h"
#include "core/UpdateEngine.h"
#include "description/DescriptionJson.h"
#include "description/DocumentBuilder.h"
#include "description/NodeForms.h"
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

// Builds the described document and runs its first pass, as a load does; `beforeFirstPass` sees
// the document before it.
vx::Ref<vx::VXDocument> buildDescribed(const std::string& path, const std::function<void(vx::VXDocument&)>& beforeFirstPass) {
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
    if (beforeFirstPass) beforeFirstPass(*doc);
    doc->needsUpdateDueToChangedItems(doc->allQuelcoms(), true);
    { vx::DocumentLock firstPass(*doc); }
    return doc;
}

void printJson(const Json& j) {
    const std::string text = j.dump(2);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
}

int watchDocument(const std::vector<std::string>& args, bool profile) {
    const char* usage = profile ? "usage: vexilo-tool profile DOC [--seconds S] [--json]\n"
                                : "usage: vexilo-tool run DOC [--seconds S] [--every S] [--print NAME]... [--status] "
                                  "[--every-pass] [--trace] [--json]\n";
    std::string path;
    double seconds = 0;
    double every = 0;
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
        } else if (!profile && a == "--every" && i + 1 < args.size()) {
            if (!parseSeconds(args[++i], every) || every <= 0) {
                std::fprintf(stderr, "vexilo-tool: --every needs a positive number of seconds, not '%s'\n", args[i].c_str());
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
        out["log"] = capture->lines();
        printJson(out);
        return 1;
    };

    const std::unique_ptr<QGuiApplication> gui = makeHeadlessGuiApplication();
    DocumentSession session;
    const bool watching = profile || options.everyPass || options.trace;
    PassRecorder recorder(options);
    const auto watch = [&](vx::VXDocument& doc) {
        if (watching) recorder.watch(doc);
    };
    vx::Ref<vx::VXDocument> held;
    if (path.ends_with(".json")) {
        held = buildDescribed(path, watch);
        if (!held) return failed(path + ": the description does not build");
    } else {
        vx::DocumentFiles::Opened opened = session.open(path, watch, options.json);
        if (!opened.document) return failed(path + ": " + opened.result.message);
        held = opened.document;
    }
    vx::VXDocument& doc = *held;
    // What is due by each time asked has run before it is read, and nothing later has.
    DocumentTimeline timeline(doc, session.mainLoop());
    startDocument(doc);
    int status = 0;
    // With --every, the values on the way (text only: --every-pass gives them in JSON).
    for (double shown = every; every > 0 && shown < seconds; shown += every) {
        timeline.runTo(shown, vx::durationFromSeconds(every + 10.0));
        if (options.json) continue;
        vx::DocumentLock hold(doc);
        recorder.index().refresh(doc);
        if (!recorder.printNodes(stdout, "")) status = 1;
        std::fflush(stdout);
    }
    timeline.runTo(seconds, vx::durationFromSeconds(seconds + 10.0));

    Json out = Json::object();
    recorder.stop();
    {
        // The values of a finished pass, not of one half done.
        vx::DocumentLock hold(doc);
        recorder.index().build(doc);
        const double time = timeline.elapsed();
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
        out["log"] = capture->lines();
        printJson(out);
    }
    return status;
}

}  // namespace

int runCommand(const std::vector<std::string>& args) { return watchDocument(args, false); }
int profileCommand(const std::vector<std::string>& args) { return watchDocument(args, true); }

}  // namespace vxtool
