#pragma once
// The OpenGL view of a scene: it draws a drawing list (a container) with the camera its scene
// operation gives it, draws nodes whose drawing is inhibited elsewhere, and turns mouse presses,
// drags and releases into event values for the interface control that hosts it.
//
// Mouse positions come in view coordinates with the origin at the bottom left (as the library's
// window coordinates count), in the pixels the events are measured in.
#include <QImage>
#include <atomic>
#include <span>
#include <vector>

#include "render/VXOpenGLView.h"

namespace vx {

class Container;
class Quelcom;

class VXSceneView : public VXOpenGLView {
public:
    VXSceneView(int width = 100, int height = 100);
    ~VXSceneView() override;

    // The base's defaults, a depth test passing nearer or equal fragments, and a clear background.
    void initGLContext() override;
    // Stamps lastDisplay and draws the drawing list.
    void drawContents() override;
    void setDrawingList(Container* list, Quelcom* counterpart);
    Container* drawingList() const noexcept { return drawingList_.get(); }
    // The scene node shown (not retained: the scene owns its view).
    Quelcom* counterpart() const noexcept { return counterpart_.load(); }
    double lastDisplay() const noexcept { return lastDisplay_.load(); }

    bool allowsDrawingOf(const Quelcom*) const override { return true; }
    bool isSceneView() const override { return true; }

    // The surface opacity the scene's properties ask for (0 transparent, 1 opaque): what the
    // presentation does with the frame's alpha.
    int surfaceOpacity() const noexcept { return opacity_.load(); }
    void setSurfaceOpacity(int o) noexcept { opacity_.store(o); }

    // The view's pixels in the first rows of a picture of the texture sizes next to w and h
    // (rows bottom-up).
    QImage captureIntoTextureSize(int w, int h);

    // --- mouse (main thread) -------------------------------------------------------------------
    // Each finds the hosting control; without one (or without its attributes) nothing is sent.
    void mouseDown(float x, float y);
    // Answers the picture to drag when the control's attributes hold "DRAGGABLE" (the caller
    // starts the drag): the view upright, scaled to that width unless it is 0.
    QImage mouseDragged(float x, float y);
    void mouseUp(float x, float y);
    // The drag picture of a capture (rows bottom-up): upright, and `width` wide (height in
    // proportion) unless `width` is 0.
    static QImage dragImage(const QImage& capture, float width);
    // The objects drawn under a point of the view (its pixels from the bottom left), front first.
    std::vector<Quelcom*> pickAt(float x, float y);
    // The node of a picking name path: none for the view itself (depth 0), else the drawing
    // list's node for the names after the first.
    Quelcom* exploreStack(std::span<const uint32_t> names, uint32_t depth) const;

private:
    Ref<Container> drawingList_;
    std::atomic<Quelcom*> counterpart_{nullptr};
    std::atomic<double> lastDisplay_{0.0};
    std::atomic<int> opacity_{1};
};

}  // namespace vx
