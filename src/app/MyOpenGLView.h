#pragma once
// The OpenGL view of interface files, as far as the shell knows it: a plain widget that holds the
// place of the view in a window and keeps its target in the associates table. The renderer
// registers its own view class under the same names when it lands (drawing through EGL on the
// native window of a plain widget); until then this widget draws a black field.
#include <QWidget>

#include "platform/Object.h"

namespace vx {


class MyOpenGLView : public QWidget {
    Q_OBJECT
public:
    explicit MyOpenGLView(QWidget* parent = nullptr);
    void setTarget(Ref<Object> target);
    Ref<Object> target() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace vx
