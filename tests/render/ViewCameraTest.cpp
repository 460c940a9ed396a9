// Once the render layer is registered every view draws under a Camera3D of its own viewport and
// flip. Registration installs process-wide hooks, so the check runs in a child process of its
// own and the other tests of this program keep views without a camera.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "render/Camera3D.h"
#include "render/RenderRegistration.h"
#include "render/VXOpenGLView.h"

namespace vx {
namespace {

// A red square over world [0, 0.5] x [0, 0.5].
class SquareView : public VXOpenGLView {
public:
    using VXOpenGLView::VXOpenGLView;
    void drawContents() override {
        glDisable(GL_LIGHTING);
        glColor4f(1, 0, 0, 1);
        glBegin(GL_QUADS);
        glVertex2f(0, 0);
        glVertex2f(0.5f, 0);
        glVertex2f(0.5f, 0.5f);
        glVertex2f(0, 0.5f);
        glEnd();
    }
};

bool red(const std::vector<uint8_t>& rgba, int width, int x, int y) {
    const uint8_t* p = rgba.data() + (size_t(y) * size_t(width) + size_t(x)) * 4;
    return p[0] == 255 && p[1] == 0 && p[2] == 0;
}

// Exit codes name the first check that failed.
[[noreturn]] void checkViewsDrawUnderTheirCamera() {
    registerRenderClasses();
    SquareView view(200, 100);
    view.drawRect();
    auto* camera = as<Camera3D>(view.camera());
    if (!camera) std::exit(2);
    if (camera->viewport(2) != 200 || camera->viewport(3) != 100) std::exit(3);
    // The orthographic camera: x on the scale of y (height / width = 0.5), y from -1 to 1, so
    // the square covers columns 100 to 125 and rows 50 to 75.
    const std::vector<uint8_t> upright = view.readPixels();
    if (!red(upright, 200, 110, 60) || red(upright, 200, 130, 60) || red(upright, 200, 110, 80)) std::exit(4);
    // Flipped: the view is drawn upside down, rows 25 to 50.
    view.setFlipped(true);
    if (!camera->flipped()) std::exit(5);
    view.drawRect();
    const std::vector<uint8_t> flipped = view.readPixels();
    if (!red(flipped, 200, 110, 40) || red(flipped, 200, 110, 60)) std::exit(6);
    std::exit(0);
}

TEST(ViewCamera, ARegisteredRenderLayerGivesEveryViewACameraOfItsViewport) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(checkViewsDrawUnderTheirCamera(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vx
