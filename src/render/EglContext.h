#pragma once
// OpenGL contexts of our own, from EGL on Mesa's surfaceless platform: the same code runs with or
// without a display, and a context can be made current on any thread (one thread at a time).
//
// Every context is a desktop compatibility context (a core profile silently draws nothing in the
// fixed-function pipeline) and shares its objects with one process-wide root context, so that a
// texture uploaded through one view draws in all. Contexts draw into framebuffer objects
// (Framebuffer.h); they have no surface of their own.
#include <EGL/egl.h>

#include <string>

namespace vx {

class EglContext {
public:
    // A new context sharing with the root. Throws std::runtime_error when EGL or the driver
    // cannot give a compatibility context.
    EglContext();
    ~EglContext();
    EglContext(const EglContext&) = delete;
    EglContext& operator=(const EglContext&) = delete;

    // The root of the share group, made on first use; lives as long as the process.
    static EglContext& root();
    // The surfaceless display (initialised on first use).
    static EGLDisplay display();

    // Makes the context current on the calling thread, with no surface. False (and logged) when
    // EGL refuses, for instance while another thread has it current.
    bool makeCurrent();
    // Leaves the calling thread with no current context when this one is current.
    void doneCurrent();
    bool isCurrent() const;

    EGLContext handle() const noexcept { return context_; }
    // GL_VERSION and GL_RENDERER of the driver, read once from the root.
    static const std::string& versionString();
    static const std::string& rendererString();

private:
    struct RootTag {};
    explicit EglContext(RootTag);
    void create(EGLContext share);

    EGLContext context_ = EGL_NO_CONTEXT;
};

}  // namespace vx
