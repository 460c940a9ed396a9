#pragma once
// Picking in a view: the nodes drawn under the mouse, front to back, and the opacity of a node's
// texture under it.
//
// A pick draws the receiver's contents once more in the library's selection mode, through a pick
// matrix of a small square around the mouse, into the target view's context (the view on screen
// whose coordinates the mouse is in; the receiver itself by default). Every selection record holds
// the picking names current when something was drawn in the square; `explore` turns each name
// path back into a node. The records become hit records, sorted front to back.
//
// The pick takes the document's update lock before the view's drawing lock (the order every
// drawing path keeps), so the drawn containers do not change under it; a pick that cannot have
// the lock in time answers no hits. Mouse positions are in the target view's device pixels,
// counted from the bottom left.
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "render/HitRecord.h"

namespace vx {

class Quelcom;
class VXOpenGLView;

struct PickArea {
    float x = 0, y = 0, width = 0, height = 0;
};

class ViewPicking {
public:
    // The node a name path of `depth` names leads to (none: the record is dropped).
    using Explore = std::function<Quelcom*(std::span<const uint32_t> names, uint32_t depth)>;
    // Selection entries of a first try; an overflowing pick retries with twice as many, up to the
    // largest size (then the records that fit are kept).
    static constexpr size_t kSelectionEntries = 10000;
    static constexpr size_t kLargestSelection = size_t(1) << 20;
    static constexpr size_t kFeedbackFloats = 10000;

    // A view without `explore` (a plain view) finds no node.
    explicit ViewPicking(VXOpenGLView& receiver, Explore explore = {});

    // The number of hit records kept; `except` lists nodes to leave out (by identity).
    uint32_t pickUp(float x, float y, const std::vector<Quelcom*>* except = nullptr, VXOpenGLView* target = nullptr);
    // The opacity of `node`'s texture under the mouse: 1 without texture or alpha, else the mean
    // alpha (0..255) of the texels around the point (the texture found in the shared table).
    float feedbackObject(Quelcom* node, float x, float y);

    const std::vector<HitRecord>& selected() const noexcept { return selected_; }
    void cleanSelected() { selected_.clear(); }
    PickArea pickArea() const noexcept { return pickArea_; }
    std::array<float, 2> magnifyCenter() const noexcept { return magnifyCenter_; }
    int pickAreaSize() const noexcept { return pickAreaSize_; }
    void setPickAreaSize(int size) noexcept { pickAreaSize_ = size > 0 ? size : 1; }
    // How long a pick waits for the document's update lock.
    void setUpdateLockWait(std::chrono::milliseconds wait) noexcept { updateLockWait_ = wait; }
    // Whether the caller already holds the update lock (the pick then does not take it).
    void setCallerHoldsUpdateLock(bool holds) noexcept { callerHoldsUpdateLock_ = holds; }

    // (c.x - s/2, c.y - s/2, s, s), s/2 the integer half.
    static PickArea pickAreaAround(float x, float y, int size);
    // True on the calling thread while a pick or feedback pass draws (drawing code can tell a
    // pick from a frame).
    static bool magnify() noexcept;

private:
    VXOpenGLView& receiver_;
    Explore explore_;
    std::vector<HitRecord> selected_;
    PickArea pickArea_;
    std::array<float, 2> magnifyCenter_{0, 0};
    int pickAreaSize_ = 6;
    std::chrono::milliseconds updateLockWait_{500};
    bool callerHoldsUpdateLock_ = false;
};

}  // namespace vx
