#include "description/DescriptionFiles.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <sstream>
#include <thread>

#include "core/VXDocument.h"
#include "description/DescriptionNames.h"
#include "description/DocumentBuilder.h"
#include "description/DocumentDescriber.h"
#include "description/NodeForms.h"
#include "description/PictureForm.h"
#include "files/AtomicFile.h"
#include "files/DocumentFiles.h"
#include "files/DocumentFormats.h"
#include "files/DocumentLoader.h"
#include "files/DocumentLock.h"
#include "platform/Log.h"
#include "platform/MainThread.h"
#include "platform/ShortText.h"
#include "platform/String.h"

namespace vx::description {

namespace {

// A document closed whatever happens, or as soon as it is not needed any more (a large one holds
// much of the memory while the next is made).
struct Closing {
    Ref<VXDocument> doc;
    ~Closing() { now(); }
    void now() {
        if (doc) doc->close();
        doc = nullptr;
    }
};

Json describeHeld(VXDocument& doc, std::vector<std::string>* notes = nullptr,
                  std::optional<int32_t> fileMode = std::nullopt) {
    DocumentLock hold(doc);
    DescribeResult r = describeDocument(doc, fileMode);
    if (notes) *notes = std::move(r.notes);
    return std::move(r.description);
}

// Work on a thread of its own while the caller's thread goes on (a document closed while the next
// is read). The caller waits for it with `wait`, serving the main thread's tasks as it waits, so
// that neither thread can block the other; the destructor waits too.
class Aside {
public:
    explicit Aside(std::function<void()> work)
        : thread_([this, work = std::move(work)] {
              try {
                  work();
              } catch (...) {
                  fault_ = std::current_exception();
              }
              done_.store(true, std::memory_order_release);
              MainThread::wake();
          }) {}
    ~Aside() { finish(); }
    Aside(const Aside&) = delete;
    Aside& operator=(const Aside&) = delete;

    // Returns once the work has ended; its fault, if it had one, is thrown here.
    void wait() {
        finish();
        if (fault_) std::rethrow_exception(std::exchange(fault_, nullptr));
    }

private:
    void finish() {
        if (!thread_.joinable()) return;
        MainThread::serviceWhile([this] { return !done_.load(std::memory_order_acquire); }, Duration::max());
        thread_.join();
    }

