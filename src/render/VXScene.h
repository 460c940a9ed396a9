#pragma once
// The scene: the value node a scene operation computes. It owns the scene's view (shared with
// its copies) and, when the process has a windowing system, the window that shows it with its
// "flip" check box; it keeps the frame outline its operation computed, takes pictures of its view
// and is archived with the document (its flip state).
//
// The node can be made on any thread; the window is made, resized and retitled on the main thread
// (those requests are posted, never waited for), and the view is resized at once on the calling
// thread. A window is never closed: closing it hides it.
#include <QImage>
#include <memory>
#include <string>

#include "core/Quelcom.h"

namespace vx {

class Contour;
class SceneWindow;
class VXSceneView;

class VXScene : public Quelcom {
    VX_OBJECT(VXScene)
public:
    // A new view (and, later on the main thread, a hidden window showing it).
    VXScene();
    ~VXScene() override;
    // A node without operation, window or drawing list, showing `view`.
    static Ref<VXScene> initWithSharedView(VXSceneView* view);

    VXSceneView* view() const noexcept { return myView_.get(); }
    Contour* frame() const noexcept { return frame_.get(); }
    void setFrame(Contour* outline);

    // The view gets the size (now), the window fits it and is titled "View %@ %d x %d" (posted).
    void resize(int width, int height);
    // A picture of the view at its own size, rows bottom-up; kept as the last picture.
    QImage updatePicture();
    QImage lastPicture() const;

    // Shows a hidden window (fitting it to the view again), hides a shown one.
    void toggleScene();
    bool isVisible() const;
    void hideScene();
    bool flipped() const noexcept { return flipped_; }
    // flip: the view draws upside down or not, and redisplays.
    void setFlipped(bool flipped);

    // "View <name> <width> x <height>".
    std::string windowTitle() const;
    // "<width> x <height>".
    std::string tagDescription() const override;

    // The frame outline, drawn inside another scene: a flickering white rectangle and, for a
    // perspective scene, its faint viewing volume.
    void draw() override;
    Quelcom* exploreStack(std::span<const uint32_t> names, uint32_t depth) override;
    void willBeRemovedFromDocument() override;

    // A node showing the same view, with a copy of the outline.
    Ref<Object> copy() const override;

    // The node frame, then "c" flipped (from version 1).
    void encodeWithCoder(TypedArchiver& coder) const override;
    void initWithCoder(TypedUnarchiver& coder) override;

    // queryWIDTH: and queryHEIGHT: (the view's size).
    static void registerQueries();

    // The window, on the main thread (none without a windowing system or before it is made).
    SceneWindow* window() const;

private:
    struct WindowHandle;
    explicit VXScene(VXSceneView* sharedView);
    void makeWindow();

    Ref<VXSceneView> myView_;
    Ref<Contour> frame_;
    std::shared_ptr<WindowHandle> window_;
    QImage bitmapRep_;
    bool flipped_ = false;
};

}  // namespace vx
