// A vector drawn alone: a dot, or a symbol (the enclosing container's texture on a quadrilateral
// around the point, sized and anchored by the renderer state).
#include <algorithm>
#include <cmath>

#include "core/DrawingGuards.h"
#include "core/DrawingView.h"
#include "core/VXRendererStack.h"
#include "values/Vector.h"

namespace vx {

void Vector::drawInView(DrawingView* view) {
    DrawingContext* gl = view ? &view->drawingContext() : DrawingContext::current();
    if (!gl) return;
    AttributePush attributes(*gl, gl::kCurrentBit | gl::kLightingBit | gl::kEnableBit);
    gl->disable(gl::kLighting);
    auto dot = [&] {
        Primitive points(*gl, gl::kPoints);
        gl->vertex(x_, y_, z_);
    };
    // Outside a container (no view, or no folder being drawn): a dot.
    if (!view || !view->currentFolder()) return dot();

    const VXRendererStack& state = gl->state();
    if (state.getFlag(VXRendererStack::kSymbolFlag) != 1) return dot();
    const float W = state.getParameter(VXRendererStack::kTextureWidthParameter);
    const float H = state.getParameter(VXRendererStack::kTextureHeightParameter);
    const float S = state.getParameter(VXRendererStack::kStretchSParameter);
    const float T = state.getParameter(VXRendererStack::kStretchTParameter);
    const float Fx = state.getParameter(VXRendererStack::kFlipXParameter);
    const float Fy = state.getParameter(VXRendererStack::kFlipYParameter);
    const int anchor = state.getFlag(VXRendererStack::kAnchorFlag);
    const int mode = state.getFlag(VXRendererStack::kTexScaleModeFlag);
    const float K = state.getParameter(VXRendererStack::kFrameScaleParameter);
    const bool rectangle = state.getFlag(VXRendererStack::kRectangleTextureFlag) != 0;

    if (W == 0.0f) return;  // a symbol without a texture: nothing

    const float M = std::max(W, H);
    const float a = mode == 2 ? M : 1.0f;
    const float s1 = rectangle ? S * W : S;
    const float t1 = rectangle ? T * H : T;
    const float hw = (rectangle ? W / M : S) * a * Fx * K * 0.5f;
    const float hh = (rectangle ? H / M : T) * a * Fy * K * 0.5f;
    // The anchor is laid out like a numeric keypad: 1 below left of the point, 9 above right.
    const int column = (anchor - 1) % 3;
    const int row = static_cast<int>(std::floor((anchor - 0.1) / 3.0));
    const float dx = hw * Fx * static_cast<float>(column - 1);
    const float dy = hh * Fy * static_cast<float>(row - 1);

    gl->enable(gl::kLighting);
    Primitive fan(*gl, gl::kTriangleFan);
    gl->texCoord(0, t1);
    gl->vertex(x_ - hw + dx, y_ + hh + dy, z_);
    gl->texCoord(s1, t1);
    gl->vertex(x_ + hw + dx, y_ + hh + dy, z_);
    gl->texCoord(s1, 0);
    gl->vertex(x_ + hw + dx, y_ - hh + dy, z_);
    gl->texCoord(0, 0);
    gl->vertex(x_ - hw + dx, y_ - hh + dy, z_);
}

}  // namespace vx
