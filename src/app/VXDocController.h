#pragma once
// The player's document controller: opens document files through the document formats, keeps the
// open documents, closes them, and keeps the recent documents (in the user's settings). A document
// whose path has a component beginning with "VexiloMB" is not noted as recent.
//
// Open documents are known by a serial identifier as well, so that a request naming a document
// (the close request, posted from an update thread) can be checked against the documents still
// open when it is served.
#include <QObject>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/Ref.h"

namespace vx {

class VXDocument;

class VXDocController : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxRecentDocuments = 10;

    // organization and application name the user settings of the recent documents.
    VXDocController(QString organization, QString application, QObject* parent = nullptr);
    ~VXDocController() override;

    // The application's controller (the last one made and not yet destroyed).
    static VXDocController* shared();

    // openDocumentWithContentsOfFile:display: — reads the file, makes a document, loads it with the
    // format of its extension and notes it as recent. None when the file cannot be read or loaded
    // (logged). Players never display a document: `display` is accepted and changes nothing.
    Ref<VXDocument> openDocument(const QString& path, bool display = false);
    // Closes an open document (VXDocument::close), then forgets it. False when it is not open.
    bool closeDocument(VXDocument* doc);
    void closeAllDocuments();

    std::vector<Ref<VXDocument>> documents() const;
    size_t documentCount() const;
    bool isOpen(const VXDocument* doc) const;
    // 0 when the document is not open. From any thread.
    uint64_t identifierOf(const VXDocument* doc) const;
    Ref<VXDocument> documentWithIdentifier(uint64_t id) const;
    // The absolute path an open document was read from; empty when it is not open.
    QString pathOf(const VXDocument* doc) const;

    // runModalOpenPanel:forTypes: — the open panel; the chosen paths (none when cancelled).
    QStringList runModalOpenPanel();
    // File > Open: the open panel, then each chosen file opened.
    void openDocumentsFromPanel();

    // noteNewRecentDocumentURL:
    void noteNewRecentDocument(const QString& path);
    QStringList recentDocuments() const;
    void clearRecentDocuments();
    static bool isKeptOutOfRecents(const QString& path);

    // Called before the open panel runs and when a document is noted as recent (the delegate's
    // showStartingPoint: NO).
    void setStartingPointHook(std::function<void(bool)> hook) { startingPoint_ = std::move(hook); }

signals:
    void documentOpened(vx::VXDocument* doc);
    void documentClosed(vx::VXDocument* doc);
    void recentDocumentsChanged();

private:
    struct Entry {
        uint64_t id;
        Ref<VXDocument> doc;
        QString path;
    };
    QString organization_;
    QString application_;
    std::function<void(bool)> startingPoint_;
    mutable std::mutex mutex_;
    std::vector<Entry> open_;
    uint64_t nextId_ = 1;
};

}  // namespace vx
