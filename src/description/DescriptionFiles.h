#pragma once
// Descriptions and document files: building a document file from a description, and describing
// the document a file holds.
//
// A build writes nothing unless the file keeps everything the description gives: the document is
// built, written in the chosen format and read back into a second document, which must describe as
// the description given (the usual case, a description the describer wrote) or else as the built
// document does (a description written in another form). A description that the format cannot hold (a Data constant's
// dictionary, which documents do not store) is refused with the place of the first loss. The file
// is then written atomically, so a failed build leaves the old file whole.
//
// Both run on the main thread of a loop the caller pumps (a ManualMainLoop made on this thread):
// loading a document waits for its first pass while serving the main thread.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "description/DescriptionJson.h"
#include "platform/Object.h"

namespace vx {
class VXDocument;
}

namespace vx::description {

struct FileBuild {
    Errors errors;
    bool ok() const noexcept { return errors.empty(); }
};

// The bytes of the described document in `type` ("PimFormat" or "CompactFormat").
FileBuild buildDocumentBytes(const Json& description, std::string_view type, std::vector<uint8_t>& bytes);
// Reads the description file (comments allowed) and writes the document file.
FileBuild buildDocumentFile(const std::string& descriptionPath, const std::string& documentPath, std::string_view type);

// A description run directly, built into a document in memory (it keeps what a document file
// cannot, such as dictionary constants): the graph built, a first pass run as a load runs it, and
// the clock started when the mode says it was running. None, with the faults, when it does not
// build. The caller closes the document.
struct OpenedDescription {
    Ref<VXDocument> document;
    Errors errors;
};
OpenedDescription openDescriptionFile(const std::string& descriptionPath);

struct FileDescription {
    bool ok = false;
    std::string error;           // why the file could not be described
    Json description;
    std::vector<std::string> notes;  // classes read as placeholders, nodes left out
};

// Opens the document file (the type from its extension), describes it and closes it.
FileDescription describeDocumentFile(const std::string& documentPath);
// The same for the bytes of a document file of the given type.
FileDescription describeDocumentBytes(std::span<const uint8_t> bytes, std::string_view type);

}  // namespace vx::description
