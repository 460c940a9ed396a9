/*
 * Holds a movie with its frame size and works out where in the widget it belongs. movieRect
 * combines the natural size with the area left by the controller bar and lets fitted do the
 * scaling; painting reads that rectangle afresh, so changes of movie or bar only need update().
 */
#include "app/VXMovieView.h"

#include <QDragEnterEvent>
#include <QPainter>

#include "render/ViewTargets.h"
#include "core/Quelcom.h"
#include "core/VXDocument.h"
#include "platform/BinarySemaphore.h"

namespace vx {

VXMovieView::VXMovieView(QWidget* parent) : QWidget(parent) { setAcceptDrops(true); }

void VXMovieView::setTarget(Ref<Object> target) { setViewTarget(this, std::move(target)); }

Ref<Object> VXMovieView::target() const { return viewTarget(this); }

void VXMovieView::setMovie(Ref<Object> movie, QSize naturalSize) {
    movie_ = std::move(movie);
    naturalSize_ = naturalSize;
    update();
    const Ref<Object> t = target();
    if (!t) return;
    if (VXDocument* doc = documentOfTarget(t.get())) {
        // The lock is taken just to learn that it is free and released at once, so this method
        // does not hold it while the target's action runs.
        if (!doc->updateLock().tryAcquire()) return;  // the running update set the movie
        doc->updateLock().release();
    }
    sendMyAction(*t, this);
}

void VXMovieView::setControllerVisible(bool visible) {
    controllerVisible_ = visible;
    update();
}

QRectF VXMovieView::frameworkMovieRect() const {
    QRectF r(rect());
    // Clamped so that a widget lower than the 16 of the bar gives height 0, for which fitted
    // returns the area unchanged.
    if (controllerVisible_) r.setHeight(std::max(0.0, r.height() - kControllerHeight));
    return r;
}

QRectF VXMovieView::fitted(QSizeF natural, QRectF available) {
    const double w = natural.width(), h = natural.height();
    const double W = available.width(), H = available.height();
    if (w <= 0 || h <= 0 || W <= 0 || H <= 0) return available;
    QRectF r = available;
    if (w / h >= W / H) {
        const double h2 = W / w * h;
        // A 320x240 movie in 400x400 gets h2 = 300 and top 50. setTop keeps the bottom edge and so
        // alters the height, which is why setHeight has to follow it.
        r.setTop(available.y() + (H - h2) / 2);
        r.setHeight(h2);
    } else {
        const double w2 = H / h * w;
        r.setLeft(available.x() + (W - w2) / 2);
        r.setWidth(w2);
    }
    return r;
}

QRectF VXMovieView::movieRect() const {
    // The framework's size at magnification 1.0 always counts the controller bar.
    QSizeF natural(naturalSize_.width(), naturalSize_.height() + kControllerHeight);
    if (!controllerVisible_) natural.setHeight(natural.height() - kControllerHeight);
    return fitted(natural, frameworkMovieRect());
}

void VXMovieView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    if (movie_) painter.fillRect(movieRect(), Qt::black);
}

void VXMovieView::dragEnterEvent(QDragEnterEvent* event) {
    QWidget::dragEnterEvent(event);
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

}  // namespace vx
