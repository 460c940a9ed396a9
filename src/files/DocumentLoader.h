#pragma once
// Loading a document file into a document: the full load (a new, empty document takes the whole
// graph, runs its first pass and is checked) and the incremental load (a file's nodes join an
// open document under a target container).
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "files/ConsistencyCheck.h"
#include "core/Quelcom.h"

namespace vx {

class MappedFile;

class Object;
class Quelcom;
class VXDocument;

// Where the time of a full load went, in seconds: reading the file into nodes, attaching them to
// the document, the first pass (requested as an edit, waited for) and the consistency check.
struct LoadTimings {
    double read = 0;
    double attach = 0;
    double firstPass = 0;
    double check = 0;
};

struct LoadResult {
    bool loaded = false;
    // Why the load failed (also logged); empty on success.
    std::string message;
    // The findings of the consistency check that ended the load.
    ConsistencyReport consistency;
    // Classes read as placeholders: archived name and replacement.
    std::vector<std::pair<std::string, std::string>> replacements;
    // The window controllers read from the file (the player makes none of its own).
    std::vector<Ref<Object>> windowControllers;
    // The mode the file gave; the document's own may differ once a pass switched the immediate
    // update (mode bit 128).
    int32_t savedMode = 0;
    LoadTimings timings;
};

struct IncrementalLoadResult {
    // The file's top-level bubble; none when the load failed.
    Ref<Quelcom> topBubble;
    std::string message;
    ConsistencyReport consistency;
};

class DocumentLoader {
public:
    // loadDataRepresentationOfTypePimFormat: (compact false) and
    // loadDataRepresentationOfTypeCompactFormat: (compact true). Runs on the main thread: it waits
    // for the first pass while serving the main thread's posted tasks.
    //
    // The sequence: read the file; take its settings and resource information; take the root
    // container (its nodes, at any depth, become the user nodes) and the root scope (built from the
    // root container for older files); attach every node read; set the saved mode; request the
    // update of the interface bridges one by one, then of every node read, as an edit; then, with
    // updateLock held (so no pass runs meanwhile), check consistency, gather the logs and last start
    // the clock when it ran at the save.
    static LoadResult load(VXDocument& doc, std::span<const uint8_t> data, bool compact);
    // The same, the bytes let go as soon as they are read (before the first pass): what a load
    // from a file holds at its peak is then the document, not the document and the file.
    static LoadResult load(VXDocument& doc, std::vector<uint8_t>&& data, bool compact);
    // The same from a file mapped for the read: its pages are given back as they are read, and
    // the load fails, with nothing kept, when the file changes meanwhile. The file is let go
    // (unmapped) as soon as it is read.
    static LoadResult load(VXDocument& doc, std::unique_ptr<MappedFile> file, bool compact);

    // loadIncrementalRepresentationOfTypePimFormat:intoScope: — the file's nodes (those its root
    // container holds, at any depth) become user nodes, the ones it held directly going into the
    // target container; its top-level nodes join the document's root scope (the file's root scope
    // is not kept), and every other node read joins the document. Exactly one top-level bubble is
    // required; it is the answer.
    static IncrementalLoadResult loadIncremental(VXDocument& doc, std::span<const uint8_t> data,
                                                 Quelcom* targetContainer);
};

}  // namespace vx
