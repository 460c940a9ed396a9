#include "DocumentSession.h"

#include <cstdio>
#include <vector>

#include "core/Quelcom.h"
#include "core/SharedParameters.h"
#include "description/NodeForms.h"
#include "files/DocumentLock.h"
#include "files/LoadFailureText.h"
#include "platform/Dictionary.h"
#include "platform/Log.h"
#include "platform/Number.h"
#include "platform/ShortText.h"
#include "system/SystemRegistration.h"

namespace vxtool {

namespace {
// A message echoes what the file holds: past this it is cut (names within it already are).
constexpr size_t kShownMessageBytes = 2000;
}  // namespace

DocumentSession::DocumentSession() {
    vx::registerSystemClasses();
    // The value forms the tool prints values in.
    vx::description::registerDescriptionClasses();
    // The tool runs documents as the player does: no undo.
    vx::SharedParameters::setPlayerMode(true);
}

DocumentSession::~DocumentSession() = default;

void LoadLog::replay(const std::string* failure) {
    std::vector<std::string> lines = capture_->lines();
    capture_.reset();
    // The loader logs its failure too: the tool says it once, with the file's name.
    const std::string failed = failure ? "Loading the document failed: " + *failure : std::string();
    for (const std::string& line : lines)
        if (!failure || line != failed) vx::log(vx::shortened(line, kShownMessageBytes));
}

void printLoadFailure(const std::string& path, const std::string& message) {
    // What happened to the file first, the reader's own words after.
    const std::string line = vx::describeLoadFailure(message, path).line();
    std::fprintf(stderr, "vexilo-tool: %s: %s\n", path.c_str(), vx::shortened(line, kShownMessageBytes).c_str());
    // A description read as a document fails at its first byte: say what to do with it instead.
    if (path.ends_with(".json"))
        std::fprintf(stderr,
                     "vexilo-tool: %s is read as a document file; for a description, `vexilo-tool build %s -o "
                     "DOC` makes the document, and run and render take the description itself\n",
                     path.c_str(), path.c_str());
}

vx::DocumentFiles::Opened DocumentSession::open(const std::string& path,
                                                const std::function<void(vx::VXDocument&)>& beforeLoad, bool quiet) {
    LoadLog log;
    vx::DocumentFiles::Opened opened;
    vx::Ref<vx::VXDocument> doc = vx::make<vx::VXDocument>();
    if (beforeLoad) beforeLoad(*doc);
    opened.result = vx::DocumentFiles::load(*doc, path, vx::DocumentFiles::typeForPath(path));
    if (opened.result.loaded)
        opened.document = doc;
    else
        doc->close();
    log.replay(opened.document ? nullptr : &opened.result.message);
    if (!opened.document && !quiet) printLoadFailure(path, opened.result.message);
    return opened;
}

bool DocumentSession::save(vx::VXDocument& doc, const std::string& path, std::string_view type) {
    std::string error;
    if (vx::DocumentFiles::save(doc, path, type, &error)) return true;
    std::fprintf(stderr, "vexilo-tool: %s\n", error.c_str());
    return false;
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

}  // namespace vxtool
