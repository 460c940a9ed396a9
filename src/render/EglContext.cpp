/*
 * Creates OpenGL contexts that need no window, on one EGL display set up once per process. A root
 * context is made first and the others share with it, so objects such as textures can be used
 * across them. Creating the root also reads the version and renderer strings, which is why both
 * getters go through root(). A failed display setup is not tried again, and creating a context
 * then throws.
 */
#include "render/EglContext.h"

#include <EGL/eglext.h>
#include <GL/gl.h>

#include <mutex>
#include <stdexcept>

#include "platform/Log.h"

namespace vx {

namespace {

struct DisplayState {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLConfig config = nullptr;
    std::string version;
    std::string renderer;
};

DisplayState& displayState() {
    static DisplayState state;
    static std::once_flag once;
    std::call_once(once, [] {
        EGLDisplay d = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (d == EGL_NO_DISPLAY) return;
        EGLint major = 0, minor = 0;
        if (!eglInitialize(d, &major, &minor)) return;
        if (!eglBindAPI(EGL_OPENGL_API)) return;
        // The sizes are minimums. The pbuffer bit is spelled out because eglChooseConfig asks for
        // window support by default.
        const EGLint attributes[] = {EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8,
                                     EGL_DEPTH_SIZE, 16, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                     EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_NONE};
        EGLConfig config = nullptr;
        EGLint count = 0;
        if (!eglChooseConfig(d, attributes, &config, 1, &count) || count < 1) return;
        // Stored only after each step has succeeded, so a display other than EGL_NO_DISPLAY means
        // the config is valid too.
        state.display = d;
        state.config = config;
    });
    return state;
}

}  // namespace

EGLDisplay EglContext::display() { return displayState().display; }

// The tag keeps the root from calling root() while root() is still creating it.
EglContext::EglContext(RootTag) { create(EGL_NO_CONTEXT); }

EglContext::EglContext() { create(root().context_); }

void EglContext::create(EGLContext share) {
    DisplayState& s = displayState();
    if (s.display == EGL_NO_DISPLAY) throw std::runtime_error("no EGL display for OpenGL (surfaceless platform)");
    const EGLint attributes[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT,
                                 EGL_NONE};
    // The bound API is a per-thread setting, and the setup above bound it only on the thread that
    // ran it.
    eglBindAPI(EGL_OPENGL_API);
    context_ = eglCreateContext(s.display, s.config, share, attributes);
    if (context_ == EGL_NO_CONTEXT) {
        throw std::runtime_error("EGL refused an OpenGL compatibility context (error " +
                                 std::to_string(eglGetError()) + ")");
    }
}

EglContext::~EglContext() {
    if (context_ == EGL_NO_CONTEXT) return;
    doneCurrent();
    eglDestroyContext(display(), context_);
}

EglContext& EglContext::root() {
    // Never destroyed: contexts of views closed at exit may still share with it.
    static EglContext* root = [] {
        auto* r = new EglContext(RootTag{});
        // Reading the strings needs a current context, which displaces the caller's, so that one
        // is remembered and put back below.
        EGLContext previous = eglGetCurrentContext();
        if (r->makeCurrent()) {
            DisplayState& s = displayState();
            const auto* v = reinterpret_cast<const char*>(glGetString(GL_VERSION));
            const auto* n = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
            s.version = v ? v : "";
            s.renderer = n ? n : "";
            r->doneCurrent();
        }
        if (previous != EGL_NO_CONTEXT) eglMakeCurrent(display(), EGL_NO_SURFACE, EGL_NO_SURFACE, previous);
        return r;
    }();
    return *root;
}

const std::string& EglContext::versionString() {
    root();
    return displayState().version;
}

const std::string& EglContext::rendererString() {
    root();
    return displayState().renderer;
}

bool EglContext::makeCurrent() {
    // An EGL context can be current on only one thread at a time, so the call below fails while
    // another thread holds this one.
    if (eglGetCurrentContext() == context_) return true;
    if (eglMakeCurrent(display(), EGL_NO_SURFACE, EGL_NO_SURFACE, context_)) return true;
    log("EGL could not make an OpenGL context current (error " + std::to_string(eglGetError()) + ")");
    return false;
}

void EglContext::doneCurrent() {
    // Another context that is current on this thread is left alone.
    if (eglGetCurrentContext() == context_) eglMakeCurrent(display(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

bool EglContext::isCurrent() const { return eglGetCurrentContext() == context_; }

}  // namespace vx
