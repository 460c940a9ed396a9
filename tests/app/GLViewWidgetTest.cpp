// The OpenGL view on screen: a paint draws a frame only when the document's update lock comes
// within the paint's try (and always lets the relax lock go); frames drawn on another thread are
// presented by the next paint.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <thread>

#include "core/Quelcom.h"
#include "core/VXDocument.h"
#include "render/GLViewWidget.h"

using namespace vx;

namespace {

class GreenView : public VXOpenGLView {
public:
    GreenView() : VXOpenGLView(64, 48) {}
    void drawContents() override {
        glDisable(GL_LIGHTING);
        glColor4f(0.0f, 0.8f, 0.2f, 1.0f);
        glBegin(GL_TRIANGLES);
        glVertex2f(-0.8f, -0.8f);
        glVertex2f(0.8f, -0.8f);
        glVertex2f(0.0f, 0.8f);
        glEnd();
    }
};

TEST(GLViewWidgetTest, APaintDrawsOnlyUnderTheUpdateLockAndPresentsTheLastFrame) {
    Ref<VXDocument> doc = make<VXDocument>();
    Ref<GreenView> view = make<GreenView>();
    view->setDocument(doc.get());
    GLViewWidget widget(nullptr, view);
    widget.resize(160, 120);
    widget.show();
    QApplication::processEvents();

    // A pass holds the update lock: the paint gives up after its try, the relax lock is free.
    doc->updateLock().acquire();
    const int before = view->frameCounter();
    EXPECT_FALSE(widget.drawFrameForPaint());
    EXPECT_EQ(view->frameCounter(), before);
    EXPECT_TRUE(doc->relaxUpdateLock().tryAcquire());
    doc->updateLock().release();

    EXPECT_TRUE(widget.drawFrameForPaint());
    EXPECT_EQ(view->frameCounter(), before + 1);
    EXPECT_TRUE(doc->updateLock().tryAcquire()) << "the paint gives the update lock back";
    doc->updateLock().release();

    // A frame drawn on another thread (as the update thread renders scenes) is what shows.
    view->setBackgroundColor(0.2f, 0.2f, 0.6f, 1.0f);
    std::thread update([&] { view->drawRect(); });
    update.join();
    const QImage frame = widget.lastFrame();
    ASSERT_EQ(frame.size(), QSize(160, 120));
    EXPECT_EQ(QColor(frame.pixel(5, 5)), QColor(51, 51, 153));      // background, top left
    EXPECT_EQ(QColor(frame.pixel(80, 80)), QColor(0, 204, 51));     // inside the triangle
    QApplication::processEvents();
    const QImage shown = widget.grab().toImage();
    EXPECT_EQ(QColor(shown.pixel(80, 80)), QColor(0, 204, 51));
    shown.save(QStringLiteral("/tmp/vexilo-glview-widget.png"));
    doc->close();
}

}  // namespace
