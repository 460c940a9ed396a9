#pragma once
// The scene operation: draws a drawing list (a container) into its scene's view, seen through a
// camera built from a frame contour (orthographic, or perspective with "PERSPECTIVE"), with the
// OpenGL state its properties dictionary gives (smoothing, fog, lights, opacity, background).
// The view is sized from a pixel width ("Scale") and the frame's proportions.
//
// Runs on the document's update thread and draws one frame directly. Answers 2 when it drew, 0
// when "REDISPLAY" asks to skip an unforced run, 1 when it could not draw (operands, a degenerate
// frame, a size the library cannot show); a failure leaves the view as it was.
#include <optional>
#include <utility>

#include "core/Operation.h"

namespace vx {

class VXOpenGLView;

class Scenic : public Operation {
    VX_OBJECT(Scenic)
public:
    // Status bits of the operands, in the order of their keys.
    static constexpr uint32_t kDrawingListWrong = 256;
    static constexpr uint32_t kFrameWrong = 512;
    static constexpr uint32_t kScaleWrong = 1024;
    static constexpr uint32_t kPropertiesWrong = 2048;

    Scenic();
    Ref<Quelcom> initWithRepresentant(Quelcom* node) override;
    void updateDefinition() override;
    uint32_t performOperation() override;
    const Class& expectedResult() const override;
    // Draws into `target` (the scene's view, or an interface view showing the scene).
    uint32_t performOperationWithTarget(VXOpenGLView* target, bool forceDraw);

    // Every scene of the process drawn at this size instead of its own (the render tool's --size);
    // none restores their sizes.
    static void setViewSizeOverride(std::optional<std::pair<int, int>> size);
};

}  // namespace vx
