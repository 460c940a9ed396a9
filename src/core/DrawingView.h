#pragma once
// A view as the nodes that draw into it see it: its drawing lock (recursive; held while its
// context is current for drawing), its drawing context, the folder being drawn and the
// restriction of a pass to one node of one container (picking), which inhibited nodes it draws,
// and the texture table through submitTexture. The render layer's OpenGL view implements it.
#include <cstdint>

namespace vx {

class DrawingContext;
class Object;
class Quelcom;

class DrawingView {
public:
    virtual ~DrawingView() = default;

    // The recursive drawing lock: lock makes the view's context current on the calling thread
    // (waiting while another thread draws into the view), unlock flushes and releases it. Every
    // lock is matched by an unlock on the same thread; nested pairs are allowed (ViewLock).
    virtual void lock() = 0;
    virtual void unlock() = 0;
    // The context drawing goes through while the view is locked.
    virtual DrawingContext& drawingContext() = 0;

    // The container being drawn (set by containers around their members; not retained).
    Quelcom* currentFolder() const noexcept { return currentFolder_; }
    void setCurrentFolder(Quelcom* folder) noexcept { currentFolder_ = folder; }
    // When set, a pass draws only `onlyDraw` inside the container `onlyFolder` (picking feedback).
    Quelcom* onlyFolder() const noexcept { return onlyFolder_; }
    Quelcom* onlyDraw() const noexcept { return onlyDraw_; }
    void setOnlyDraw(Quelcom* node, Quelcom* folder) noexcept {
        onlyDraw_ = node;
        onlyFolder_ = folder;
    }

    // Whether a member whose drawing is inhibited is drawn all the same (scene views: yes).
    virtual bool allowsDrawingOf(const Quelcom* node) const { return false; }
    // Scene views skip containers whose attributes carry "DON'T DRAW".
    virtual bool isSceneView() const { return false; }

    // The texture name to bind for `bitmap` (0 for none), given the bitmap the caller drew before
    // (or none): the shared texture table uploads a bitmap once and deletes a texture when it has
    // been submitted as old as often as as new. Called with the view locked.
    virtual uint32_t submitTexture(Object* bitmap, Object* oldBitmap) = 0;

private:
    Quelcom* currentFolder_ = nullptr;
    Quelcom* onlyFolder_ = nullptr;
    Quelcom* onlyDraw_ = nullptr;
};

// Holds a view's drawing lock for a scope.
class ViewLock {
public:
    explicit ViewLock(DrawingView& view) : view_(view) { view_.lock(); }
    ~ViewLock() { view_.unlock(); }
    ViewLock(const ViewLock&) = delete;
    ViewLock& operator=(const ViewLock&) = delete;

private:
    DrawingView& view_;
};

}  // namespace vx
