// Filling outlines through Tesselate (token table, then the triangles of its surface) against
// calling GLU's tessellator directly on the same vertices with callbacks that only keep the vertex
// indices: what the operation adds is the measure. Two shapes: a 1,024-vertex star (one contour)
// and the contours of a text laid out by the Glyph operation (about 100 contours, a container
// row). Each round times one direct call and one operation run, one after the other, so that both
// see the same machine load.
//
// GLU's own speed depends on the state the previous runs left the memory allocator in: alone in a
// loop it runs about a fifth slower than right after an operation run (which frees and makes many
// small objects). So the two sides take turns going first, and each follows either kind of run as
// often; the ratio then measures what the operation adds to the tessellation, not the allocator.
#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <GL/glu.h>

#include <QGuiApplication>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "collections/Container.h"
#include "files/EngineRegistration.h"
#include "geometry/CTesselate.h"
#include "geometry/Contour.h"
#include "geometry/Surface.h"
#include "platform/Array.h"
#include "platform/Dictionary.h"
#include "platform/String.h"
#include "system/Glyph.h"
#include "system/SystemRegistration.h"
#include "values/Data.h"
#include "values/Vector.h"

namespace {

// What GLU is given: per contour, the coordinates Tesselate hands over (each contour's closing
// point and consecutive repeats left out).
struct Outlines {
    std::vector<std::vector<double>> contours;
    size_t vertices() const {
        size_t n = 0;
        for (const auto& c : contours) n += c.size() / 3;
        return n;
    }
};

void addContour(Outlines& out, const vx::Contour& c) {
    std::vector<double> xyz;
    const vx::Vector* previous = nullptr;
    for (uint32_t i = 0; i + 1 < c.segment(); ++i) {
        const vx::Vector* v = c.vertex(i);
        const vx::Vec3f p = v->coords();
        const bool duplicate = previous && previous->coords() == p;
        previous = v;
        if (!duplicate) xyz.insert(xyz.end(), {double(p.x), double(p.y), double(p.z)});
    }
    if (!xyz.empty()) out.contours.push_back(std::move(xyz));
}

// A Tesselate whose first row holds `source` (a contour, or a container of contours). Made once
// and kept to the end of the process.
struct Case {
    vx::Ref<vx::Quelcom> source;
    vx::Ref<vx::Quelcom> node = vx::Operation::makeNode<vx::Tesselate>();
    Outlines outlines;
    vx::Tesselate& op() const { return *vx::as<vx::Tesselate>(node->operation()); }
    void connect() {
        op().updateDefinition();
        op().connectPoint(source.get(), 0);
        op().resolveIndirections();
        op().updateDefinition();
    }
};

Case& star() {
    static Case& c = *[] {
        constexpr int kPoints = 1024;
        auto* s = new Case;
        vx::Ref<vx::Contour> contour = vx::make<vx::Contour>();
        for (int i = 0; i <= kPoints; ++i) {
            const double a = 2 * M_PI * double(i % kPoints) / kPoints, r = i % 2 ? 1.0 : 0.6;
            contour->addVertex(vx::Vector::with(float(r * std::cos(a)), float(r * std::sin(a)), 0).get());
        }
        addContour(s->outlines, *contour);
        s->source = contour;
        s->connect();
        return s;
    }();
    return c;
}

// Two lines of capitals and digits in DejaVu Sans (installed by the install script): 100 contours
// of 2,029 points in all. A text of lower-case letters has more points per contour (curves are
// sampled at seven points): 100 of its contours would not fit the operation's token table.
Case& glyphs() {
    static Case& c = *[] {
        auto* g = new Case;
        vx::Ref<vx::Quelcom> text = vx::Operation::makeNode<vx::Glyph>();
        vx::Ref<vx::MutableArray> keys = vx::make<vx::MutableArray>(), values = vx::make<vx::MutableArray>();
        keys->addObject(vx::str("TEXT"));
        values->addObject(vx::str("FIVE BOXING WIZARDS JUMP QUICKLY: 47 = 14;\nA LAZY TAXI HALTS AT KIEV, 1947; MIX 4 = 7! A = 4!"));
        keys->addObject(vx::str("FONT"));
        values->addObject(vx::str("DejaVu Sans"));
        vx::Ref<vx::MutableDictionary> d = vx::make<vx::MutableDictionary>();
        d->setObject(keys, "Keys");
        d->setObject(values, "Values");
        vx::Ref<vx::Data> attributes = vx::Data::dataWithDictionary(*d);
        text->operation()->connect(attributes.get(), "Attributes");
        text->operation()->refreshDefinition();
        if (text->operation()->performOperation() != 2) {
            std::fprintf(stderr, "The Glyph operation made no contours (is DejaVu Sans installed?)\n");
            std::exit(1);
        }
        auto* k = vx::as<vx::Container>(text.get());
        for (size_t i = 0; i < k->count(); ++i)
            if (auto* contour = vx::as<vx::Contour>(k->objertAtIndex(i))) addContour(g->outlines, *contour);
        g->source = text;
        g->connect();
        return g;
    }();
    return c;
}

struct Indices {
    std::vector<intptr_t> list;
    std::vector<double> combined;
};

void GLAPIENTRY onVertex(void* v, void* data) { static_cast<Indices*>(data)->list.push_back(reinterpret_cast<intptr_t>(v)); }
void GLAPIENTRY onBegin(GLenum, void*) {}
void GLAPIENTRY onEnd(void*) {}
// Crossings (where glyphs touch) get a vertex of their own, as in the operation.
void GLAPIENTRY onCombine(GLdouble coords[3], void*[4], GLfloat[4], void** out, void* data) {
    auto& d = *static_cast<Indices*>(data);
    d.combined.insert(d.combined.end(), coords, coords + 3);
    *out = reinterpret_cast<void*>(intptr_t(-1));
}

GLUtesselator* newRawTess() {
    GLUtesselator* tess = gluNewTess();
    gluTessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_ODD);
    gluTessCallback(tess, GLU_TESS_BEGIN_DATA, reinterpret_cast<_GLUfuncptr>(&onBegin));
    gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<_GLUfuncptr>(&onVertex));
    gluTessCallback(tess, GLU_TESS_END_DATA, reinterpret_cast<_GLUfuncptr>(&onEnd));
    gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<_GLUfuncptr>(&onCombine));
    return tess;
}

