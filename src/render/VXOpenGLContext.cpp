/*
 * Passes drawing calls on to OpenGL for one view's context and controls which thread may use that
 * context. Drawing is bracketed by makerCurrentContext and flushBuffer: the first takes the lock,
 * notes what the thread had current and switches; the second flushes and, when the outermost lock
 * goes, switches back. Both go through lock and unlock, which count the depth, so brackets can
 * nest. The drawing calls need the context current; pushAttributes and popAttributes also keep a
 * stack of their own beside GL's.
 */
#include "render/VXOpenGLContext.h"

#include <GL/gl.h>

#include <atomic>

#include "collections/TextureImage.h"
#include "platform/Log.h"
#include "platform/Object.h"

namespace vx {

// The methods below hand their uint32_t arguments to GL untranslated, so the gl:: constants have
// to equal GL's own; a mismatch stops the build.
static_assert(gl::kTexture2D == GL_TEXTURE_2D && gl::kTextureRectangle == 0x84F5);
static_assert(gl::kCurrentBit == GL_CURRENT_BIT && gl::kLineBit == GL_LINE_BIT && gl::kLightingBit == GL_LIGHTING_BIT);
static_assert(gl::kEnableBit == GL_ENABLE_BIT && gl::kTextureBit == GL_TEXTURE_BIT && gl::kPointBit == GL_POINT_BIT);
static_assert(gl::kModelView == GL_MODELVIEW && gl::kProjection == GL_PROJECTION && gl::kTexture == GL_TEXTURE);
static_assert(gl::kFrontAndBack == GL_FRONT_AND_BACK && gl::kAmbientAndDiffuse == GL_AMBIENT_AND_DIFFUSE);
static_assert(gl::kClamp == GL_CLAMP && gl::kRepeat == GL_REPEAT && gl::kTextureBinding2D == GL_TEXTURE_BINDING_2D);
static_assert(gl::kTriangleFan == GL_TRIANGLE_FAN && gl::kLineStrip == GL_LINE_STRIP && gl::kPolygon == GL_POLYGON);
static_assert(gl::kEmission == GL_EMISSION && gl::kShininess == GL_SHININESS && gl::kSpecular == GL_SPECULAR);

namespace {

std::atomic<VXOpenGLContext::TextureMetricsHook> metricsHook{nullptr};

// Until the image layer installs its own: the bitmap's pixel size, the reciprocals of its stretch
// properties (1 where absent) as the coordinate extents, a 2-D texture.
void plainTextureMetrics(VXRendererStack& state, Object* bitmap) {
    const auto* image = dynamic_cast<const TextureImage*>(bitmap);
    float w = 0, h = 0, s = 1, t = 1;
    if (image) {
        w = static_cast<float>(image->pixelsWide());
        h = static_cast<float>(image->pixelsHigh());
        float v = 0;
        // A zero stretch is skipped like an absent one, so the division cannot give infinity; a
        // stretchS of 0.5 gives an S extent of 2.
        if (image->floatProperty("stretchS", v) && v != 0) s = 1.0f / v;
        if (image->floatProperty("stretchT", v) && v != 0) t = 1.0f / v;
    }
    state.setParameter(VXRendererStack::kTextureWidthParameter, w);
    state.setParameter(VXRendererStack::kTextureHeightParameter, h);
    // A null bitmap, or one that is no TextureImage, fails the cast and gets zero extents as well
    // as zero size; the extent of 1 is for images without a stretch.
    state.setParameter(VXRendererStack::kStretchSParameter, image ? s : 0);
    state.setParameter(VXRendererStack::kStretchTParameter, image ? t : 0);
    state.setFlag(VXRendererStack::kRectangleTextureFlag, 0);
}

}  // namespace

void VXOpenGLContext::setTextureMetricsHook(TextureMetricsHook hook) noexcept { metricsHook.store(hook); }

VXOpenGLContext::VXOpenGLContext() : egl_(std::make_unique<EglContext>()) {}

VXOpenGLContext::~VXOpenGLContext() {
    if (DrawingContext::current() == this) DrawingContext::setCurrent(nullptr);
}

void VXOpenGLContext::lock() {
    drawingLock_.lock();
    mutexCount_.fetch_add(1, std::memory_order_relaxed);
}

void VXOpenGLContext::unlock() {
    // fetch_sub answers the count before the decrement, so 1 means the outermost lock is going; an
    // inner unlock sees 2 or more and restores nothing. The switch back happens before the mutex
    // is released, since an EGL context can be current on only one thread at a time.
    if (mutexCount_.fetch_sub(1, std::memory_order_relaxed) == 1 && madeCurrent_) {
        madeCurrent_ = false;
        DrawingContext::setCurrent(previousDrawing_);
        if (previousEgl_ != EGL_NO_CONTEXT)
            eglMakeCurrent(EglContext::display(), EGL_NO_SURFACE, EGL_NO_SURFACE, previousEgl_);
        else
            egl_->doneCurrent();
        previousEgl_ = EGL_NO_CONTEXT;
        previousDrawing_ = nullptr;
    }
    drawingLock_.unlock();
}

bool VXOpenGLContext::makerCurrentContext() {
    lock();
    if (madeCurrent_) {
        // Nested: another view's context may have been made current in between.
        DrawingContext::setCurrent(this);
        return egl_->makeCurrent();
    }
    previousEgl_ = eglGetCurrentContext();
    // If this context was already current, none is recorded, so that the last unlock releases it
    // from the thread instead of leaving it bound.
    if (previousEgl_ == egl_->handle()) previousEgl_ = EGL_NO_CONTEXT;
    previousDrawing_ = DrawingContext::current();
    if (previousDrawing_ == this) previousDrawing_ = nullptr;
    madeCurrent_ = true;
    DrawingContext::setCurrent(this);
    return egl_->makeCurrent();
}

void VXOpenGLContext::flushBuffer() {
    // After a refused makerCurrentContext another context, or none, may be current, and the flush
    // is left out; the unlock is still due.
    if (egl_->isCurrent()) glFlush();
    unlock();
}

void VXOpenGLContext::pushAttributes(uint32_t mask) {
    // Mesa 22 loses the current colour of an outer push when pushes of the current group nest
    // (push, colour, push, pop, pop leaves the inner colour): the current values are kept here
    // and given back on pop.
    SavedCurrent saved;
    saved.mask = mask;
    if (mask & GL_CURRENT_BIT) {
        glGetFloatv(GL_CURRENT_COLOR, saved.color);
        glGetFloatv(GL_CURRENT_NORMAL, saved.normal);
        glGetFloatv(GL_CURRENT_TEXTURE_COORDS, saved.texCoord);
    }
    // An entry goes in for any mask, even without the current bit, so this stack stays level with
    // GL's attribute stack.
    savedCurrent_.push_back(saved);
    glPushAttrib(mask);
}
void VXOpenGLContext::popAttributes() {
    // GL pops first: the saved values are written over whatever glPopAttrib restores, and the
    // other order would lose them.
    glPopAttrib();
    if (savedCurrent_.empty()) return;
    const SavedCurrent saved = savedCurrent_.back();
    savedCurrent_.pop_back();
    if (saved.mask & GL_CURRENT_BIT) {
        glColor4fv(saved.color);
        glNormal3fv(saved.normal);
        glTexCoord4fv(saved.texCoord);
    }
}
void VXOpenGLContext::matrixMode(uint32_t mode) { glMatrixMode(mode); }
void VXOpenGLContext::pushMatrix() { glPushMatrix(); }
void VXOpenGLContext::popMatrix() { glPopMatrix(); }
void VXOpenGLContext::loadIdentity() { glLoadIdentity(); }
void VXOpenGLContext::multMatrix(const double* m) { glMultMatrixd(m); }
void VXOpenGLContext::loadMatrix(const double* m) { glLoadMatrixd(m); }
void VXOpenGLContext::enable(uint32_t capability) { glEnable(capability); }
void VXOpenGLContext::disable(uint32_t capability) { glDisable(capability); }
void VXOpenGLContext::lineWidth(float width) { glLineWidth(width); }
void VXOpenGLContext::pointSize(float size) { glPointSize(size); }
void VXOpenGLContext::color(float r, float g, float b, float a) { glColor4f(r, g, b, a); }
void VXOpenGLContext::material(uint32_t face, uint32_t name, const float* rgba) { glMaterialfv(face, name, rgba); }
void VXOpenGLContext::material(uint32_t face, uint32_t name, float value) { glMaterialf(face, name, value); }
void VXOpenGLContext::bindTexture(uint32_t target, uint32_t name) { glBindTexture(target, name); }
void VXOpenGLContext::texParameter(uint32_t target, uint32_t name, int32_t value) {
    glTexParameteri(target, name, value);
}

uint32_t VXOpenGLContext::boundTexture2D() {
    GLint name = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
    return static_cast<uint32_t>(name);
}

void VXOpenGLContext::setTextureMetricsForBitmap(Object* bitmap) {
    // Loaded once into a local, so the pointer tested is the one called even if another thread
    // swaps the hook.
    if (TextureMetricsHook hook = metricsHook.load())
        hook(state_, bitmap);
    else
        plainTextureMetrics(state_, bitmap);
}

void VXOpenGLContext::begin(uint32_t primitive) { glBegin(primitive); }
void VXOpenGLContext::end() { glEnd(); }
void VXOpenGLContext::vertex(float x, float y, float z) { glVertex3f(x, y, z); }
void VXOpenGLContext::texCoord(float s, float t) { glTexCoord2f(s, t); }
void VXOpenGLContext::normal(float x, float y, float z) { glNormal3f(x, y, z); }
// GL ignores the name calls outside selection mode; within it, loadName needs a name already
// pushed.
void VXOpenGLContext::pushName(uint32_t name) { glPushName(name); }
void VXOpenGLContext::loadName(uint32_t name) { glLoadName(name); }
void VXOpenGLContext::popName() { glPopName(); }
void VXOpenGLContext::passThrough(float token) { glPassThrough(token); }

}  // namespace vx
