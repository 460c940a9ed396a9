// Tessellating a 1,024-vertex star through Tesselate (token table, then the triangles of its
// surface) against calling GLU's tessellator directly on the same vertices with callbacks that
// only keep the vertex indices: what the operation adds is the measure.
#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <GL/glu.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "files/EngineRegistration.h"
#include "geometry/CTesselate.h"
#include "geometry/Contour.h"
#include "geometry/Surface.h"
#include "values/Vector.h"

namespace {

constexpr int kPoints = 1024;

struct Star {
    std::vector<double> xyz;
    vx::Ref<vx::Contour> contour = vx::make<vx::Contour>();
    Star() {
        for (int i = 0; i <= kPoints; ++i) {
            const double a = 2 * M_PI * double(i % kPoints) / kPoints, r = i % 2 ? 1.0 : 0.6;
            const double x = r * std::cos(a), y = r * std::sin(a);
            if (i < kPoints) xyz.insert(xyz.end(), {x, y, 0.0});
            contour->addVertex(vx::Vector::with(float(x), float(y), 0).get());
        }
    }
};

const Star& star() {
    static const Star s;
    return s;
}

struct Indices {
    std::vector<int> list;
};

void GLAPIENTRY onVertex(void* v, void* data) {
    static_cast<Indices*>(data)->list.push_back(int(reinterpret_cast<intptr_t>(v)));
}
void GLAPIENTRY onBegin(GLenum, void*) {}
void GLAPIENTRY onEnd(void*) {}

double rawGlu(GLUtesselator* tess, const Star& s, Indices& out) {
    const auto start = std::chrono::steady_clock::now();
    out.list.clear();
    gluTessBeginPolygon(tess, &out);
    gluTessBeginContour(tess);
    for (int i = 0; i < kPoints; ++i)
        gluTessVertex(tess, const_cast<double*>(&s.xyz[3 * size_t(i)]), reinterpret_cast<void*>(intptr_t(i)));
    gluTessEndContour(tess);
    gluTessEndPolygon(tess);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

GLUtesselator* newRawTess() {
    GLUtesselator* tess = gluNewTess();
    gluTessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_ODD);
    gluTessCallback(tess, GLU_TESS_BEGIN_DATA, reinterpret_cast<_GLUfuncptr>(&onBegin));
    gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<_GLUfuncptr>(&onVertex));
    gluTessCallback(tess, GLU_TESS_END_DATA, reinterpret_cast<_GLUfuncptr>(&onEnd));
    return tess;
}

void BM_RawGlu(benchmark::State& state) {
    GLUtesselator* tess = newRawTess();
    Indices out;
    for (auto _ : state) {
        rawGlu(tess, star(), out);
        benchmark::DoNotOptimize(out.list.data());
    }
    state.counters["vertices_out"] = double(out.list.size());
    gluDeleteTess(tess);
}

void BM_Tesselate(benchmark::State& state) {
    vx::Ref<vx::Quelcom> node = vx::Operation::makeNode<vx::Tesselate>();
    auto* op = vx::as<vx::Tesselate>(node->operation());
    op->updateDefinition();
    op->connectPoint(star().contour.get(), 0);
    op->resolveIndirections();
    op->updateDefinition();
    // The baseline, timed in this run.
    GLUtesselator* tess = newRawTess();
    Indices out;
    double raw = 0;
    for (int r = 0; r < 20; ++r) raw += rawGlu(tess, star(), out);
    raw /= 20;
    gluDeleteTess(tess);
    const auto start = std::chrono::steady_clock::now();
    int64_t rounds = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(op->performOperation());
        ++rounds;
    }
    const double ours = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / double(rounds);
    state.counters["ratio_to_glu"] = ours / raw;
    state.counters["triangles"] = double(vx::as<vx::Surface>(node.get())->childrenCount());
    node->deleteQuelcomNoUpdate();
}

}  // namespace

BENCHMARK(BM_RawGlu)->Name("Tesselate/star/1024/raw_glu")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Tesselate)->Name("Tesselate/star/1024")->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    vx::registerEngineClasses();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
