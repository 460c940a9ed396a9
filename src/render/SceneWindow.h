#pragma once
// The window of a scene: its view, shown as the view's last frame, with the "flip" check box
// under it and a "View" menu. The view can go full screen on a screen the user picks (the menu, or
// Ctrl+Shift+F for the screen the window is on; Escape or the shortcut again leaves), the way a
// scene is shown on a projector; this belongs to the window and is not saved in the document.
//
// Closing the window hides it. Mouse presses, drags and releases over the picture go to the view
// in its own pixels, with the origin at the bottom left. Main thread only.
#include <QImage>
#include <QWidget>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/Object.h"

class QCheckBox;
class QMenu;
class QMenuBar;
class QScreen;

namespace vx {

class VXSceneView;

// Paints the view's last frame scaled to fit (keeping its proportions) and hands the mouse on.
class SceneViewWidget : public QWidget {
    Q_OBJECT
public:
    explicit SceneViewWidget(VXSceneView* view, QWidget* parent = nullptr);
    ~SceneViewWidget() override;

    VXSceneView* view() const noexcept { return view_.get(); }
    // The last frame the view drew (upright).
    QImage lastFrame() const;
    // Draws a frame on this thread (the document's update lock tried for 0.1 s first, as every
    // paint does), then shows it.
    void redisplay();
    // Where the frame is shown inside the widget, and a widget point in view pixels from the
    // bottom-left corner.
    QRectF pictureRect() const;
    QPointF toView(QPointF widgetPoint) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    // A widget coming into view draws a frame of its own (the last one may predate it).
    void showEvent(QShowEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    struct FrameSlot;
    Ref<VXSceneView> view_;
    std::shared_ptr<FrameSlot> slot_;
};

class SceneWindow : public QWidget {
    Q_OBJECT
public:
    // `onFlip` is called when the user ticks or clears the check box.
    SceneWindow(VXSceneView* view, std::function<void(bool)> onFlip);
    ~SceneWindow() override;

    SceneViewWidget* viewWidget() const noexcept { return viewWidget_; }
    QCheckBox* flipBox() const noexcept { return flip_; }
    QMenu* viewMenu() const noexcept { return viewMenu_; }
    void setFlipState(bool on);
    // The window's size fits the view's again.
    void fitToView();
    void redisplay();

    // Full screen on `screen` (the menus and the check box hidden), and back.
    void showFullScreenOn(QScreen* screen);
    void leaveFullScreen();
    bool isFullScreenMode() const noexcept { return fullScreen_; }
    // Full screen on the window's screen, or back.
    void toggleFullScreen();

protected:
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void fillScreensMenu();

    SceneViewWidget* viewWidget_ = nullptr;
    QCheckBox* flip_ = nullptr;
    QMenuBar* menuBar_ = nullptr;
    QMenu* viewMenu_ = nullptr;
    QMenu* screensMenu_ = nullptr;
    bool fullScreen_ = false;
    QRect normalGeometry_;
};

}  // namespace vx
