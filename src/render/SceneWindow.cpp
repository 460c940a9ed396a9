/*
 * Shows the frames a scene view draws and passes mouse input back to it in the view's own pixels.
 * Each drawn frame reaches the observer, which stores the image in a mutex-guarded slot and posts
 * an update to the main thread; paintEvent then paints only that stored image and never draws the
 * scene itself. The window around the widget switches between a normal layout and full screen, and
 * fullScreen_ records which margins, controls and geometry are in force.
 */
#include "render/SceneWindow.h"

#include <QAction>
#include <QBuffer>
#include <QDrag>
#include <QMimeData>
#include <QPixmap>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include <chrono>

#include "core/VXDocument.h"
#include "platform/MainThread.h"
#include "core/Quelcom.h"
#include "render/VXSceneView.h"

namespace vx {

// The frame handed from the drawing thread to the widget: the observer copies it here and asks
// the main thread to repaint, which finds the widget only while it lives.
struct SceneViewWidget::FrameSlot {
    std::mutex mutex;
    QImage frame;
    QPointer<SceneViewWidget> widget;  // main thread only
};

SceneViewWidget::SceneViewWidget(VXSceneView* view, QWidget* parent)
    : QWidget(parent), view_(view), slot_(std::make_shared<FrameSlot>()) {
    slot_->widget = this;
    // With this attribute Qt does not erase the background first, so paintEvent has to fill the
    // whole rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(16, 16);
    // Held weakly by the observer: a frame that finishes after the widget has gone finds no slot
    // and is dropped.
    std::weak_ptr<FrameSlot> weak = slot_;
    view_->setFrameObserver([weak](VXOpenGLView& v) {
        std::shared_ptr<FrameSlot> slot = weak.lock();
        if (!slot) return;
        // Fetched before the lock is taken, so that a paint on the main thread waits only for a
        // move.
        QImage frame = v.frameImage();
        {
            std::lock_guard lock(slot->mutex);
            slot->frame = std::move(frame);
        }
        MainThread::post([slot] {
            if (slot->widget) slot->widget->update();
        });
    });
}

// The view is reference-counted and can outlive the widget, so its observer is taken back here.
SceneViewWidget::~SceneViewWidget() { view_->setFrameObserver({}); }

QImage SceneViewWidget::lastFrame() const {
    std::lock_guard lock(slot_->mutex);
    return slot_->frame;
}

void SceneViewWidget::redisplay() {
    VXDocument* doc = view_->document();
    // A pass draws scenes itself; a paint that cannot get in within 0.1 s keeps the last frame.
    if (doc && !doc->updateLock().tryAcquireFor(std::chrono::milliseconds(100))) return;
    if (doc) doc->relaxUpdateLock().release();
    view_->drawRect();
    if (doc) doc->updateLock().release();
    update();
}

// Converts the view's pixels to logical units: 801 pixels at a device ratio of 2 give 400, the
// fraction being cut.
QSize SceneViewWidget::sizeHint() const {
    const qreal dpr = devicePixelRatioF();
    return QSize(int(view_->pixelsWide() / dpr), int(view_->pixelsHigh() / dpr));
}

QRectF SceneViewWidget::pictureRect() const {
    const qreal dpr = devicePixelRatioF();
    const QSizeF picture(view_->pixelsWide() / dpr, view_->pixelsHigh() / dpr);
    if (picture.isEmpty()) return {};
    // The smaller ratio fits both sides. A 400 x 200 picture in an 800 x 600 widget has ratios 2
    // and 3, so it is shown at 800 x 400 with its top at 100.
    const qreal s = std::min(width() / picture.width(), height() / picture.height());
    const QSizeF shown = picture * s;
    return QRectF(QPointF((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown);
}

// Undoes pictureRect's scaling and turns y upwards. In that same example, at a device ratio of 1,
// the widget point (400, 300) becomes (200, (500 - 300) * 0.5) = (200, 100). Points outside the
// picture are not clamped: a y of 550 gives -25.
QPointF SceneViewWidget::toView(QPointF p) const {
    const QRectF r = pictureRect();
    if (r.isEmpty()) return {};
    const qreal sx = view_->pixelsWide() / r.width(), sy = view_->pixelsHigh() / r.height();
    return QPointF((p.x() - r.left()) * sx, (r.bottom() - p.y()) * sy);
}

void SceneViewWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // An opaque scene covers the widget; a transparent one ("OPACITY" 0) shows the window behind
    // wherever its frame is not opaque.
    painter.fillRect(rect(), view_->surfaceOpacity() ? QColor(Qt::black) : palette().window().color());
    const QImage frame = lastFrame();
    if (frame.isNull()) return;
    // Opaque: the frame's alpha is ignored.
    painter.drawImage(pictureRect(), view_->surfaceOpacity() ? frame.convertToFormat(QImage::Format_RGBX8888) : frame);
}

void SceneViewWidget::showEvent(QShowEvent*) { redisplay(); }

void SceneViewWidget::mousePressEvent(QMouseEvent* e) {
    const QPointF p = toView(e->position());
    view_->mouseDown(float(p.x()), float(p.y()));
}

void SceneViewWidget::mouseMoveEvent(QMouseEvent* e) {
    if (!(e->buttons() & Qt::LeftButton)) return;
    const QPointF p = toView(e->position());
    const QImage picture = view_->mouseDragged(float(p.x()), float(p.y()));
    if (picture.isNull()) return;
    // The scene's picture dragged out as TIFF, sliding back when dropped nowhere.
    auto* mime = new QMimeData;
    QByteArray tiff;
    QBuffer buffer(&tiff);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "TIFF");
    mime->setData(QStringLiteral("image/tiff"), tiff);
    mime->setImageData(picture);
    // The drag takes ownership of the mime data and Qt disposes of the drag, so neither is deleted
    // here. exec returns only when the drag has ended.
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    drag->setPixmap(QPixmap::fromImage(picture));
    drag->exec(Qt::CopyAction);
}

void SceneViewWidget::mouseReleaseEvent(QMouseEvent* e) {
    const QPointF p = toView(e->position());
    view_->mouseUp(float(p.x()), float(p.y()));
}

SceneWindow::SceneWindow(VXSceneView* view, std::function<void(bool)> onFlip) {
    setAttribute(Qt::WA_DeleteOnClose, false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 4);
    layout->setSpacing(4);
    menuBar_ = new QMenuBar(this);
    layout->setMenuBar(menuBar_);
    viewMenu_ = menuBar_->addMenu(tr("View"));
    screensMenu_ = viewMenu_->addMenu(tr("Full Screen On"));
    // Rebuilt at each opening, because screens can be connected or removed while the window lives.
    connect(screensMenu_, &QMenu::aboutToShow, this, &SceneWindow::fillScreensMenu);
    fillScreensMenu();
    QAction* toggle = viewMenu_->addAction(tr("Full Screen"));
    toggle->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
    toggle->setShortcutContext(Qt::WindowShortcut);
    addAction(toggle);  // the shortcut works while the menu bar is hidden
    connect(toggle, &QAction::triggered, this, &SceneWindow::toggleFullScreen);

    viewWidget_ = new SceneViewWidget(view, this);
    layout->addWidget(viewWidget_, 1);
    flip_ = new QCheckBox(tr("flip"), this);
    layout->addWidget(flip_, 0, Qt::AlignLeft);
    connect(flip_, &QCheckBox::toggled, this, [onFlip = std::move(onFlip)](bool on) {
        if (onFlip) onFlip(on);
    });
    fitToView();
}

SceneWindow::~SceneWindow() = default;

void SceneWindow::setFlipState(bool on) {
    // setChecked would emit toggled and so call onFlip as if the user had clicked; the signals
    // stay blocked until this returns.
    QSignalBlocker quiet(flip_);
    flip_->setChecked(on);
}

void SceneWindow::fitToView() {
    if (fullScreen_) return;
    // The raised minimum makes adjustSize give the widget the view's full size; lowering it again
    // afterwards lets the user shrink the window.
    viewWidget_->setMinimumSize(viewWidget_->sizeHint());
    adjustSize();
    viewWidget_->setMinimumSize(16, 16);
    viewWidget_->updateGeometry();
}

void SceneWindow::redisplay() { viewWidget_->redisplay(); }

void SceneWindow::fillScreensMenu() {
    screensMenu_->clear();
    int n = 1;
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect g = screen->geometry();
        QAction* a = screensMenu_->addAction(
            tr("Screen %1: %2 (%3 x %4)").arg(n++).arg(screen->name()).arg(g.width()).arg(g.height()));
        // The screen may vanish between filling the menu and choosing the entry; the pointer is
        // then null and nothing happens.
        QPointer<QScreen> target = screen;
        connect(a, &QAction::triggered, this, [this, target] {
            if (target) showFullScreenOn(target);
        });
    }
}

