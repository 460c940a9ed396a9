#pragma once
// The player's main window: only its menu bar, which holds the application menu (About, Hide and
// Quit), the File menu (Open, Open Recent) and the launch menu listing the embedded documents,
// with "Launch All" at its end. Documents show their own windows.
#include <QMainWindow>

class QAction;
class QMenu;

namespace vx {

class VXDocController;

class PlayerWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit PlayerWindow(QWidget* parent = nullptr);

    QMenu* applicationMenu() const { return applicationMenu_; }
    QAction* menuAbout() const { return menuAbout_; }
    QAction* menuHide() const { return menuHide_; }
    QAction* menuQuit() const { return menuQuit_; }
    QAction* menuOpen() const { return menuOpen_; }
    QMenu* recentMenu() const { return recentMenu_; }
    QMenu* launchMenu() const { return launchMenu_; }
    QAction* launchAllItem() const { return launchAll_; }

    // Lists the controller's recent documents (kept up to date) and opens the one chosen.
    void attachRecentDocuments(VXDocController* controller);

private:
    void fillRecentMenu();

    QMenu* applicationMenu_;
    QAction* menuAbout_;
    QAction* menuHide_;
    QAction* menuQuit_;
    QAction* menuOpen_;
    QMenu* recentMenu_;
    QMenu* launchMenu_;
    QAction* launchAll_;
    VXDocController* controller_ = nullptr;
};

}  // namespace vx
