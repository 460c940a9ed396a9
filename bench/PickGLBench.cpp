// A pick at one point against a frame of the same scene, in the same view: N small lit, blended
// triangles over a 400 x 300 view with depth test, each drawn as its own primitive under a name
// of its own (the structure of surface leaves). The counter ratio_to_frame is the pick's time
// over the frame's. Mesa's selection mode transforms every vertex on one thread while frames
// rasterise on several, so the ratio grows with N.
#include <GL/gl.h>
#include <GL/glu.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

#include "core/Quelcom.h"
#include "render/VXOpenGLView.h"
#include "render/ViewPicking.h"

using namespace vx;

namespace {

class TrianglesView : public VXOpenGLView {
public:
    explicit TrianglesView(int n) : VXOpenGLView(400, 300), n_(n), side_(static_cast<int>(std::ceil(std::sqrt(n)))) {}
    void drawContents() override {
        glEnable(GL_LIGHTING);
        glEnable(GL_DEPTH_TEST);
        glPushName(0);
        const float cell = 2.0f / static_cast<float>(side_);
        for (int i = 0; i < n_; ++i) {
            const float x = -1.0f + cell * static_cast<float>(i % side_), y = -1.0f + cell * static_cast<float>(i / side_);
            glLoadName(static_cast<GLuint>(i));
            glPushName(0);
            glBegin(GL_TRIANGLE_FAN);
            glNormal3f(0.0f, 0.0f, 1.0f);
            glVertex3f(x, y, 0.0f), glVertex3f(x + cell, y, 0.1f), glVertex3f(x + cell, y + cell, 0.2f);
            glEnd();
            glPopName();
        }
        glPopName();
    }
    Quelcom* explore(std::span<const uint32_t> names, uint32_t depth) { return depth >= 2 ? &node_ : nullptr; }

private:
    int n_, side_;
    Quelcom node_;
};

double seconds(const std::chrono::steady_clock::time_point& start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The library's selection pass alone over the same drawing: what a pick cannot do without.
double rawSelectSeconds(TrianglesView& view, std::vector<GLuint>& buffer) {
    const auto start = std::chrono::steady_clock::now();
    ViewLock locked(view);
    glSelectBuffer(static_cast<GLsizei>(buffer.size()), buffer.data());
    glRenderMode(GL_SELECT);
    glInitNames();
    glPushName(0);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPickMatrix(200, 150, 6, 6, viewport);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    view.drawContents();
    benchmark::DoNotOptimize(glRenderMode(GL_RENDER));
    return seconds(start);
}

void Pick(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    TrianglesView view(n);
    ViewPicking picking(view, [&](std::span<const uint32_t> names, uint32_t d) { return view.explore(names, d); });
    view.drawRect();  // the first frame sets the context up
    double pickSeconds = 0, frameSeconds = 0, rawSeconds = 0;
    std::vector<GLuint> buffer(ViewPicking::kSelectionEntries);
    uint32_t hits = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        hits = picking.pickUp(200, 150);
        const double p = seconds(start);
        start = std::chrono::steady_clock::now();
        view.drawRect();  // ends with glFinish
        frameSeconds += seconds(start);
        rawSeconds += rawSelectSeconds(view, buffer);
        pickSeconds += p;
        state.SetIterationTime(p);
    }
    state.counters["ratio_to_frame"] = frameSeconds > 0 ? pickSeconds / frameSeconds : 0;
    state.counters["frame_ms"] = frameSeconds * 1e3 / static_cast<double>(state.iterations());
    state.counters["ratio_to_raw_select"] = rawSeconds > 0 ? pickSeconds / rawSeconds : 0;
    state.counters["hits"] = hits;
}
BENCHMARK(Pick)->Name("Pick/triangles")->Arg(2500)->Arg(20000)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
