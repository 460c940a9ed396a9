// check DOC [--json]: loads a document (its first pass and consistency check included), then
// prints what the load replaced, every line logged while loading and in the first pass (in
// order: invalid loops, placeholders, failures of operations...), the document's log and the
// consistency report. Exit status 0 when it loaded.
#include <cstdio>

#include "Commands.h"
#include "DocumentSession.h"
#include "ToolLog.h"
#include "core/Quelcom.h"
#include "description/DescriptionJson.h"
#include "files/LoadFailureText.h"
#include "platform/ShortText.h"
#include "platform/String.h"

namespace vxtool {

// Opens one document, collects what is logged meanwhile, and prints a report as text or as a
// single JSON object. The arguments are settled first, then the load runs inside a log capture,
// and only after the capture has ended is anything printed. A failed load takes an early exit with
// its own shorter report. The exit status is 2 for wrong usage, 1 when the document did not load
// and 0 when it did, even if the consistency check has findings.
int checkCommand(const std::vector<std::string>& args) {
    bool json = false;
    std::string path;
    bool usage = false;
    // The first argument without a leading "--" is the path. A second one, or an unknown option,
    // leads to the usage text, while a repeated --json is harmless.
    for (const std::string& a : args) {
        if (a == "--json") json = true;
        else if (path.empty() && !a.starts_with("--")) path = a;
        else usage = true;
    }
    if (usage || path.empty()) {
        std::fputs("usage: vexilo-tool check DOC [--json]\n", stderr);
        return 2;
    }
    DocumentSession session;
    std::vector<std::string> logged;
    vx::DocumentFiles::Opened opened;
    {
        // The block limits the capture to the load. The lines are copied out before it ends,
        // because the capture object is gone afterwards.
        ToolLog::Capture capture;
        opened = session.open(path, nullptr, json);
        logged = capture.lines();
    }
    using vx::description::Json;
    if (!opened.document) {
        // JSON goes to standard output even on failure, so a caller can parse it with "loaded" set
        // to false. In text mode the logged lines go to standard error.
        if (json) {
            Json out = Json::object();
            out["document"] = path;
            out["loaded"] = false;
            out["error"] = opened.result.message;
            out["summary"] = vx::describeLoadFailure(opened.result.message, path).summary;
            out["logged"] = logged;
            std::puts(out.dump(2).c_str());
        } else {
            for (const std::string& line : logged) std::fprintf(stderr, "%s\n", line.c_str());
        }
        return 1;
    }
    vx::VXDocument& doc = *opened.document;
    const vx::LoadResult& r = opened.result;
    // A document may have no log. It is then reported as empty text, the same as a log with
    // nothing in it.
    vx::Ref<vx::String> log = doc.log();
    const std::string text = log ? log->utf8() : std::string();
    const std::string type(vx::DocumentFiles::typeForPath(path));

    if (json) {
        Json out = Json::object();
        out["document"] = path;
        out["loaded"] = true;
        out["type"] = type;
        out["nodes"] = doc.quelcomCount();
        out["userNodes"] = doc.userQuelcomCount();
        // Created as an array at once, so the key holds [] and is not missing when nothing was
        // replaced. The findings and faulty nodes below work the same way.
        Json replaced = Json::array();
        for (const auto& [archived, replacement] : r.replacements)
            replaced.push_back(Json{{"archived", archived}, {"replacement", replacement}});
        out["replacedClasses"] = std::move(replaced);
        out["logged"] = logged;
        out["documentLog"] = text;
        Json findings = Json::array();
        // A finding need not belong to a node; its "node" is then an empty string.
        for (const auto& f : r.consistency.findings)
            findings.push_back(Json{{"node", f.node ? f.node->description() : std::string()},
                                    {"phrase", f.phrase},
                                    {"repaired", f.repaired}});
        out["consistency"] = std::move(findings);
        Json faulty = Json::array();
        for (const auto& n : r.consistency.faulty) faulty.push_back(n->description());
        out["faulty"] = std::move(faulty);
        std::puts(out.dump(2).c_str());
        // Closed only after the output is complete, since the descriptions and counts are read
        // from the open document.
        doc.close();
        return 0;
    }

    std::printf("%s: loaded as %s, %zu nodes, %zu user nodes\n", path.c_str(), type.c_str(), doc.quelcomCount(),
                doc.userQuelcomCount());
    std::printf("replaced classes: %zu\n", r.replacements.size());
    for (const auto& [archived, replacement] : r.replacements)
        std::printf("  %s -> %s\n", vx::shortened(archived).c_str(), replacement.c_str());
    // Prints "nothing", "1 line" or, for example, "3 lines". The temporary string lives until
    // printf returns, so its pointer stays valid.
    std::printf("logged while loading: %s\n", logged.empty() ? "nothing" : std::to_string(logged.size()).append(logged.size() == 1 ? " line" : " lines").c_str());
    for (const std::string& line : logged) std::printf("  %s\n", line.c_str());
    std::printf("document log:%s%s\n", text.empty() ? " (empty)" : "\n", text.c_str());

    std::printf("consistency: %zu finding(s), %zu faulty node(s)\n", r.consistency.findings.size(),
                r.consistency.faulty.size());
    // Written with fputs because the report is data: a percent sign in it must not be read as a
    // format.
    std::fputs(r.consistency.text().c_str(), stdout);
    for (const auto& n : r.consistency.faulty) std::printf("faulty: %s\n", n->description().c_str());
    doc.close();
    return 0;
}

}  // namespace vxtool
