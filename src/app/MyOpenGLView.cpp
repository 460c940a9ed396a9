/*
 * Keeps no target of its own: setViewTarget and viewTarget file it under the widget's pointer, and
 * painting fills the whole rect.
 */
#include "app/MyOpenGLView.h"

#include <QPainter>

#include "render/ViewTargets.h"

namespace vx {

MyOpenGLView::MyOpenGLView(QWidget* parent) : QWidget(parent) { setMinimumSize(16, 16); }

void MyOpenGLView::setTarget(Ref<Object> target) { setViewTarget(this, std::move(target)); }

Ref<Object> MyOpenGLView::target() const { return viewTarget(this); }

void MyOpenGLView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
}

}  // namespace vx
