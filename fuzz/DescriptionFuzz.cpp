// Feeds arbitrary text to the description build: a description that builds must describe, and
// that description must build again to a document that describes the same (whatever build
// writes, describe reads and builds back). A bad description may be refused; nothing may crash,
// hang, leak or trip a sanitizer, and describe must always write valid UTF-8 JSON.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/SharedParameters.h"
#include "description/DescriptionFiles.h"
#include "description/DescriptionJson.h"
#include "files/DocumentFormats.h"
#include "platform/ManualMainLoop.h"

namespace {

[[noreturn]] void fault(const char* what, const std::string& detail) {
    std::fprintf(stderr, "%s\n%s\n", what, detail.substr(0, 4000).c_str());
    std::abort();
}

void roundTrip(std::string_view text) {
    using namespace vx::description;
    Json given;
    std::string error;
    if (!parseDescription(text, given, error)) return;
    std::vector<uint8_t> bytes;
    if (!buildDocumentBytes(given, vx::DocumentFormats::kPimFormat, bytes).ok()) return;

    const FileDescription first = describeDocumentBytes(bytes, vx::DocumentFormats::kPimFormat);
    if (!first.ok) fault("a built document does not describe", first.error);
    const std::string printed = printDescription(first.description);
    Json reread;
    if (!parseDescription(printed, reread, error)) fault("describe printed what does not read as a description", error);
    if (first.description.contains("notes")) fault("a built document describes with notes", printed);

    std::vector<uint8_t> again;
    const FileBuild rebuilt = buildDocumentBytes(reread, vx::DocumentFormats::kPimFormat, again);
    if (!rebuilt.ok()) fault("a description that describe printed does not build", rebuilt.errors.front().text());
    const FileDescription second = describeDocumentBytes(again, vx::DocumentFormats::kPimFormat);
    if (!second.ok || printDescription(second.description) != printed)
        fault("built again, the description differs", printed + "\n---\n" + printDescription(second.description));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        vx::SharedParameters::setPlayerMode(true);
        return true;
    }();
    (void)ready;
    static vx::ManualMainLoop mainLoop;
    roundTrip(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
