/*
 * Moves documents between paths on disk and the code that parses or encodes them. Loading hands
 * the bytes to DocumentLoader for the two native types, and to the reader found by type name for
 * the others. Saving builds the whole encoding in memory before AtomicFile touches the disk, so a
 * writer that fails leaves the target alone. After a failed load the caller still has its document
 * to deal with, while open closes the one it made.
 */
#include "files/DocumentFiles.h"

#include <cstdlib>
#include <filesystem>
#include <utility>
#include <vector>

#include "core/NodeCoderContext.h"
#include "core/Quelcom.h"
#include "core/VXDocument.h"
#include "files/AtomicFile.h"
#include "files/DocumentFormats.h"
#include "files/NativeFormat.h"
#include "platform/FileInput.h"
#include "platform/MappedFile.h"
#include "platform/Log.h"

namespace vx {
namespace {

namespace fs = std::filesystem;

// Made absolute first, so that a bare "a.pft" gives the current folder and not an empty string.
// Normalizing works on the text alone: "/x/y/../a.pft" gives "/x", with no link followed.
std::string folderOf(const std::string& path) {
    std::error_code ec;
    fs::path absolute = fs::absolute(path, ec);
    if (ec) absolute = path;
    return absolute.lexically_normal().parent_path().string();
}

}  // namespace

bool DocumentFiles::readFile(const std::string& path, std::vector<uint8_t>& data, std::string& error) {
    return readRegularFile(path, data, error);
}

std::string_view DocumentFiles::typeForPath(const std::string& path) {
    // The comparison is case-sensitive: "a.CFT" reads as PimFormat.
    return fs::path(path).extension() == ".cft" ? DocumentFormats::kCompactFormat : DocumentFormats::kPimFormat;
}

LoadResult DocumentFiles::load(VXDocument& doc, const std::string& path, std::string_view type) {
    LoadResult result;
    const bool native = type == DocumentFormats::kPimFormat || type == DocumentFormats::kCompactFormat;
    // A document file is mapped, and given back as it is read; a file that cannot be (not a
    // regular file, empty...) is read whole, which says why it does not load.
    if (native)
        if (std::unique_ptr<MappedFile> file = MappedFile::open(path)) {
            // Set before the load, which runs the first update pass: relative paths resolved there
            // need the folder. It stays set if the load fails.
            doc.setBaseFolder(folderOf(path));
            return DocumentLoader::load(doc, std::move(file), type == DocumentFormats::kCompactFormat);
        }
    std::vector<uint8_t> data;
    if (!readFile(path, data, result.message)) {
        // The message says why; whoever shows it names the file.
        const std::string prefix = path + ": ";
        if (result.message.starts_with(prefix)) result.message.erase(0, prefix.size());
        // DocumentLoader logs its own failures; this one ends before reaching it.
        vx::log("Loading the document failed: " + result.message);
        return result;
    }
    doc.setBaseFolder(folderOf(path));
    // Moved, not copied, so the loader can free the bytes before the first pass.
    if (native) return DocumentLoader::load(doc, std::move(data), type == DocumentFormats::kCompactFormat);
    // Another reader entered on the document's class.
    result.loaded = DocumentFormats::loadDataRepresentation(doc, data, type);
    if (!result.loaded) result.message = "no reader of type " + std::string(type) + " read the file";
    return result;
}

DocumentFiles::Opened DocumentFiles::open(const std::string& path, std::string_view type) {
    Opened opened;
    Ref<VXDocument> doc = make<VXDocument>();
    opened.result = load(*doc, path, type);
    if (opened.result.loaded)
        opened.document = doc;
    else
        doc->close();
    return opened;
}

bool DocumentFiles::save(VXDocument& doc, const std::string& path, std::string_view type, std::string* error) {
    // This clears the undo actions, which stay cleared even if the disk write below fails.
    std::optional<std::vector<uint8_t>> data = DocumentFormats::dataRepresentationOfType(doc, type);
    if (!data) {
        if (error) *error = "the document could not be written as " + std::string(type);
        return false;
    }
    return AtomicFile::write(path, *data, error);
}

// With HOME unset or empty, the file goes to the current folder.
std::string DocumentFiles::emergencyPath() {
    const char* home = std::getenv("HOME");
    return (fs::path(home && *home ? home : ".") / "emergency.pft").string();
}

bool DocumentFiles::emergencySave(VXDocument& doc, std::string* error) {
    NodeCoderContext context;
    // Calls the native writer directly, without the undo clearing of dataRepresentationOfType.
    std::optional<std::vector<uint8_t>> data = NativeFormat::write(doc, context, NativeFormat::Lock::BestEffort);
    if (!data) {
        if (error) *error = "the document could not be written";
        return false;
    }
    return AtomicFile::write(emergencyPath(), *data, error);
}

std::string DocumentFiles::resolvePath(const VXDocument& doc, std::string_view path) {
    const fs::path p{std::string(path)};
    if (p.is_absolute()) return p.string();
    const std::string base = doc.baseFolder();
    // With base "/docs", "img/../a.png" gives "/docs/a.png"; without a base the path comes back
    // unnormalized.
    return base.empty() ? p.string() : (fs::path(base) / p).lexically_normal().string();
}

}  // namespace vx