    std::exception_ptr fault_;
    std::atomic<bool> done_{false};
    std::thread thread_;  // last: it starts once the fields it fills are made
};

// The folder a document's relative paths start from, as DocumentFiles::load sets it.
std::string folderOf(const std::string& path) {
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    if (ec) absolute = path;
    return absolute.lexically_normal().parent_path().string();
}

// The identifier of a node entry: its "id", else its name when that is a plain string.
std::string entryId(const Json& entry) {
    for (const char* field : {"id", "name"})
        if (auto it = entry.find(field); it != entry.end() && it->is_string()) return it->get<std::string>();
    return {};
}

// A place in the built document's description, as the place of the same node in the description
// given (entries are in another order there).
std::string placeInGiven(const std::string& place, const Json& built, const Json& given) {
    const std::string prefix = "/nodes/";
    if (place.rfind(prefix, 0) != 0) return place;
    const size_t end = place.find('/', prefix.size());
    const std::string indexText = place.substr(prefix.size(), end == std::string::npos ? std::string::npos : end - prefix.size());
    size_t index = 0;
    try {
        index = std::stoul(indexText);
    } catch (...) {
        return place;
    }
    if (!built.contains("nodes") || index >= built["nodes"].size()) return place;
    const Json& entry = built["nodes"][index];
    const std::string id = entryId(entry);
    const Json& nodes = given["nodes"];
    for (size_t i = 0; i < nodes.size(); ++i) {
        const Json& g = nodes[i];
        if (g.is_object() && entryId(g) == id)
            return prefix + std::to_string(i) + (end == std::string::npos ? "" : place.substr(end));
    }
    return place;
}

// How the written file read back: as the description given, or else described.
struct ReadBack {
    bool asGiven = false;
    Json description;  // when not as given
};

// `readBack`, when given, learns how the document read back from the bytes. `original` is the file
// the description was made from, when there is one. With `closing`, a document read back as given
// is closed on a thread handed to the caller, who waits for it once it has written the bytes.
FileBuild buildBytes(const Json& description, std::string_view type, std::vector<uint8_t>& bytes,
                     ReadBack* readBack = nullptr, std::span<const uint8_t> original = {},
                     std::unique_ptr<Aside>* closing = nullptr);

// Why the description would not build back to itself as a file of `type`: the build's faults, or
// the first place where the document built and read back describes otherwise. Empty when it
// builds back.
std::vector<std::string> buildBackFaults(const Json& description, std::string_view type,
                                         std::span<const uint8_t> original) {
    std::vector<uint8_t> bytes;
    std::vector<std::string> faults;
    // The build reads its file back already: what it read is the one to compare.
    ReadBack back;
    const FileBuild r = buildBytes(description, type, bytes, &back, original);
    for (const DescriptionError& e : r.errors) faults.push_back("does not build back: " + e.text());
    if (!r.ok() || back.asGiven) return faults;
    Json& again = back.description;
    // The notes are no part of the document: compared without them (a copy only when there are).
    Json trimmed;
    const Json* given = &description;
    if (description.contains("notes")) {
        trimmed = description;
        trimmed.erase("notes");
        given = &trimmed;
    }
    again.erase("notes");
    const std::string place = firstDifference(*given, again);
    if (!place.empty()) {
        std::string fault = "builds back to another description: ";
        fault += place;
        fault += " differs";
        faults.push_back(std::move(fault));
    }
    return faults;
}

// Describes the opened document, then closes it while the description is built back.
FileDescription describeOpened(Closing& opened, const LoadResult& result, std::string_view type,
                               std::span<const uint8_t> original) {
    FileDescription out;
    try {
        out.description = describeHeld(*opened.doc, &out.notes, result.savedMode);
        // Closed beside the building back of its description.
        Aside closing([&opened] { opened.now(); });
        for (const auto& [archived, replacement] : result.replacements)
            out.notes.insert(out.notes.begin(), "class " + shortened(archived) + " is not in this system: described as " +
                                                    replacement);
        for (std::string& fault : buildBackFaults(out.description, type, original)) out.notes.push_back(std::move(fault));
        closing.wait();
    } catch (const std::exception& e) {
        // A fault of the describer itself: said with what it was doing, never bare.
        out.error = std::string("cannot be described: ") + e.what();
        return out;
    }
    // What will not build back is said in the description itself, where its reader looks.
    if (!out.notes.empty()) {
        Json notes = Json::array();
        for (const std::string& note : out.notes) notes.push_back(utf16ToUtf8(utf8ToUtf16(note)));
        out.description["notes"] = std::move(notes);
    }
    out.ok = true;
    return out;
}

}  // namespace

FileBuild buildDocumentBytes(const Json& description, std::string_view type, std::vector<uint8_t>& bytes) {
    return buildBytes(description, type, bytes);
}

namespace {

// The document built from the description, written as `type` and closed: the bytes, or none with
// the faults.
std::optional<std::vector<uint8_t>> builtBytes(const Json& description, std::string_view type, Closing& built,
                                               Errors& errors) {
    built.doc = make<VXDocument>();
    BuildResult r = buildDocument(description, *built.doc);
    if (!r.ok()) {
        errors = std::move(r.errors);
        return std::nullopt;
    }
    // The writer holds the document's updateLock itself.
    std::optional<std::vector<uint8_t>> data = DocumentFormats::dataRepresentationOfType(*built.doc, type);
    if (!data) errors.push_back({"", "the document could not be written as " + std::string(type)});
    return data;
}

FileBuild buildBytes(const Json& description, std::string_view type, std::vector<uint8_t>& bytes, ReadBack* readBack,
                     std::span<const uint8_t> original, std::unique_ptr<Aside>* closing) {
    registerDescriptionClasses();
    FileBuild out;
    const bool compact = type == DocumentFormats::kCompactFormat;
    Closing built;
    std::optional<std::vector<uint8_t>> data = builtBytes(description, type, built, out.errors);
    if (!data) return out;
    // The very file the description was made from: it reads back as it did, to that description.
    if (!original.empty() && std::equal(data->begin(), data->end(), original.begin(), original.end())) {
        built.now();
        bytes = std::move(*data);
        if (readBack) readBack->asGiven = true;
        return out;
    }
    // The built document is closed beside the reading back of its file: only a file that reads
    // back as the description says is taken without describing the built document again.
    Aside builtClosing([&built] { built.now(); });

    // Read the file back: what it does not keep would be lost without a word.
    Closing reread{make<VXDocument>()};
    const LoadResult loaded = DocumentLoader::load(*reread.doc, *data, compact);
    if (!loaded.loaded) {
        out.errors.push_back({"", "the document written does not read back: " + loaded.message});
        return out;
    }
    bool asGiven = false;
    {
        DocumentLock hold(*reread.doc);
        asGiven = describesAs(*reread.doc, description, loaded.savedMode);
    }
    builtClosing.wait();
    if (asGiven) {
        bytes = std::move(*data);
        if (readBack) readBack->asGiven = true;
        if (closing) *closing = std::make_unique<Aside>([doc = std::exchange(reread.doc, nullptr)]() mutable {
            doc->close();
            doc = nullptr;
        });
        return out;
    }
    // It reads back otherwise: the description may only be written otherwise than the describer
    // writes it, or the file lost something. The document is built and written again, and what it
    // describes is compared with what the file read back describes.
    Json got = describeHeld(*reread.doc, nullptr, loaded.savedMode);
    reread.now();
    Closing again;
    if (!builtBytes(description, type, again, out.errors)) return out;
    const Json wanted = describeHeld(*again.doc);
    again.now();
    const std::string place = firstDifference(wanted, got);
    if (!place.empty()) {
        std::string message = "a " + std::string(type) + " file does not keep this: the document would read back without it";
        if (place.find("/value") != std::string::npos) message += " (a Data constant keeps no dictionary in a document file)";
        out.errors.push_back({placeInGiven(place, wanted, description), message});
        return out;
    }
    bytes = std::move(*data);
    if (readBack) readBack->description = std::move(got);
    return out;
}

// The description a file holds; false with the fault when it cannot be read or is no JSON.
bool readDescriptionFile(const std::string& descriptionPath, Json& description, Errors& errors) {
    std::vector<uint8_t> raw;
    std::string error;
    if (!DocumentFiles::readFile(descriptionPath, raw, error)) {
        // The caller names the description file: the reason alone.
        const std::string prefix = descriptionPath + ": ";
        if (error.starts_with(prefix)) error.erase(0, prefix.size());
        errors.push_back({"", error});
        return false;
    }
    if (!parseDescription(std::string_view(reinterpret_cast<const char*>(raw.data()), raw.size()), description, error)) {
        errors.push_back({"", error});
        return false;
    }
    return true;
}

}  // namespace

FileBuild buildDocumentFile(const std::string& descriptionPath, const std::string& documentPath, std::string_view type) {
    FileBuild out;
    Json description;
    if (!readDescriptionFile(descriptionPath, description, out.errors)) return out;
    std::vector<uint8_t> bytes;
    // The document read back and the description, both large, are let go beside the writing.
    std::unique_ptr<Aside> closing;
    try {
        const PictureFolderScope pictures(folderOfDescription(descriptionPath));
        out = buildBytes(description, type, bytes, nullptr, {}, &closing);
    } catch (const std::exception& e) {
        // A fault of the builder itself: said with what it was doing, never bare.
        out.errors.push_back({"", std::string("cannot be built: ") + e.what()});
    }
    Aside freeing([d = std::move(description)]() mutable { d = nullptr; });
    if (out.ok()) {
        std::string error;
        if (!AtomicFile::write(documentPath, bytes, &error)) out.errors.push_back({"", documentPath + ": " + error});
    }
    freeing.wait();
    if (closing) closing->wait();
    return out;
}

OpenedDescription openDescriptionFile(const std::string& descriptionPath) {
    registerDescriptionClasses();
    OpenedDescription out;
    Json description;
    if (!readDescriptionFile(descriptionPath, description, out.errors)) return out;
    Ref<VXDocument> doc = make<VXDocument>();
    BuildResult built;
    {
        const PictureFolderScope pictures(folderOfDescription(descriptionPath));
        built = buildDocument(description, *doc);
    }
    if (!built.ok()) {
        out.errors = std::move(built.errors);
        doc->close();
        return out;
    }
    // As a load: every node once in a first pass, which runs to its end, then the clock.
    const std::vector<Quelcom*> all = doc->allQuelcoms();
    doc->needsUpdateDueToChangedItems(all, true);
    if (MainThread::acquireServicing(doc->updateLock(), Duration::max())) {
        if (doc->isTimeRunning()) doc->startTime();
        doc->updateLock().release();
    }
    out.document = std::move(doc);
    return out;
}

FileDescription describeDocumentFile(const std::string& documentPath) {
    registerDescriptionClasses();
    // The bytes are read here and kept, as DocumentFiles::load reads them: the description built
    // back is compared with them first.
    std::vector<uint8_t> bytes;
    std::string error;
    if (!DocumentFiles::readFile(documentPath, bytes, error)) {
        const std::string prefix = documentPath + ": ";
        if (error.starts_with(prefix)) error.erase(0, prefix.size());
        vx::log("Loading the document failed: " + error);
        FileDescription out;
        out.error = error.empty() ? "not a document" : error;
        return out;
    }
    const std::string_view type = DocumentFiles::typeForPath(documentPath);
    Closing doc{make<VXDocument>()};
    doc.doc->setBaseFolder(folderOf(documentPath));
    const LoadResult loaded = DocumentLoader::load(*doc.doc, bytes, type == DocumentFormats::kCompactFormat);
    if (!loaded.loaded) {
        FileDescription out;
        out.error = loaded.message.empty() ? "not a document" : loaded.message;
        return out;
    }
    return describeOpened(doc, loaded, type, bytes);
}

FileDescription describeDocumentBytes(std::span<const uint8_t> bytes, std::string_view type) {
    registerDescriptionClasses();
    Closing doc{make<VXDocument>()};
    const LoadResult loaded = DocumentLoader::load(*doc.doc, bytes, type == DocumentFormats::kCompactFormat);
    if (!loaded.loaded) {
        FileDescription out;
        out.error = loaded.message.empty() ? "not a document" : loaded.message;
        return out;
    }
    return describeOpened(doc, loaded, type, bytes);
}

}  // namespace vx::description
