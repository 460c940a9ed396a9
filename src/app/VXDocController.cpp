/*
 * Keeps the list of open documents and the stored list of recent ones. openDocument loads a file,
 * enters it under a fresh identifier, notes it as recent and then emits documentOpened;
 * closeDocument takes the entry out before it closes the document and emits documentClosed. The
 * mutex guards the open list and the identifier counter, and is released before signals, document
 * closing or the starting point hook run, since these may call back into the controller.
 */
#include "app/VXDocController.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>
#include <algorithm>
#include <atomic>

#include "app/LoadProblemDialog.h"
#include "core/Quelcom.h"
#include "core/VXDocument.h"
#include "description/DescriptionFiles.h"
#include "files/DocumentFiles.h"
#include "files/LoadFailureText.h"
#include "platform/Log.h"
#include "platform/ShortText.h"

namespace vx {
namespace {

// Atomic because close requests look the controller up from other threads.
std::atomic<VXDocController*> sharedController{nullptr};

const QString kRecentKey = QStringLiteral("RecentDocuments");

}  // namespace

VXDocController::VXDocController(QString organization, QString application, QObject* parent)
    : QObject(parent), organization_(std::move(organization)), application_(std::move(application)) {
    sharedController.store(this);
}

VXDocController::~VXDocController() {
    VXDocController* self = this;
    // Clears the pointer only if it still names this controller, so a newer one stays shared. Done
    // before the documents close, so that shared() no longer hands out this one meanwhile.
    sharedController.compare_exchange_strong(self, nullptr);
    closeAllDocuments();
}

VXDocController* VXDocController::shared() { return sharedController.load(); }

namespace {
constexpr std::string_view kLoadFailed = "Loading the document failed: ";
}  // namespace

Ref<VXDocument> VXDocController::openDocument(const QString& path, bool display) {
    (void)display;
    // The absolute form serves the loader, the entry and the recent list alike, whatever the
    // working directory is later.
    const std::string absolute = QFileInfo(path).absoluteFilePath().toStdString();
    Ref<VXDocument> doc;
    LoadProblem problem{QString::fromStdString(absolute), {}, {}, {}};
    // Runs the load guarded; what it logs goes to the window that reports a problem, and on to
    // the log.
    auto load = [&](std::string_view action, auto&& fn) {
        bool guarded = false;
        std::vector<std::string> logged;
        {
            // The capture ends with this block; the lines are logged again only after it, or they
            // would be captured a second time.
            LogCapture capture;
            guarded = guard(action, fn);
            logged = capture.lines();
        }
        for (const std::string& line : logged) {
            // The loader's own line for a failure: refuse() says it once, naming the file.
            if (!line.starts_with(kLoadFailed)) vx::log(line);
            problem.log << QString::fromStdString(line);
        }
        return guarded;
    };
    // Says why the file was not opened, in the log and in a window.
    auto refuse = [&](const std::string& reason) -> Ref<VXDocument> {
        // What happened to the file first, the reader's own words after.
        const LoadFailureText text = describeLoadFailure(reason.empty() ? std::string("the file could not be read") : reason, absolute);
        vx::log("Document " + absolute + " could not be opened: " + shortened(text.line(), 2000));
        problem.reason = QString::fromStdString(shortened(text.summary, 2000));
        if (!text.detail.empty()) problem.reason += QStringLiteral("\n") + QString::fromStdString(shortened(text.detail, 2000));
        LoadProblemDialog::show(problem);
        return nullptr;
    };
    if (absolute.ends_with(".json")) {
        // A description is played as it stands, built in memory.
        description::OpenedDescription opened;
        const bool guarded = load("open description", [&] { opened = description::openDescriptionFile(absolute); });
        std::string faults;
        // Joins the errors with newlines, none leading: two errors "a" and "b" give "a\nb".
        for (const description::DescriptionError& e : opened.errors) faults += (faults.empty() ? "" : "\n") + e.text();
        if (!guarded || !opened.document) return refuse(faults);
        doc = opened.document;
    } else {
        DocumentFiles::Opened opened;
        const bool guarded = load("open document", [&] { opened = DocumentFiles::open(absolute); });
        if (!guarded || !opened.document || !opened.result.loaded) return refuse(opened.result.message);
        for (const auto& [archived, replacement] : opened.result.replacements)
            problem.replacedClasses << QString::fromStdString(shortened(archived) + " \u2192 " + replacement);
        // Reached on success too, with an empty reason; it passes on replaced classes and the
        // lines logged while loading.
        LoadProblemDialog::show(problem);
        // The window controllers read from the file are not used: the player makes none.
        doc = opened.document;
    }
    {
        std::lock_guard lock(mutex_);
        // Identifiers start at 1 and count up, which leaves 0 free to mean "not open", and a
        // closed document's number is not given out again.
        open_.push_back({nextId_++, doc, QString::fromStdString(absolute)});
    }
    noteNewRecentDocument(QString::fromStdString(absolute));
    emit documentOpened(doc.get());
    return doc;
}

bool VXDocController::closeDocument(VXDocument* doc) {
    if (!doc) return false;
    // Holds the document through close() and the signal, as erasing the entry may drop the last
    // other reference.
    Ref<VXDocument> keep;
    {
        std::lock_guard lock(mutex_);
        // Search and removal share one lock, so of two threads closing the same document only one
        // gets past here.
        auto it = std::find_if(open_.begin(), open_.end(), [&](const Entry& e) { return e.doc.get() == doc; });
        if (it == open_.end()) return false;
        keep = it->doc;
        // Forgotten first: a request that names it from now on finds it closed.
        open_.erase(it);
    }
    // A failure in close() is caught by guard; the document is still announced as closed, and the
    // answer is true.
    guard("close document", [&] { keep->close(); });
    emit documentClosed(keep.get());
    return true;
}

void VXDocController::closeAllDocuments() {
    // Takes the last entry afresh each round, newest first, so documents opened or closed
    // meanwhile are accounted for. The lock must be free before closeDocument, which locks the
    // same non-recursive mutex.
    for (;;) {
        Ref<VXDocument> next;
        {
            std::lock_guard lock(mutex_);
            if (open_.empty()) return;
            next = open_.back().doc;
        }
        closeDocument(next.get());
    }
}

// Answers a snapshot: its Refs keep the documents alive even if they are closed while the caller
// walks the list.
std::vector<Ref<VXDocument>> VXDocController::documents() const {
    std::lock_guard lock(mutex_);
    std::vector<Ref<VXDocument>> out;
    out.reserve(open_.size());
    for (const Entry& e : open_) out.push_back(e.doc);
    return out;
}

size_t VXDocController::documentCount() const {
    std::lock_guard lock(mutex_);
    return open_.size();
}

bool VXDocController::isOpen(const VXDocument* doc) const { return identifierOf(doc) != 0; }

uint64_t VXDocController::identifierOf(const VXDocument* doc) const {
    // The pointer is only compared, never followed, so one to a document already gone does no harm
    // here.
    std::lock_guard lock(mutex_);
    for (const Entry& e : open_)
        if (e.doc.get() == doc) return e.id;
    return 0;
}

Ref<VXDocument> VXDocController::documentWithIdentifier(uint64_t id) const {
    std::lock_guard lock(mutex_);
    for (const Entry& e : open_)
        if (e.id == id) return e.doc;
    return nullptr;
}

QString VXDocController::pathOf(const VXDocument* doc) const {
    std::lock_guard lock(mutex_);
    for (const Entry& e : open_)
        if (e.doc.get() == doc) return e.path;
    return {};
}

QStringList VXDocController::runModalOpenPanel() {
    // The hook is optional, and calling an empty std::function would throw.
    if (startingPoint_) startingPoint_(false);
    return QFileDialog::getOpenFileNames(nullptr, tr("Open"), QString(),
                                         tr("Vexilo documents (*.pft *.cft);;All files (*)"));
}

void VXDocController::openDocumentsFromPanel() {
    // Files open one after another, and a refused one does not stop the rest; a cancelled panel
    // gives an empty list.
    for (const QString& path : runModalOpenPanel()) openDocument(path, true);
}

bool VXDocController::isKeptOutOfRecents(const QString& path) {
    const QStringList parts = QDir::fromNativeSeparators(path).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // Folders count as well as the file name, but only from their start: "/tmp/VexiloMB7/a.pft" is
    // kept out, "/tmp/MyVexiloMB/a.pft" is not.
    return std::any_of(parts.begin(), parts.end(),
                       [](const QString& part) { return part.startsWith(QStringLiteral("VexiloMB")); });
}

void VXDocController::noteNewRecentDocument(const QString& path) {
    // Runs before the check below, so the hook is called for paths kept out of the list too.
    if (startingPoint_) startingPoint_(false);
    if (isKeptOutOfRecents(path)) return;
    QSettings s(organization_, application_);
    QStringList recents = s.value(kRecentKey).toStringList();
    // Removing before prepending moves a known path to the front without a duplicate: noting b in
    // [a, b] gives [b, a]. An eleventh path pushes out the oldest.
    recents.removeAll(path);
    recents.prepend(path);
    while (recents.size() > kMaxRecentDocuments) recents.removeLast();
    s.setValue(kRecentKey, recents);
    emit recentDocumentsChanged();
}

QStringList VXDocController::recentDocuments() const {
    QSettings s(organization_, application_);
    // With nothing stored, the invalid QVariant converts to an empty list.
    return s.value(kRecentKey).toStringList();
}

void VXDocController::clearRecentDocuments() {
    QSettings s(organization_, application_);
    s.remove(kRecentKey);
    emit recentDocumentsChanged();
}

}  // namespace vx
