#pragma once
// Documents and the files they live in: opening a file into a new document, saving a document to
// a file (atomically: the old file stays whole when the save fails), the emergency save, and the
// document's base folder, against which its relative paths resolve (each document has its own;
// the process's current folder is never changed).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "files/DocumentLoader.h"
#include "platform/Ref.h"

namespace vx {

class VXDocument;

class DocumentFiles {
public:
    // The whole file, or false with `error` set ("PATH: why").
    static bool readFile(const std::string& path, std::vector<uint8_t>& data, std::string& error);

    // The type name of a file: "CompactFormat" for the extension "cft", "PimFormat" otherwise.
    static std::string_view typeForPath(const std::string& path);

    struct Opened {
        Ref<VXDocument> document;  // none when the file could not be read
        LoadResult result;
    };
    // initWithContentsOfFile:ofType: — a new document whose base folder is the file's folder,
    // loaded from the file (on the main thread). A failed load closes the document it made.
    static Opened open(const std::string& path, std::string_view type);
    static Opened open(const std::string& path) { return open(path, typeForPath(path)); }
    // Loads a file into an empty document made by the caller.
    static LoadResult load(VXDocument& doc, const std::string& path, std::string_view type);

    // Writes the document in the given type. False with `error` set when the type has no writer,
    // the writer fails or the file cannot be written; the file then keeps its former content.
    static bool save(VXDocument& doc, const std::string& path, std::string_view type, std::string* error = nullptr);

    // "~/emergency.pft" in "PimFormat", while a pass may hold updateLock (best effort: it waits
    // for the lock only briefly). The former emergency file stays whole if this one fails.
    static bool emergencySave(VXDocument& doc, std::string* error = nullptr);
    static std::string emergencyPath();

    // A path of the document resolved against its base folder (absolute paths are kept; a
    // document without base folder resolves against the current folder).
    static std::string resolvePath(const VXDocument& doc, std::string_view path);
};

}  // namespace vx
