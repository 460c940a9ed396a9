#pragma once
// The OpenGL view on screen: a plain widget that presents the last frame of its VXOpenGLView.
// Frames drawn on other threads (a scene rendered during a pass) ask for a repaint without
// waiting; a repaint asked by the windowing system draws a new frame first, under the document's
// update lock taken for at most 0.1 s (skipped, and the last frame shown, while a pass runs).
// The relax lock is released either way, so that the update thread gets its turn.
//
// Interface files name it "MyOpenGLView" (and Qt's "QOpenGLWidget"); its target is kept in the
// associates table.
#include <QImage>
#include <QWidget>
#include <atomic>
#include <mutex>

#include "platform/Object.h"
#include "render/VXOpenGLView.h"

namespace vx {

class GLViewWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int kUpdateLockTryMilliseconds = 100;

    // A widget presenting `view`, or a new view of its own.
    explicit GLViewWidget(QWidget* parent = nullptr, Ref<VXOpenGLView> view = nullptr);
    ~GLViewWidget() override;

    VXOpenGLView& view() noexcept { return *view_; }
    void setTarget(Ref<Object> target);
    Ref<Object> target() const;

    // Draws a frame now as a paint does (the update-lock try included); false when it skipped.
    bool drawFrameForPaint();
    // The frame presented last.
    QImage lastFrame() const;

    // Enters the widget in the view factory under the names interface files use.
    static void registerViewClasses();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void frameDrawn(VXOpenGLView& view);

    Ref<VXOpenGLView> view_;
    mutable std::mutex frameMutex_;
    QImage lastFrame_;
    std::atomic<bool> painting_{false};
};

}  // namespace vx
