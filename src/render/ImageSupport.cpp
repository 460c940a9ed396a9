/*
 * Registers the codec, the limits probe, the texture submitter and the metrics hook with the
 * classes that call them later. Installing only stores these and does no GL work; the probe makes
 * its short-lived context when it is called. It returns no limits if that context cannot be made
 * or made current.
 */
#include "render/ImageSupport.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "geometry/TextureSizes.h"
#include "geometry/VXImage.h"
#include "platform/Log.h"
#include "render/EglContext.h"
#include "render/QtImageCodec.h"
#include "render/TextureTable.h"
#include "render/VXOpenGLContext.h"
#include "render/VXOpenGLView.h"

namespace vx {

namespace {

uint32_t submitToTable(Object* bitmap, Object* old) {
    return TextureTable::shared().submitTexture(as<Bitmap>(bitmap), as<Bitmap>(old));
}

// A context of its own, made current on the calling thread and then let go, the caller's current
// context (if any) made current again.
std::optional<TextureLimits> probeLimits() {
    const EGLDisplay display = EglContext::display();
    const EGLContext previous = eglGetCurrentContext();
    // Making a context current again needs its draw and read surfaces too, so they are saved with
    // it.
    const EGLSurface draw = eglGetCurrentSurface(EGL_DRAW), read = eglGetCurrentSurface(EGL_READ);
    std::optional<TextureLimits> limits;
    try {
        EglContext probe;
        if (!probe.makeCurrent()) {
            log("VXImage could not create openGL context");
        } else {
            GLint maxTexture = 0, maxRectangle = 0;
            glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
            const auto* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
            if (extensions && std::strstr(extensions, "GL_EXT_texture_rectangle"))
                glGetIntegerv(GL_MAX_RECTANGLE_TEXTURE_SIZE, &maxRectangle);
            // The limits start at 0, and the rectangle one stays there without the extension.
            // Negative values are raised to 0 first, as -1 would become 4294967295 when cast.
            limits = TextureLimits{static_cast<uint32_t>(std::max(maxTexture, 0)), static_cast<uint32_t>(std::max(maxRectangle, 0))};
            probe.doneCurrent();
        }
    } catch (const std::exception& e) {
        logf("VXImage could not create pixel format (%s)", e.what());
    }
    // Runs after success and failure alike, once the probe object has been destroyed.
    if (previous != EGL_NO_CONTEXT) eglMakeCurrent(display, draw, read, previous);
    return limits;
}

}  // namespace

void installImageSupport() {
    // Static because its address is handed out and must stay valid after this function returns.
    static const QtImageCodec codec;
    ImageCodec::setShared(&codec);
    TextureSizes::setProbe(&probeLimits);
    VXOpenGLView::setTextureSubmitter(&submitToTable);
    VXOpenGLContext::setTextureMetricsHook(&VXImage::setTextureMetricsForBitmap);
}

}  // namespace vx