void SceneWindow::showFullScreenOn(QScreen* screen) {
    if (!screen) return;
    // Saved only on entry: moving from one screen to another in full screen must not overwrite the
    // normal geometry.
    if (!fullScreen_) normalGeometry_ = geometry();
    fullScreen_ = true;
    menuBar_->hide();
    flip_->hide();
    layout()->setContentsMargins(0, 0, 0, 0);
    // A window that was never shown may have no native handle yet, and setScreen below needs one.
    if (!isVisible()) show();
    if (QWindow* handle = windowHandle()) handle->setScreen(screen);
    setGeometry(screen->geometry());
    showFullScreen();
    activateWindow();
}

void SceneWindow::leaveFullScreen() {
    if (!fullScreen_) return;
    // Cleared first, because fitToView returns at once while the flag is set. That call resizes
    // the window, so what lasts of the saved geometry is its position.
    fullScreen_ = false;
    showNormal();
    menuBar_->show();
    flip_->show();
    layout()->setContentsMargins(0, 0, 0, 4);
    if (normalGeometry_.isValid()) setGeometry(normalGeometry_);
    fitToView();
}

void SceneWindow::toggleFullScreen() {
    if (fullScreen_)
        leaveFullScreen();
    else
        showFullScreenOn(screen());
}

void SceneWindow::closeEvent(QCloseEvent* e) {
    // Restores the menu bar, check box and margins before hiding, so that the next show starts in
    // the normal layout.
    leaveFullScreen();
    hide();
    e->ignore();
}

void SceneWindow::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape && fullScreen_) {
        leaveFullScreen();
        return;
    }
    QWidget::keyPressEvent(e);
}

}  // namespace vx
