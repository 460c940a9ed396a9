/*
 * Renders frames into a framebuffer of the view's own context and reads them back as pixels. lock
 * makes the context current and brings the framebuffer to the stored size, so the frame, reshape
 * and capture methods work inside a ViewLock. drawRect sets up the GL defaults on first use, then
 * sendGLCommands clears, loads the camera, draws the contents and tells the observers while the
 * lock is still held. Cameras and textures come in through process-wide hooks; without them the
 * matrices are the identity and submitTexture answers 0.
 */
#include "render/VXOpenGLView.h"


#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <mutex>

#include "platform/ApplicationSettings.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"

namespace vx {

namespace {

std::atomic<VXOpenGLView::CameraFactory> cameraFactory{nullptr};
std::atomic<VXOpenGLView::TextureSubmitter> textureSubmitter{nullptr};
std::mutex hooksMutex;
VXOpenGLView::CameraHooks cameraHooks;

// Answers a copy taken under the mutex: the three pointers belong to one installation, and the
// hooks run without the mutex held.
VXOpenGLView::CameraHooks currentCameraHooks() {
    std::lock_guard lock(hooksMutex);
    return cameraHooks;
}

// The first view of the process, while it lives.
std::mutex firstViewMutex;
VXOpenGLView* firstView = nullptr;

double secondsNow() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

float FrameRateRing::record(double seconds) noexcept {
    const double previous = lastFrames_[lastFrameIndex_];
    lastFrameIndex_ = (lastFrameIndex_ + 1) % kSize;
    // The slot after the newest holds the oldest stamp and is read before it is overwritten.
    // Stamps start at slot 1 and the 25th lands in slot 0, so from the 26th call on both ends of
    // the span are recorded times; before that the oldest is still the zero fill.
    averageFPS_ = static_cast<float>(kSize / (previous - lastFrames_[lastFrameIndex_]));
    lastFrames_[lastFrameIndex_] = seconds;
    return averageFPS_;
}

void VXOpenGLView::setCameraFactory(CameraFactory factory) noexcept { cameraFactory.store(factory); }

void VXOpenGLView::setCameraHooks(CameraHooks hooks) noexcept {
    std::lock_guard lock(hooksMutex);
    cameraHooks = hooks;
}

void VXOpenGLView::setTextureSubmitter(TextureSubmitter submitter) noexcept { textureSubmitter.store(submitter); }

VXOpenGLView::VXOpenGLView(int width, int height)
    : context_(std::make_unique<VXOpenGLContext>()), width_(std::max(width, 1)), height_(std::max(height, 1)) {
    context_->setKnowledgeableView(this);
    {
        std::lock_guard lock(firstViewMutex);
        if (!firstView) firstView = this;
    }
    ViewLock locked(*this);  // makes the framebuffer and sets the viewport
}

VXOpenGLView::~VXOpenGLView() {
    {
        std::lock_guard lock(firstViewMutex);
        if (firstView == this) firstView = nullptr;
    }
    // The framebuffer belongs to this context, which has to be current for the release;
    // flushBuffer is due even if EGL refused.
    context_->makerCurrentContext();
    framebuffer_.release();
    context_->flushBuffer();
}

VXOpenGLView* VXOpenGLView::textureDelegate() const noexcept {
    std::lock_guard lock(firstViewMutex);
    return firstView == this ? nullptr : firstView;
}

void VXOpenGLView::lock() {
    // On refusal no framebuffer is bound here, but the context's lock is held, so unlock must
    // still follow.
    if (!context_->makerCurrentContext()) return;
    // A new size takes effect here, on the next lock, and an incomplete framebuffer is tried again
    // at each one.
    if (!framebufferReady_ || framebuffer_.width() != width_.load() || framebuffer_.height() != height_.load()) {
        framebufferReady_ = framebuffer_.resize(width_.load(), height_.load());
        if (!framebufferReady_) log("VXOpenGLView: the framebuffer of the view is incomplete");
        glViewport(0, 0, framebuffer_.width(), framebuffer_.height());
    } else {
        framebuffer_.bind();
    }
}

void VXOpenGLView::unlock() { context_->flushBuffer(); }

void VXOpenGLView::resize(int width, int height) {
    // Stored before reshape locks, because that lock compares the sizes with the framebuffer and
    // rebuilds it; resize(0, 50) gives 1 x 50.
    width_ = std::max(width, 1);
    height_ = std::max(height, 1);
    reshape();
}

void VXOpenGLView::reshape() {
    ViewLock locked(*this);
    glViewport(0, 0, width_.load(), height_.load());
    const CameraHooks hooks = currentCameraHooks();
    if (camera_ && hooks.setViewport) hooks.setViewport(*camera_, *this);
}

void VXOpenGLView::setFlipped(bool flipped) {
    flipped_ = flipped;
    reshape();  // the camera takes the flag from the view
}

void VXOpenGLView::scheduledDisplay() {
    // 0x3C1E turns into 0x783C, then 0xF078, then 0xE0F1, where the top bit has come round to bit
    // 0.
    stipple_ = rotateStipple(stipple_);
    drawRect();
}

void VXOpenGLView::setFrameObserver(std::function<void(VXOpenGLView&)> observer) {
    // Frames call the observer under this lock, so it is not replaced from another thread in the
    // middle of a call.
    ViewLock locked(*this);
    frameObserver_ = std::move(observer);
}

void VXOpenGLView::initGLContext() {
    GLint maxTexture = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
    ApplicationSettings::shared().setNumber(ApplicationSettings::kMaxTextureSize, maxTexture);
    // Made once: a frame drawn before the view is shown keeps the camera a scene has set up.
    if (!camera_) {
        if (CameraFactory factory = cameraFactory.load()) camera_ = factory(*this);
    }
    glShadeModel(GL_SMOOTH);
    const GLfloat white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    glMaterialfv(GL_FRONT, GL_AMBIENT, white);
    glMaterialfv(GL_FRONT, GL_DIFFUSE, white);
    // With w = 0 the light is directional, shining from +z; GL transforms it by the model-view
    // matrix current at this call.
    const GLfloat position[4] = {0.0f, 0.0f, 1.0f, 0.0f};
    glLightfv(GL_LIGHT0, GL_POSITION, position);
    glLightfv(GL_LIGHT0, GL_AMBIENT, white);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
    glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, GL_FALSE);
    glEnable(GL_LIGHT0);
    glEnable(GL_LIGHTING);
    glDisable(GL_NORMALIZE);
    glDisable(GL_LINE_STIPPLE);
    glPointSize(3.0f);
    glLineWidth(1.0f);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Uploaded rows are taken as tightly packed: with GL's default of 4, a 15-byte row would be
    // read as 16.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // The texture table is the process's and keeps its live entries.
    glContextInitialized_ = true;
}

void VXOpenGLView::drawRect() {
    ViewLock locked(*this);
    if (!glContextInitialized_) initGLContext();
    frameCounter_.fetch_add(1);
    sendGLCommands();
}

void VXOpenGLView::applyCamera() {
    const CameraHooks hooks = currentCameraHooks();
    if (camera_ && hooks.updateMatrices && hooks.useInGLView) {
        hooks.updateMatrices(*camera_);
        hooks.useInGLView(*camera_);
        return;
    }
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void VXOpenGLView::sendGLCommands() {
    frameRate_.record(secondsNow());
    {
        RendererFrame frame(context_->state());
        glClearColor(background_[0], background_[1], background_[2], background_[3]);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // applyCamera does not reset the projection before the camera multiplies onto it, so the
        // identity goes in first.
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        applyCamera();
        // A failure inside the contents is logged; the frame still ends with its state finished
        // and the GL stacks as the guards left them.
        guard("drawing a view", [&] { drawContents(); });
        // Waits until GL has carried out the drawing, so observers reading pixels below find a
        // whole frame.
        glFinish();
    }
    NotificationCenter::defaultCenter().post("ViewRefreshed", this);
    if (frameObserver_) frameObserver_(*this);
}

uint32_t VXOpenGLView::submitTexture(Object* bitmap, Object* oldBitmap) {
    if (!bitmap) return 0;
    if (TextureSubmitter submit = textureSubmitter.load()) return submit(bitmap, oldBitmap);
    return 0;  // no texture table in this program: draw untextured
}

std::vector<uint8_t> VXOpenGLView::readPixels() {
    ViewLock locked(*this);
    glFinish();
    return framebuffer_.readRGBA();
}

QImage VXOpenGLView::frameImage() {
    std::vector<uint8_t> bytes = readPixels();
    const int w = framebuffer_.width(), h = framebuffer_.height();
    QImage image(w, h, QImage::Format_RGBA8888);
    // The buffer's first row is the bottom one: with h = 3, image rows 0, 1, 2 come from buffer
    // rows 2, 1, 0.
    for (int y = 0; y < h; ++y)
        std::copy_n(bytes.data() + static_cast<size_t>(h - 1 - y) * w * 4, static_cast<size_t>(w) * 4, image.scanLine(y));
    return image;
}

QImage VXOpenGLView::captureIntoSize(int w, int h) {
    QImage image(std::max(w, 1), std::max(h, 1), QImage::Format_RGBA8888);
    image.fill(Qt::transparent);
    ViewLock locked(*this);
    glFinish();
    // Only what both the frame and the picture hold: a smaller picture gets the frame's corner.
    const int cw = std::min(image.width(), framebuffer_.width());
    const int ch = std::min(image.height(), framebuffer_.height());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Row length counts pixels and lets GL step over the unread end of a wider picture's rows: a
    // 100 x 100 frame into 150 x 80 fills 100 columns and leaves 50 transparent.
    glPixelStorei(GL_PACK_ROW_LENGTH, image.bytesPerLine() / 4);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    glReadPixels(0, 0, cw, ch, GL_RGBA, GL_UNSIGNED_BYTE, image.bits());
    // Pack settings stay in the context, so the row length is put back for later reads.
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    return image;
}

QImage VXOpenGLView::capture(int x, int y, int width, int height, int w, int h) {
    width = std::max(width, 1);
    height = std::max(height, 1);
    QImage raw(width, height, QImage::Format_RGBA8888);
    {
        ViewLock locked(*this);
        glFinish();
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, raw.bits());
    }
    // Rows come bottom-up: turned upright, then scaled.
    return raw.mirrored()
        .convertToFormat(QImage::Format_RGB888)
        .scaled(std::max(w, 1), std::max(h, 1), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// Rows stay bottom-up. For 100 x 50 pixels a row takes 416 bytes, 400 of them written, so the
// destination needs at least 49 * 416 + 400 = 20784 bytes.
void VXOpenGLView::dumpRect(int x, int y, int width, int height, uint8_t* destination) {
    if (!destination || width <= 0 || height <= 0) return;
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
    {
        ViewLock locked(*this);
        glFinish();
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
        glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    }
    // Read as bytes and reordered here: the memory order is what the movie recorder expects, on
    // either byte order of the machine.
    const size_t stride = static_cast<size_t>(width + 4) * 4;
    for (int row = 0; row < height; ++row) {
        const uint8_t* from = rgba.data() + static_cast<size_t>(row) * width * 4;
        uint8_t* to = destination + row * stride;
        for (int i = 0; i < width; ++i, from += 4, to += 4) {
            // R, G, B, A of 10, 20, 30, 255 is written as 255, 10, 20, 30.
            to[0] = from[3];
            to[1] = from[0];
            to[2] = from[1];
            to[3] = from[2];
        }
    }
}

}  // namespace vx
