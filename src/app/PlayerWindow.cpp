/*
 * Builds the menu bar and fills the Open Recent menu from the controller. The constructor makes
 * the fixed items; attachRecentDocuments then connects the controller, whose change signal
 * rebuilds the recent list.
 */
#include "app/PlayerWindow.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>

#include "app/VXDocController.h"
#include "core/Quelcom.h"
#include "core/VXDocument.h"

namespace vx {

PlayerWindow::PlayerWindow(QWidget* parent) : QMainWindow(parent) {
    QMenuBar* bar = menuBar();
    // Keeps the bar inside this window, whose only content it is, rather than in a system-wide
    // menu bar.
    bar->setNativeMenuBar(false);

    applicationMenu_ = bar->addMenu(QStringLiteral("Vexilo"));
    menuAbout_ = applicationMenu_->addAction(QStringLiteral("About"));
    applicationMenu_->addSeparator();
    menuHide_ = applicationMenu_->addAction(QStringLiteral("Hide"));
    menuHide_->setShortcut(QKeySequence(QStringLiteral("Ctrl+H")));
    applicationMenu_->addSeparator();
    menuQuit_ = applicationMenu_->addAction(QStringLiteral("Quit"));
    menuQuit_->setShortcut(QKeySequence::Quit);
    // Without NoRole, Qt may move items on macOS by guessing from their text.
    menuAbout_->setMenuRole(QAction::NoRole);
    menuQuit_->setMenuRole(QAction::NoRole);

    QMenu* file = bar->addMenu(tr("File"));
    menuOpen_ = file->addAction(tr("Open..."));
    menuOpen_->setShortcut(QKeySequence::Open);
    recentMenu_ = file->addMenu(tr("Open Recent"));

    launchMenu_ = bar->addMenu(tr("Launch"));
    // The delegate inserts the documents above this separator and takes their positions as
    // indexes, so nothing may be put before it.
    launchMenu_->addSeparator();
    launchAll_ = launchMenu_->addAction(tr("Launch All"));

    setMinimumWidth(320);
}

void PlayerWindow::attachRecentDocuments(VXDocController* controller) {
    // Meant for one call: a second one with the same controller would connect Open twice.
    controller_ = controller;
    // Queued: the item that changed the list may be the one triggering.
    connect(controller, &VXDocController::recentDocumentsChanged, this, &PlayerWindow::fillRecentMenu,
            Qt::QueuedConnection);
    connect(menuOpen_, &QAction::triggered, controller, &VXDocController::openDocumentsFromPanel);
    fillRecentMenu();
}

void PlayerWindow::fillRecentMenu() {
    // Deletes the old items, which is why the signal arrives queued.
    recentMenu_->clear();
    if (!controller_) return;
    for (const QString& path : controller_->recentDocuments()) {
        QAction* item = recentMenu_->addAction(QFileInfo(path).fileName());
        item->setToolTip(path);
        // Each item keeps its full path, so two files of the same name still open separately. The
        // controller as context ends the connection when it is destroyed.
        connect(item, &QAction::triggered, controller_, [controller = controller_, path] { controller->openDocument(path, true); });
    }
    recentMenu_->addSeparator();
    QAction* clear = recentMenu_->addAction(tr("Clear Menu"));
    connect(clear, &QAction::triggered, controller_, &VXDocController::clearRecentDocuments);
}

}  // namespace vx
