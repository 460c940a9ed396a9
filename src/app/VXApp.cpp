#include "app/VXApp.h"

#include <clocale>
#include <mutex>
#include <set>

#include "app/VXDocController.h"
#include "core/CloseRequest.h"
#include "core/SharedParameters.h"
#include "core/Quelcom.h"
#include "core/VXDocument.h"
#include "platform/Log.h"

namespace vx {

namespace {

// The documents with a close request waiting: an operation that asks at every pass posts one.
std::mutex pendingMutex;
std::set<uint64_t> pendingCloses;

}  // namespace

QEvent::Type CloseDocumentEvent::eventType() {
    // Registered once and kept: a second registration would give another number, and event() would
    // no longer recognise requests.
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

VXApp::VXApp(int& argc, char** argv) : QApplication(argc, argv) {
    // Qt has set the process locale from the environment; numbers are read and written in the C
    // locale everywhere.
    std::setlocale(LC_NUMERIC, "C");
    // Lower layers ask for a document's close through the core's hook.
    setCloseRequestPoster([](const VXDocument* doc) { VXApp::postCloseRequest(doc); });
}

VXApp::~VXApp() { setCloseRequestPoster({}); }

bool VXApp::notify(QObject* receiver, QEvent* event) {
    // Stays false when the handler throws, since the assignment is then never reached.
    bool handled = false;
    guard("event handling", [&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

void VXApp::postCloseRequest(const VXDocument* doc) {
    VXDocController* controller = VXDocController::shared();
    QCoreApplication* app = QCoreApplication::instance();
    if (!controller || !app || !doc) return;
    const uint64_t id = controller->identifierOf(doc);
    if (id == 0) return;
    {
        std::lock_guard lock(pendingMutex);
        if (!pendingCloses.insert(id).second) return;
    }
    QCoreApplication::postEvent(app, new CloseDocumentEvent(id));
}

bool VXApp::event(QEvent* event) {
    const bool handled = QApplication::event(event);
    if (event->type() == CloseDocumentEvent::eventType()) {
        serveCloseRequest(static_cast<const CloseDocumentEvent&>(*event));
        return true;
    }
    return handled;
}

void VXApp::serveCloseRequest(const CloseDocumentEvent& request) {
    VXDocController* controller = VXDocController::shared();
    {
        std::lock_guard lock(pendingMutex);
        pendingCloses.erase(request.documentId());
    }
    if (!controller) return;
    Ref<VXDocument> doc = controller->documentWithIdentifier(request.documentId());
    if (!doc) return;  // closed already
    if (SharedParameters::isPlayerMode()) {
        controller->closeDocument(doc.get());
    } else {
        QApplication::beep();
        vx::log(kNotInPlayerMode);
    }
}

}  // namespace vx
