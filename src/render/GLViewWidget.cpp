/*
 * Connects a view that may draw on any thread with a widget that paints on the main one. The
 * view's observer stores each finished frame in lastFrame_ under frameMutex_, and paintEvent shows
 * a copy of it. A paint first tries to draw a new frame itself, with painting_ set so that the
 * observer does not ask for yet another paint.
 */
#include "render/GLViewWidget.h"

#include <QMetaObject>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <chrono>

#include "core/Quelcom.h"
#include "core/VXDocument.h"
#include "render/ViewFactory.h"
#include "render/ViewTargets.h"

namespace vx {

GLViewWidget::GLViewWidget(QWidget* parent, Ref<VXOpenGLView> view)
    : QWidget(parent), view_(view ? std::move(view) : make<VXOpenGLView>(64, 64)) {
    setMinimumSize(16, 16);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The observer holds a bare this, and the view is shared and may outlive the widget, so the
    // destructor must clear it.
    view_->setFrameObserver([this](VXOpenGLView& v) { frameDrawn(v); });
}

GLViewWidget::~GLViewWidget() { view_->setFrameObserver(nullptr); }

void GLViewWidget::setTarget(Ref<Object> target) { setViewTarget(this, std::move(target)); }

Ref<Object> GLViewWidget::target() const { return viewTarget(this); }

void GLViewWidget::frameDrawn(VXOpenGLView& v) {
    QImage frame = v.frameImage();  // the view is locked: the frame just drawn
    {
        std::lock_guard lock(frameMutex_);
        lastFrame_ = std::move(frame);
    }
    // Asking for an update here would make each paint cause the next one, without end.
    if (painting_) return;  // the paint that drew it presents it
    // From any thread, never waiting: the main thread repaints when it gets there.
    QMetaObject::invokeMethod(this, qOverload<>(&QWidget::update), Qt::QueuedConnection);
}

QImage GLViewWidget::lastFrame() const {
    std::lock_guard lock(frameMutex_);
    return lastFrame_;
}

bool GLViewWidget::drawFrameForPaint() {
    VXDocument* doc = view_->document();
    bool taken = true;
    if (doc) {
        // The timed try itself, not a wait that serves main-thread tasks: no task runs in a paint.
        taken = doc->updateLock().tryAcquireFor(std::chrono::milliseconds(kUpdateLockTryMilliseconds));
        doc->relaxUpdateLock().release();
    }
    // taken starts out true, so a view without a document draws with no lock.
    if (!taken) return false;
    painting_ = true;
    view_->drawRect();
    painting_ = false;
    if (doc) doc->updateLock().release();
    return true;
}

void GLViewWidget::paintEvent(QPaintEvent*) {
    drawFrameForPaint();
    QPainter painter(this);
    const QImage frame = lastFrame();
    // No frame has been stored yet. The widget is marked as painting all its pixels, so it has to
    // fill itself.
    if (frame.isNull())
        painter.fillRect(rect(), Qt::black);
    else
        painter.drawImage(rect(), frame);
}

void GLViewWidget::resizeEvent(QResizeEvent* event) {
    const qreal ratio = devicePixelRatioF();
    // The view is sized in device pixels with fractions cut off: a width of 101 at ratio 1.5 gives
    // 151.
    view_->resize(static_cast<int>(event->size().width() * ratio), static_cast<int>(event->size().height() * ratio));
    QWidget::resizeEvent(event);
}

void GLViewWidget::registerViewClasses() {
    for (const char* name : {"MyOpenGLView", "QOpenGLWidget", "NSOpenGLView"})
        ViewFactory::registerClass(QString::fromLatin1(name), [](QWidget* parent) -> QWidget* { return new GLViewWidget(parent); });
}

}  // namespace vx
