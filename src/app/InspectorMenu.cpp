#include "app/InspectorMenu.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <algorithm>
#include <vector>

#include "app/DocumentInspector.h"
#include "app/PlayerWindow.h"
#include "app/VXDocController.h"
#include "core/Quelcom.h"
#include "core/VXDocument.h"
#include "files/DocumentLock.h"
#include "render/SceneWindow.h"
#include "render/VXScene.h"

namespace vx {

namespace {

// The scene windows of the open documents but `doc`: they are not `doc`'s own.
std::vector<const QWidget*> otherScenesWindows(const VXDocController& controller, const VXDocument* doc) {
    std::vector<const QWidget*> windows;
    for (const Ref<VXDocument>& other : controller.documents()) {
        if (other.get() == doc) continue;
        DocumentLock hold(*other);
        for (Quelcom* node : other->allQuelcoms())
            if (auto* scene = as<VXScene>(node))
                if (const QWidget* w = scene->window()) windows.push_back(w);
    }
    return windows;
}

// A window of the document's own: any visible top-level window but the player's, inspectors and
// the scene windows of the other documents.
bool anyDocumentWindow(const QWidget* playerWindow, const std::vector<const QWidget*>& others) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != playerWindow && w->isVisible() && w->isWindow() && !qobject_cast<DocumentInspector*>(w) &&
            w->windowType() != Qt::Popup && w->windowType() != Qt::ToolTip &&
            std::find(others.begin(), others.end(), w) == others.end())
            return true;
    return false;
}

}  // namespace

InspectorMenu::InspectorMenu(PlayerWindow& window, VXDocController& controller)
    : QObject(&window), window_(window), controller_(controller) {
    menu_ = window.menuBar()->addMenu(tr("Window"));
    inspect_ = menu_->addAction(tr("Inspector"));
    inspect_->setShortcut(QKeySequence(QStringLiteral("Ctrl+I")));
    inspect_->setEnabled(false);
    connect(inspect_, &QAction::triggered, this, [this] {
        const auto docs = controller_.documents();
        if (!docs.empty()) inspect(docs.back().get());
    });
    connect(&controller, &VXDocController::documentOpened, this, &InspectorMenu::opened);
    connect(&controller, &VXDocController::documentClosed, this, &InspectorMenu::closed);
}

DocumentInspector* InspectorMenu::inspectorOf(const VXDocument* doc) const {
    for (const auto& i : inspectors_)
        if (i && &i->document() == doc) return i;
    return nullptr;
}

DocumentInspector* InspectorMenu::inspect(VXDocument* doc) {
    if (!doc || !controller_.isOpen(doc)) return nullptr;
    DocumentInspector* inspector = inspectorOf(doc);
    if (!inspector) {
        std::erase_if(inspectors_, [](const QPointer<DocumentInspector>& i) { return i.isNull(); });
        inspector = new DocumentInspector(*doc);
        // Named after its document: with several documents open, each inspector says whose it is.
        const QString file = QFileInfo(controller_.pathOf(doc)).fileName();
        if (!file.isEmpty()) inspector->setWindowTitle(tr("Inspector \u2014 %1").arg(file));
        inspectors_.emplace_back(inspector);
    }
    inspector->show();
    inspector->raise();
    return inspector;
}

void InspectorMenu::opened(VXDocument* doc) {
    inspect_->setEnabled(true);
    // The load has run its first pass; the windows it asked the main thread for come with the
    // tasks already posted, served before this check.
    Ref<VXDocument> keep(doc);
    QTimer::singleShot(0, this, [this, keep] {
        if (controller_.isOpen(keep.get()) && !anyDocumentWindow(&window_, otherScenesWindows(controller_, keep.get())))
            inspect(keep.get());
    });
}

void InspectorMenu::closed(VXDocument* doc) {
    if (DocumentInspector* i = inspectorOf(doc)) i->close();
    inspect_->setEnabled(controller_.documentCount() > 0);
}

}  // namespace vx
