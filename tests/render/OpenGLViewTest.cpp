// Views: frames into their own framebuffer, the recursive drawing lock across threads, shared
// textures between views, captures with their byte layouts, and a failing frame that still ends.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "core/DrawingContext.h"
#include "core/VXRendererStack.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "render/GLContext.h"
#include "render/VXOpenGLView.h"

namespace vx::test {
namespace {

// Fills the lower half (or all) of the view with a colour, in normalised device coordinates.
void fill(float r, float g, float b, float top = 1.0f) {
    glDisable(GL_LIGHTING);
    glColor4f(r, g, b, 1.0f);
    glBegin(GL_QUADS);
    glVertex2f(-1, -1);
    glVertex2f(1, -1);
    glVertex2f(1, top);
    glVertex2f(-1, top);
    glEnd();
}

class HalfRedView : public VXOpenGLView {
public:
    using VXOpenGLView::VXOpenGLView;
    void drawContents() override {
        fill(1, 0, 0, 0.0f);  // the bottom half
        stateDepthInFrame = drawingContext().state().depth();
        stateAnchorInFrame = drawingContext().state().getFlag(VXRendererStack::kAnchorFlag);
    }
    size_t stateDepthInFrame = 0;
    int stateAnchorInFrame = 0;
};

RGBA at(const std::vector<uint8_t>& rgba, int w, int x, int y) {
    const uint8_t* p = rgba.data() + (static_cast<size_t>(y) * w + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

TEST(OpenGLView, AFrameClearsToTheBackgroundDrawsItsContentsAndIsAnnounced) {
    HalfRedView view(40, 20);
    view.setBackgroundColor(0.0f, 0.0f, 1.0f, 1.0f);
    std::atomic<int> refreshed{0};
    auto token = NotificationCenter::defaultCenter().addObserver("ViewRefreshed", &view,
                                                                 [&](const Notification&) { ++refreshed; });
    view.drawRect();
    NotificationCenter::defaultCenter().removeObserver(token);
    const std::vector<uint8_t> pixels = view.readPixels();
    EXPECT_EQ(at(pixels, 40, 20, 5), (RGBA{255, 0, 0, 255}));
    EXPECT_EQ(at(pixels, 40, 20, 15), (RGBA{0, 0, 255, 255}));
    EXPECT_EQ(refreshed.load(), 1);
    EXPECT_EQ(view.frameCounter(), 1);
    EXPECT_TRUE(view.glContextInitialized());
    // The frame ran on a reset renderer state, and finished it.
    EXPECT_EQ(view.stateDepthInFrame, 1u);
    EXPECT_EQ(view.stateAnchorInFrame, 5);
    EXPECT_FALSE(view.openGLContext().state().inFrame());
    EXPECT_EQ(view.openGLContext().mutexCount(), 0);
    EXPECT_EQ(DrawingContext::current(), nullptr);
}

TEST(OpenGLView, NestedLocksOfTwoViewsGiveBackTheOuterContext) {
    VXOpenGLView a(8, 8), b(8, 8);
    {
        ViewLock outer(a);
        EXPECT_EQ(DrawingContext::current(), &a.drawingContext());
        {
            ViewLock inner(b);
            EXPECT_EQ(DrawingContext::current(), &b.drawingContext());
            ViewLock again(a);  // recursive on a, inside b
            EXPECT_EQ(DrawingContext::current(), &a.drawingContext());
            EXPECT_EQ(a.openGLContext().mutexCount(), 2);
        }
        EXPECT_EQ(DrawingContext::current(), &a.drawingContext());
        EXPECT_TRUE(a.openGLContext().egl().isCurrent());
        glClearColor(0, 1, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    EXPECT_EQ(DrawingContext::current(), nullptr);
    EXPECT_EQ(at(a.readPixels(), 8, 4, 4), (RGBA{0, 255, 0, 255}));
}

TEST(OpenGLView, ARenderOnAnotherThreadWaitsForTheHolderOfTheLock) {
    HalfRedView view(16, 16);
    std::mutex m;
    std::condition_variable cv;
    bool started = false;
    std::atomic<bool> drawn{false};
    std::thread renderer;
    {
        ViewLock held(view);
        renderer = std::thread([&] {
            {
                std::lock_guard l(m);
                started = true;
            }
            cv.notify_one();
            view.drawRect();  // must wait for the main thread's unlock
            drawn = true;
        });
        std::unique_lock l(m);
        cv.wait(l, [&] { return started; });
        // Whatever the other thread does meanwhile, it cannot draw into the view now.
        for (int i = 0; i < 200; ++i) {
            glClearColor(0, 1, 0, 1);
            glClear(GL_COLOR_BUFFER_BIT);
            glFinish();
            ASSERT_FALSE(drawn.load());
            ASSERT_EQ(view.frameCounter(), 0);
        }
    }
    renderer.join();
    EXPECT_EQ(view.frameCounter(), 1);
    EXPECT_EQ(at(view.readPixels(), 16, 8, 2), (RGBA{255, 0, 0, 255}));
}

TEST(OpenGLView, ATextureMadeThroughOneViewDrawsInAnother) {
    VXOpenGLView first(8, 8), second(8, 8);
    EXPECT_EQ(first.textureDelegate(), nullptr);
    GLuint texture = 0;
    {
        ViewLock locked(second);
        const uint8_t texel[4] = {10, 200, 30, 255};
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    }
    {
        ViewLock locked(first);
        glDisable(GL_LIGHTING);
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, texture);
        glColor4f(1, 1, 1, 1);
        glBegin(GL_QUADS);
        glTexCoord2f(0, 0); glVertex2f(-1, -1);
        glTexCoord2f(1, 0); glVertex2f(1, -1);
        glTexCoord2f(1, 1); glVertex2f(1, 1);
        glTexCoord2f(0, 1); glVertex2f(-1, 1);
        glEnd();
        glDeleteTextures(1, &texture);
    }
    EXPECT_EQ(at(first.readPixels(), 8, 4, 4), (RGBA{10, 200, 30, 255}));
}

class TopRedBottomBlue : public VXOpenGLView {
public:
    using VXOpenGLView::VXOpenGLView;
    void drawContents() override {
        fill(1, 0, 0);        // all red...
        fill(0, 0, 1, 0.0f);  // ...then the bottom half blue
    }
};

TEST(OpenGLView, CapturesKeepTheirRowOrderAndByteLayout) {
    TopRedBottomBlue view(320, 20);
    view.drawRect();
    // Bottom-up RGBA: row 0 is the bottom row (blue). A smaller picture gets the frame's corner.
    QImage raw = view.captureIntoSize(320, 20);
    EXPECT_EQ(QColor(raw.pixel(5, 0)), QColor(0, 0, 255));
    EXPECT_EQ(QColor(raw.pixel(5, 19)), QColor(255, 0, 0));
    QImage corner = view.captureIntoSize(8, 4);
    EXPECT_EQ(QColor(corner.pixel(7, 3)), QColor(0, 0, 255));
    // Upright RGB, scaled.
    QImage upright = view.capture(0, 0, 320, 20, 160, 10);
    EXPECT_EQ(upright.size(), QSize(160, 10));
    EXPECT_EQ(QColor(upright.pixel(80, 1)), QColor(255, 0, 0));
    EXPECT_EQ(QColor(upright.pixel(80, 8)), QColor(0, 0, 255));
    // A, R, G, B bytes with rows 324 pixels apart; the padding keeps its canary.
    std::vector<uint8_t> dump(324 * 4 * 2, 0xEE);
    view.dumpRect(0, 0, 320, 2, dump.data());
    const uint8_t blue[4] = {255, 0, 0, 255};
    EXPECT_EQ(std::memcmp(dump.data(), blue, 4), 0);
    EXPECT_EQ(std::memcmp(dump.data() + 324 * 4, blue, 4), 0);
    EXPECT_EQ(std::memcmp(dump.data() + 319 * 4, blue, 4), 0);
    for (int i = 320 * 4; i < 324 * 4; ++i) ASSERT_EQ(dump[i], 0xEE) << i;
}

class FailingView : public VXOpenGLView {
public:
    using VXOpenGLView::VXOpenGLView;
    void drawContents() override {
        drawingContext().state().push();  // left unbalanced by the failure
        throw std::runtime_error("a node failed to draw");
    }
};

TEST(OpenGLView, AFailureInsideAFrameIsLoggedAndTheFrameEndsCleanly) {
    FailingView view(8, 8);
    LogCapture log;
    view.drawRect();
    EXPECT_TRUE(log.contains("a node failed to draw"));
    EXPECT_FALSE(view.openGLContext().state().inFrame());
    EXPECT_EQ(view.openGLContext().mutexCount(), 0);
    // Another thread can take the view and draw a frame after it.
    std::thread again([&] { view.drawRect(); });
    again.join();
    EXPECT_EQ(view.frameCounter(), 2);
}

TEST(OpenGLView, FrameRateOverTheLast25FramesAndTheRotatingStipple) {
    FrameRateRing ring;
    float fps = 0;
    for (int frame = 1; frame <= 26; ++frame) fps = ring.record(100.0 + 0.04 * frame);
    // The 26th frame is the first with 25 stamps of steady frames behind it.
    EXPECT_NEAR(fps, 25.0 / 0.96, 1e-3);
    EXPECT_EQ(rotateStipple(0x3C1E), 0x783C);
    EXPECT_EQ(rotateStipple(0x8001), 0x0003);
    VXOpenGLView view(4, 4);
    view.scheduledDisplay();
    EXPECT_EQ(view.stipple(), 0x783C);
    EXPECT_EQ(view.stipple2(), 0x0603);
    EXPECT_EQ(view.frameCounter(), 1);
}

}  // namespace
}  // namespace vx::test
