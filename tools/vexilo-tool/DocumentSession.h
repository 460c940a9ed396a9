#pragma once
// What the document subcommands (new, check, resave, run) share: the engine's classes and file
// formats, the tool's thread as the main thread of a loop the tool pumps itself (no display), and
// documents opened from files.
#include <functional>
#include <memory>
#include <string>

#include "core/Quelcom.h"
#include "core/VXDocument.h"
#include "files/DocumentFiles.h"
#include "platform/Log.h"
#include "platform/ManualMainLoop.h"

namespace vxtool {

// Holds what is logged while a document loads, then logs it again without the loader's own line
// for a failure, which the tool prints once with the file's name (printLoadFailure).
class LoadLog {
public:
    LoadLog() : capture_(std::make_unique<vx::LogCapture>()) {}
    // `failure`: the load's message when it failed, else none.
    void replay(const std::string* failure);

private:
    std::unique_ptr<vx::LogCapture> capture_;
};

// "vexilo-tool: PATH: message", the message cut when it is very long; for a ".json" path, what to
// do with a description.
void printLoadFailure(const std::string& path, const std::string& message);

class DocumentSession {
public:
    // Registers the engine's and the renderer's classes and formats; documents are made in player mode.
    DocumentSession();
    ~DocumentSession();
    DocumentSession(const DocumentSession&) = delete;
    DocumentSession& operator=(const DocumentSession&) = delete;

    vx::ManualMainLoop& mainLoop() noexcept { return loop_; }

    // Opens a file (the type from its extension); on failure prints the reason and answers none.
    // `beforeLoad` (when given) sees the new document before its load: to watch its passes from
    // the load's first pass on. With `quiet` a failed load prints nothing.
    vx::DocumentFiles::Opened open(const std::string& path,
                                   const std::function<void(vx::VXDocument&)>& beforeLoad = nullptr, bool quiet = false);
    // Saves (atomically); on failure prints the reason.
    bool save(vx::VXDocument& doc, const std::string& path, std::string_view type);

private:
    vx::ManualMainLoop loop_;
};

// As the player starts a document: the update time-out out of reach, the clock started, the nodes
// named "specialStart" updated.
void startDocument(vx::VXDocument& doc);

}  // namespace vxtool
