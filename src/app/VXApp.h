#pragma once
// The player's application object. Every event goes through notify(), which catches, logs and
// goes on, so that a failing action is abandoned while the program runs on. After the framework
// has seen it, the application-defined close request closes the document it names. The numeric
// locale stays "C" (Qt sets the process locale from the environment).
#include <QApplication>
#include <QEvent>
#include <cstdint>

namespace vx {

class VXDocument;

// The request to close a document ("subtype 1"). It carries the document's identifier with the
// document controller, never the document itself: a second request for a document already closed
// (a repeated return) then names no document and is ignored.
class CloseDocumentEvent : public QEvent {
public:
    static constexpr int kSubtype = 1;
    static QEvent::Type eventType();

    explicit CloseDocumentEvent(uint64_t documentId) : QEvent(eventType()), documentId_(documentId) {}
    int subtype() const noexcept { return kSubtype; }
    uint64_t documentId() const noexcept { return documentId_; }

private:
    uint64_t documentId_;
};

class VXApp : public QApplication {
    Q_OBJECT
public:
    static constexpr const char* kNotInPlayerMode = "If we were in player mode, document would have closed";

    VXApp(int& argc, char** argv);
    ~VXApp() override;

    bool notify(QObject* receiver, QEvent* event) override;

    // Posts the request to close doc; from any thread. Nothing is posted for a document that is
    // not open.
    static void postCloseRequest(const VXDocument* doc);

protected:
    bool event(QEvent* event) override;

private:
    void serveCloseRequest(const CloseDocumentEvent& request);
};

}  // namespace vx
