#pragma once
// The OpenGL view: a drawing surface of its own, not tied to a thread or a window. It renders
// into a framebuffer object of its own context (VXOpenGLContext), made current on whichever
// thread locks the view: the update thread renders scenes directly, the main thread paints under
// the document's update lock (GLViewWidget presents the last frame on screen).
//
// A frame (sendGLCommands) clears, loads the camera, draws the contents (drawContents, for
// subclasses) and finishes, with the renderer state bracketed for the frame. All views share the
// process's texture namespace; submitTexture goes to the one texture table.
#include <QImage>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "core/DrawingView.h"
#include "platform/Object.h"
#include "render/Framebuffer.h"
#include "render/VXOpenGLContext.h"

namespace vx {

class VXDocument;

// The frame-rate ring: the timestamps of the last 25 frames.
class FrameRateRing {
public:
    static constexpr uint32_t kSize = 25;
    // Records a frame drawn at `seconds` and answers the new average.
    float record(double seconds) noexcept;
    float averageFPS() const noexcept { return averageFPS_; }

private:
    std::array<double, kSize> lastFrames_{};  // zero-filled: the first frames read nothing useful
    uint32_t lastFrameIndex_ = 0;
    float averageFPS_ = 0.0f;
};

// A 16-bit stipple pattern rotated left by one bit (bit 15 comes back as bit 0).
constexpr uint16_t rotateStipple(uint16_t p) noexcept { return static_cast<uint16_t>((p << 1) | (p >> 15)); }

class VXOpenGLView : public Object, public DrawingView {
public:
    // A view of the given size in device pixels. Throws std::runtime_error when no GL context
    // can be made.
    VXOpenGLView(int width = 64, int height = 64);
    ~VXOpenGLView() override;

    // --- locking: the context's recursive drawingLock, the context current, the FBO bound -----
    void lock() override;
    void unlock() override;
    DrawingContext& drawingContext() override { return *context_; }
    VXOpenGLContext& openGLContext() noexcept { return *context_; }
    // Brackets for rendering into the view from outside its own frame (scene operations).
    void prepareForRendering() { lock(); }
    void flushRendering() { unlock(); }

    // --- frames --------------------------------------------------------------------------------
    // lock; initGLContext the first time; count the frame; sendGLCommands; unlock.
    void drawRect();
    // One frame; the caller holds the lock.
    void sendGLCommands();
    // The view's contents; the base draws nothing.
    virtual void drawContents() {}
    // The GL defaults of a view (smooth shading, white material, light 0 along +z, blending...),
    // and the largest texture size into the application settings. The caller holds the lock.
    virtual void initGLContext();
    bool glContextInitialized() const noexcept { return glContextInitialized_; }

    // Size in device pixels: remakes the framebuffer, sets the viewport and tells the camera.
    void resize(int width, int height);
    int pixelsWide() const noexcept { return width_.load(); }
    int pixelsHigh() const noexcept { return height_.load(); }
    // reshape: the viewport to the whole view, then the camera's viewport.
    void reshape();

    // --- state ---------------------------------------------------------------------------------
    // The camera (a Camera3D of the render layer; none until one is made by the camera factory).
    Object* camera() const noexcept { return camera_.get(); }
    void setCamera(Ref<Object> camera) { camera_ = std::move(camera); }
    // Makes a view's camera (`initWithView:`); installed by the camera class.
    using CameraFactory = Ref<Object> (*)(VXOpenGLView& view);
    static void setCameraFactory(CameraFactory factory) noexcept;
    // What a frame does with the camera: set its viewport from the view, update its matrices and
    // load them (projection multiplied onto the identity, model-view loaded).
    struct CameraHooks {
        void (*setViewport)(Object& camera, VXOpenGLView& view) = nullptr;
        void (*updateMatrices)(Object& camera) = nullptr;
        void (*useInGLView)(Object& camera) = nullptr;
    };
    static void setCameraHooks(CameraHooks hooks) noexcept;
    // Updates the camera's matrices and loads them onto the current projection (a pick matrix
    // first, for picking); without a camera the model-view is the identity. The caller holds the
    // lock.
    void applyCamera();

    void setBackgroundColor(float r, float g, float b, float a) noexcept { background_ = {r, g, b, a}; }
    std::array<float, 4> backgroundColor() const noexcept { return background_; }
    bool flipped() const noexcept { return flipped_; }
    void setFlipped(bool flipped);
    uint16_t stipple() const noexcept { return stipple_; }
    uint16_t stipple2() const noexcept { return stipple2_; }
    // Rotates the stipple and asks for a redisplay (the render timer's action).
    void scheduledDisplay();
    int frameCounter() const noexcept { return frameCounter_.load(); }
    float averageFPS() const noexcept { return frameRate_.averageFPS(); }

    // The document whose update lock paints on the main thread take (none: paint freely).
    VXDocument* document() const noexcept { return document_; }
    void setDocument(VXDocument* document) noexcept { document_ = document; }

    // Called after each frame (on the drawing thread, the view still locked): presentation
    // widgets read the frame here.
    void setFrameObserver(std::function<void(VXOpenGLView&)> observer);

    // The first view made in the process, which callers treat as the owner of the shared
    // textures (every view uses the one process-wide table, so this only names that view).
    VXOpenGLView* textureDelegate() const noexcept;

    // --- DrawingView ---------------------------------------------------------------------------
    // Forwards to the texture table's submitter (installed by the table); none installed: 0.
    uint32_t submitTexture(Object* bitmap, Object* oldBitmap) override;
    using TextureSubmitter = uint32_t (*)(Object* bitmap, Object* oldBitmap);
    static void setTextureSubmitter(TextureSubmitter submitter) noexcept;

    // --- captures (each locks the view) --------------------------------------------------------
    // The frame as RGBA bytes, bottom row first.
    std::vector<uint8_t> readPixels();
    // The frame as an upright image of its own size.
    QImage frameImage();
    // RGBA of at most w × h pixels from (0, 0), rows bottom-up (the image is marked flipped by
    // the caller); the part of the frame inside both.
    QImage captureIntoSize(int w, int h);
    // The pixels of a rectangle as an upright RGB image scaled to w × h.
    QImage capture(int x, int y, int width, int height, int w, int h);
    // The rectangle as bytes A, R, G, B per pixel into `destination`, rows (width + 4) pixels
    // apart; the 4 pixels of padding are left untouched.
    void dumpRect(int x, int y, int width, int height, uint8_t* destination);

private:
    std::unique_ptr<VXOpenGLContext> context_;
    Framebuffer framebuffer_;
    std::atomic<int> width_;
    std::atomic<int> height_;
    bool framebufferReady_ = false;
    bool glContextInitialized_ = false;
    Ref<Object> camera_;
    std::array<float, 4> background_{0.0f, 0.0f, 0.0f, 1.0f};
    bool flipped_ = false;
    uint16_t stipple_ = 0x3C1E;
    uint16_t stipple2_ = 0x0603;
    std::atomic<int> frameCounter_{0};
    FrameRateRing frameRate_;
    VXDocument* document_ = nullptr;
    std::function<void(VXOpenGLView&)> frameObserver_;
};

}  // namespace vx
