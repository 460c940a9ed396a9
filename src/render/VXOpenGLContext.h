#pragma once
// An OpenGL context of a view: an EGL compatibility context sharing objects with the process's
// root, its recursive drawing lock and its renderer state. It is the DrawingContext that nodes
// draw through while it is current.
//
// lock / unlock count the depth of the recursive drawingLock. makerCurrentContext locks and makes
// the context current on the calling thread (and the thread's DrawingContext); flushBuffer
// flushes and unlocks. When the outermost lock is released the thread gets back the context that
// was current before, so the context can then be made current on another thread.
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "core/DrawingContext.h"
#include "core/VXRendererStack.h"
#include "render/EglContext.h"

namespace vx {

class VXOpenGLContext : public DrawingContext {
public:
    // Throws std::runtime_error when EGL cannot give a context.
    VXOpenGLContext();
    ~VXOpenGLContext() override;
    VXOpenGLContext(const VXOpenGLContext&) = delete;
    VXOpenGLContext& operator=(const VXOpenGLContext&) = delete;

    // The recursive drawing lock, without making the context current.
    void lock();
    void unlock();
    int mutexCount() const noexcept { return mutexCount_.load(std::memory_order_relaxed); }
    // lock, then make the context current on the calling thread. False (the lock still taken, to
    // be released by flushBuffer) when EGL refuses.
    bool makerCurrentContext();
    // glFlush, then unlock.
    void flushBuffer();

    VXRendererStack& state() override { return state_; }
    // resetState of the renderer state (a new frame's defaults, its frame lock taken).
    void resetState() { state_.resetState(); }

    DrawingView* knowledgeableView() const override { return view_; }
    void setKnowledgeableView(DrawingView* view) noexcept { view_ = view; }

    EglContext& egl() noexcept { return *egl_; }

    // DrawingContext, with OpenGL.
    void pushAttributes(uint32_t mask) override;
    void popAttributes() override;
    void matrixMode(uint32_t mode) override;
    void pushMatrix() override;
    void popMatrix() override;
    void loadIdentity() override;
    void multMatrix(const double* m) override;
    void loadMatrix(const double* m) override;
    void enable(uint32_t capability) override;
    void disable(uint32_t capability) override;
    void lineWidth(float width) override;
    void pointSize(float size) override;
    void color(float r, float g, float b, float a) override;
    void material(uint32_t face, uint32_t name, const float* rgba) override;
    void material(uint32_t face, uint32_t name, float value) override;
    void bindTexture(uint32_t target, uint32_t name) override;
    void texParameter(uint32_t target, uint32_t name, int32_t value) override;
    uint32_t boundTexture2D() override;
    void setTextureMetricsForBitmap(Object* bitmap) override;
    void begin(uint32_t primitive) override;
    void end() override;
    void vertex(float x, float y, float z) override;
    void texCoord(float s, float t) override;
    void normal(float x, float y, float z) override;
    void pushName(uint32_t name) override;
    void loadName(uint32_t name) override;
    void popName() override;
    void passThrough(float token) override;

    // How the image class writes texture metrics into a renderer state (installed by the image
    // layer; until then the container's own bitmap size and stretch properties are used).
    using TextureMetricsHook = void (*)(VXRendererStack& state, Object* bitmap);
    static void setTextureMetricsHook(TextureMetricsHook hook) noexcept;

private:
    std::unique_ptr<EglContext> egl_;
    std::recursive_mutex drawingLock_;
    std::atomic<int> mutexCount_{0};
    VXRendererStack state_;
    DrawingView* view_ = nullptr;
    // Written by the lock holder only: what the thread had current before the outermost
    // makerCurrentContext, given back when the lock is left.
    bool madeCurrent_ = false;
    struct SavedCurrent {
        uint32_t mask = 0;
        float color[4] = {1, 1, 1, 1};
        float normal[3] = {0, 0, 1};
        float texCoord[4] = {0, 0, 0, 1};
    };
    std::vector<SavedCurrent> savedCurrent_;
    EGLContext previousEgl_ = EGL_NO_CONTEXT;
    DrawingContext* previousDrawing_ = nullptr;
};

}  // namespace vx