void rawGlu(GLUtesselator* tess, const Outlines& o, Indices& out) {
    out.list.clear();
    out.combined.clear();
    gluTessBeginPolygon(tess, &out);
    intptr_t index = 0;
    for (const std::vector<double>& c : o.contours) {
        gluTessBeginContour(tess);
        for (size_t i = 0; i < c.size(); i += 3) gluTessVertex(tess, const_cast<double*>(&c[i]), reinterpret_cast<void*>(index++));
        gluTessEndContour(tess);
    }
    gluTessEndPolygon(tess);
}

using Clock = std::chrono::steady_clock;
double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

void BM_RawGlu(benchmark::State& state, Case& (*shape)()) {
    const Case& c = shape();
    GLUtesselator* tess = newRawTess();
    Indices out;
    for (auto _ : state) {
        rawGlu(tess, c.outlines, out);
        benchmark::DoNotOptimize(out.list.data());
    }
    state.counters["vertices_out"] = double(out.list.size());
    state.counters["contours"] = double(c.outlines.contours.size());
    state.counters["vertices_in"] = double(c.outlines.vertices());
    gluDeleteTess(tess);
}

void BM_Tesselate(benchmark::State& state, Case& (*shape)()) {
    Case& c = shape();
    GLUtesselator* tess = newRawTess();
    Indices out;
    double raw = 0, ours = 0;
    bool rawFirst = true;
    for (auto _ : state) {
        for (int side = 0; side < 2; ++side) {
            const Clock::time_point a = Clock::now();
            if ((side == 0) == rawFirst) {
                rawGlu(tess, c.outlines, out);
                raw += since(a);
            } else {
                if (c.op().performOperation() != 2) state.SkipWithError("Tesselate answered 1");
                ours += since(a);
            }
        }
        rawFirst = !rawFirst;
    }
    gluDeleteTess(tess);
    const double rounds = double(state.iterations());
    state.counters["ratio_to_glu"] = ours / raw;
    state.counters["raw_ms"] = raw / rounds * 1e3;
    state.counters["ours_ms"] = ours / rounds * 1e3;
    state.counters["contours"] = double(c.outlines.contours.size());
    state.counters["vertices_in"] = double(c.outlines.vertices());
    state.counters["triangles"] = double(vx::as<vx::Surface>(c.node.get())->childrenCount());
}

}  // namespace

BENCHMARK_CAPTURE(BM_RawGlu, star, &star)->Name("Tesselate/star/1024/raw_glu")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Tesselate, star, &star)->Name("Tesselate/star/1024")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RawGlu, glyphs, &glyphs)->Name("Tesselate/glyphs/100/raw_glu")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Tesselate, glyphs, &glyphs)->Name("Tesselate/glyphs/100")->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    vx::registerEngineClasses();
    vx::registerSystemClasses();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
