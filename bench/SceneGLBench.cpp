// A frame drawn by the scene operation against a raw GL program that draws the same primitives
// with the same calls and state on the same kind of context (a surfaceless EGL context and a
// framebuffer of the same size). What the document adds is the measure: reading the properties,
// the frame's camera, the view's frame, the containers' and the values' drawing code.
//
//   Frame/symbols/N  N vectors drawn as lit textured symbols from a container (a quad each)
//   Frame/contour/N  one contour of N points (a line strip)
//   Frame/surface/N  a surface of N lit triangles in a coloured container (a fan each)
//
// The counter ratio_to_raw_gl is the scene's time over the raw program's.
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <QImage>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>

#include "collections/Bitmap.h"
#include "collections/ExplicitContainer.h"
#include "geometry/Contour.h"
#include "geometry/Surface.h"
#include "geometry/SurfaceGenerator.h"
#include "platform/Array.h"
#include "platform/Dictionary.h"
#include "platform/ManualMainLoop.h"
#include "platform/String.h"
#include "render/Camera3D.h"
#include "render/EglContext.h"
#include "render/Framebuffer.h"
#include "render/RenderRegistration.h"
#include "render/Scenic.h"
#include "render/VXScene.h"
#include "render/VXSceneView.h"
#include "values/Data.h"
#include "values/Parameter.h"
#include "values/Vector.h"

using namespace vx;

namespace {

constexpr int kWidth = 400, kHeight = 300;

Ref<MutableDictionary> dict(std::initializer_list<std::pair<const char*, Ref<Object>>> entries) {
    auto keys = make<MutableArray>();
    auto values = make<MutableArray>();
    for (const auto& [k, v] : entries) {
        keys->addObject(str(k));
        values->addObject(v);
    }
    auto d = make<MutableDictionary>();
    d->setObject(keys, "Keys");
    d->setObject(values, "Values");
    return d;
}
Ref<Object> num(float v) { return Parameter::withValue(v); }
Ref<Object> rgb(float r, float g, float b) {
    return dict({{"COLOR ENCODING", str("RGB")}, {"RED", num(r)}, {"GREEN", num(g)}, {"BLUE", num(b)}});
}

// The container's operation: it only carries the attributes.
class AttributedOp : public Operation {
public:
    Ref<Quelcom> initWithRepresentant(Quelcom* node) override {
        Ref<Quelcom> rep = Operation::initWithRepresentant(node);
        initOperandsWithKeys({"Attributes"});
        return rep;
    }
};

// Lit, with fog: the properties both programs set every frame.
Ref<Data> properties() {
    return Data::dataWithDictionary(*dict(
        {{"BACKGROUND COLOR", rgb(0.1f, 0.1f, 0.2f)},
         {"FOG", dict({{"FOG MODE", str("LINEAR")}, {"FOG START", num(0)}, {"FOG END", num(20)}})},
         {"LIGHTING", dict({{"LIGHT 0", dict({{"DIFFUSE COLOR", rgb(1, 1, 1)}})}})}}));
}

Ref<Bitmap> texture() {
    Ref<Bitmap> b = make<Bitmap>(16, 16, 32);
    std::span<uint8_t> bytes = b->mutableBytes();
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i % 4 == 3 ? 255 : (i * 37) % 256);
    return b;
}

// The point of index i of n, spread over the 4 x 3 frame.
Vec3f spot(int i, int n) {
    const double t = double(i) / n;
    return {float(2 + 1.8 * std::cos(t * 97.0)), float(1.5 + 1.3 * std::sin(t * 61.0)), float(-0.5 * t)};
}

// The scene: a 4 x 3 frame at 400 pixels wide, drawn through the scene operation.
struct Scene {
    Ref<Container> list;
    Ref<Contour> frame = make<Contour>();
    Ref<Parameter> scale = Parameter::withValue(kWidth);
    Ref<Data> props = properties();
    Ref<Quelcom> node = Operation::makeNode<Scenic>();
    Scene(Ref<Container> drawingList) : list(std::move(drawingList)) {
        for (Vec3f p : {Vec3f{0, 0, 0}, Vec3f{4, 0, 0}, Vec3f{0, 3, 0}, Vec3f{4, 3, 0}})
            frame->addVertex(Vector::with(p.x, p.y, p.z).get());
        Operation* op = node->operation();
        op->connect(list.get(), "Drawing list");
        op->connect(frame.get(), "Frame");
        op->connect(scale.get(), "Scale");
        op->connect(props.get(), "Properties");
        op->resolveIndirections();
        op->updateDefinition();
    }
    Scenic& scenic() { return *static_cast<Scenic*>(node->operation()); }
    VXSceneView& view() { return *static_cast<VXScene*>(node.get())->view(); }
    void frameOnce() { benchmark::DoNotOptimize(scenic().performOperationWithTarget(&view(), true)); }
};

// The raw program's context and its state: what the view's defaults and the properties set.
struct RawGL {
    EglContext context;
    Framebuffer fbo;
    GLuint tex = 0;
    std::array<double, 16> proj{}, model{};

    explicit RawGL(Camera3D& camera) {
        context.makeCurrent();
        fbo.resize(kWidth, kHeight);
        glViewport(0, 0, kWidth, kHeight);
        std::copy_n(camera.projMatrix(), 16, proj.begin());
        std::copy_n(camera.modelMatrix(), 16, model.begin());
        Ref<Bitmap> b = texture();
        glGenTextures(1, &tex);
        glBindTexture(GL_TEXTURE_2D, tex);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, b->bytes().data());
        glShadeModel(GL_SMOOTH);
        const GLfloat white[4] = {1, 1, 1, 1};
        glMaterialfv(GL_FRONT, GL_AMBIENT, white);
        glMaterialfv(GL_FRONT, GL_DIFFUSE, white);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glDepthFunc(GL_LEQUAL);
        glEnable(GL_DEPTH_TEST);
        glPointSize(3);
        context.doneCurrent();
    }
    // What every frame of the scene sets: the properties' state, the clear, the camera.
    void beginFrame() {
        context.makeCurrent();
        fbo.bind();
        glDisable(GL_LINE_SMOOTH);
        glDisable(GL_POLYGON_SMOOTH);
        const GLfloat white[4] = {1, 1, 1, 1}, ambient[4] = {0.2f, 0.2f, 0.2f, 1}, none[4] = {0, 0, 0, 0};
        const GLfloat position[4] = {0, 0, 1, 0}, spot[3] = {0, 0, -1};
        glEnable(GL_FOG);
        glFogi(GL_FOG_MODE, GL_LINEAR);
        glFogf(GL_FOG_DENSITY, 1);
        glFogf(GL_FOG_START, 0);
        glFogf(GL_FOG_END, 20);
        glFogfv(GL_FOG_COLOR, white);
        glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, GL_FALSE);
        glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
        glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SINGLE_COLOR);
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
        glLightfv(GL_LIGHT0, GL_AMBIENT, none);
        glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
        glLightfv(GL_LIGHT0, GL_SPECULAR, white);
        glLightfv(GL_LIGHT0, GL_POSITION, position);
        glLightfv(GL_LIGHT0, GL_SPOT_DIRECTION, spot);
        glLightf(GL_LIGHT0, GL_SPOT_EXPONENT, 0);
        glLightf(GL_LIGHT0, GL_SPOT_CUTOFF, 180);
        glLightf(GL_LIGHT0, GL_CONSTANT_ATTENUATION, 1);
        glLightf(GL_LIGHT0, GL_LINEAR_ATTENUATION, 0);
        glLightf(GL_LIGHT0, GL_QUADRATIC_ATTENUATION, 0);
        glEnable(GL_LIGHT0);
        for (GLenum l = GL_LIGHT1; l <= GL_LIGHT7; ++l) glDisable(l);
        glEnable(GL_LIGHTING);
        glClearColor(0.1f, 0.1f, 0.2f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMultMatrixd(proj.data());
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixd(model.data());
    }
    void endFrame() {
        glFinish();
        context.doneCurrent();
    }
};

double since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs both programs in turn and reports their ratio.
template <class Raw>
void measure(benchmark::State& state, const char* label, Scene& scene, Raw&& raw) {
    scene.frameOnce();  // the view's context set up, the camera made
    RawGL gl(*static_cast<Camera3D*>(scene.view().camera()));
    double sceneSeconds = 0, rawSeconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        scene.frameOnce();
        const double s = since(start);
        start = std::chrono::steady_clock::now();
        gl.beginFrame();
        raw(gl);
        gl.endFrame();
        rawSeconds += since(start);
        sceneSeconds += s;
        state.SetIterationTime(s);
    }
    state.counters["ratio_to_raw_gl"] = rawSeconds > 0 ? sceneSeconds / rawSeconds : 0;
    state.counters["raw_ms"] = rawSeconds * 1e3 / double(state.iterations());
    // Both programs must have drawn the same picture: the pixels unlike the corner's background.
    auto drawn = [](const std::vector<uint8_t>& rgba) {
        double n = 0;
        for (size_t i = 0; i < rgba.size(); i += 4) n += !std::equal(rgba.begin() + i, rgba.begin() + i + 3, rgba.begin());
        return n;
    };
    const std::vector<uint8_t> scenePixels = scene.view().readPixels();
    state.counters["drawn_pixels"] = drawn(scenePixels);
    gl.context.makeCurrent();
    const std::vector<uint8_t> rawPixels = gl.fbo.readRGBA();
    state.counters["raw_drawn_pixels"] = drawn(rawPixels);
    gl.context.doneCurrent();
    // VX_BENCH_SNAPSHOTS=<folder> keeps both pictures, to look at them side by side.
    if (const char* folder = std::getenv("VX_BENCH_SNAPSHOTS")) {
        const std::string name = std::string(label) + "_" + std::to_string(state.range(0));
        auto save = [&](const std::vector<uint8_t>& rgba, const char* which) {
            QImage(rgba.data(), kWidth, kHeight, QImage::Format_RGBA8888)
                .mirrored()
                .save(QString::fromStdString(std::string(folder) + "/" + name + "-" + which + ".png"));
        };
        save(scenePixels, "scene");
        save(rawPixels, "raw");
    }
}

void Symbols(benchmark::State& state) {
    ManualMainLoop loop;
    registerRenderClasses();
    const int n = int(state.range(0));
    // The container: symbols 0.05 units wide, its texture, its points.
    Ref<Data> attributes = Data::dataWithDictionary(*dict({{"SYMBOL", num(0)}, {"FRAME SCALE", num(0.05f)}}));
    Ref<Quelcom> node = make<Container>();
    Ref<AttributedOp> op = make<AttributedOp>();
    op->initWithRepresentant(node.get());
    node->setOperation(op.get());
    op->connect(attributes.get(), "Attributes");
    op->resolveIndirections();
    Ref<Container> list(static_cast<Container*>(node.get()));
    Ref<Bitmap> bitmap = texture();
    list->loadTextureWithBitmap(bitmap.get());
    Container::NodeList points;
    for (int i = 0; i < n; ++i) {
        const Vec3f p = spot(i, n);
        points.push_back(Vector::with(p.x, p.y, p.z));
    }
    list->setContent(std::move(points));
    Scene scene(list);
    // As the container draws them: its texture bound, its attributes pushed, and each point a
    // lit, textured quad of 0.05 x 0.05 units in attribute brackets of its own.
    measure(state, "symbols", scene, [&](RawGL& gl) {
        const float h = 0.05f * 0.5f;
        glPushAttrib(GL_CURRENT_BIT | GL_LINE_BIT | GL_LIGHTING_BIT);
        glBindTexture(GL_TEXTURE_2D, gl.tex);
        glEnable(GL_TEXTURE_2D);
        glPushName(0);
        for (int i = 0; i < n; ++i) {
            glLoadName(GLuint(i));
            const Vec3f p = spot(i, n);
            glPushAttrib(GL_CURRENT_BIT | GL_LIGHTING_BIT | GL_ENABLE_BIT);
            glDisable(GL_LIGHTING);
            glEnable(GL_LIGHTING);
            glBegin(GL_TRIANGLE_FAN);
            glTexCoord2f(0, 1), glVertex3f(p.x - h, p.y + h, p.z);
            glTexCoord2f(1, 1), glVertex3f(p.x + h, p.y + h, p.z);
            glTexCoord2f(1, 0), glVertex3f(p.x + h, p.y - h, p.z);
            glTexCoord2f(0, 0), glVertex3f(p.x - h, p.y - h, p.z);
            glEnd();
            glPopAttrib();
        }
        glPopName();
        glDisable(GL_TEXTURE_2D);
        glPopAttrib();
    });
}
BENCHMARK(Symbols)->Name("Frame/symbols")->Arg(1000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);

void OneContour(benchmark::State& state) {
    ManualMainLoop loop;
    registerRenderClasses();
    const int n = int(state.range(0));
    Ref<Contour> contour = make<Contour>();
    for (int i = 0; i < n; ++i) {
        const Vec3f p = spot(i, n);
        contour->plainAddVertex(Vector::with(p.x, p.y, p.z).get());
    }
    Ref<ExplicitContainer> list = make<ExplicitContainer>();
    list->addObject(contour.get());
    Scene scene(list);
    // As the contour draws itself: unlit, in an attribute bracket, under the name 0, a line strip
    // with each point's (x, y) as texture coordinates.
    std::vector<Vec3f> points;
    for (const Ref<Vector>& v : contour->vertices()) points.push_back(v->coords());
    measure(state, "contour", scene, [&](RawGL&) {
        glPushName(0);
        glLoadName(0);
        glPushAttrib(GL_CURRENT_BIT | GL_LINE_BIT | GL_LIGHTING_BIT | GL_ENABLE_BIT);
        glDisable(GL_LIGHTING);
        glPushName(0);
        glBegin(GL_LINE_STRIP);
        for (const Vec3f& p : points) {
            glTexCoord2f(p.x, p.y);
            glVertex3f(p.x, p.y, p.z);
        }
        glEnd();
        glPopName();
        glPopAttrib();
        glPopName();
    });
}
BENCHMARK(OneContour)->Name("Frame/contour")->Arg(1000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);

// A wave over the 4 x 3 frame: (u, v) in [0, 1]^2, its height 0.3 sin(6u) cos(5v), the normal
// from the derivatives.
class Wave : public Operation, public SurfaceGenerator {
public:
    Ref<Vector> pointAt(float u, float v) override {
        return Vector::with(4 * u, 3 * v, 0.3f * std::sin(6 * u) * std::cos(5 * v));
    }
    Ref<Vector> normalAt(float u, float v) override {
        const float dx = 0.3f * 6 * std::cos(6 * u) * std::cos(5 * v) / 4;
        const float dy = -0.3f * 5 * std::sin(6 * u) * std::sin(5 * v) / 3;
        const float l = std::sqrt(dx * dx + dy * dy + 1);
        return Vector::with(-dx / l, -dy / l, 1 / l);
    }
};

// n triangles (n a multiple of 1,000): a root of nodes of 1,000 leaves each, two leaves per cell
// of a grid over the wave.
Ref<Surface> waveSurface(Wave& wave, int n) {
    Ref<Surface> root = make<Surface>();
    root->setGenerator(&wave);
    const int cols = int(std::ceil(std::sqrt(n / 2.0 * 4 / 3))), rows = (n / 2 + cols - 1) / cols;
    Surface* node = nullptr;
    for (int t = 0; t < n; ++t) {
        if (t % 1000 == 0) node = root->createNewChild();
        const int cell = t / 2, c = cell % cols, r = cell / cols;
        const float u0 = float(c) / cols, u1 = float(c + 1) / cols, v0 = float(r) / rows, v1 = float(r + 1) / rows;
        Surface* leaf = node->createNewChild();
        if (t % 2 == 0) {
            leaf->setVertex(0, u0, v0), leaf->setVertex(1, u1, v0), leaf->setVertex(2, u1, v1);
        } else {
            leaf->setVertex(0, u0, v0), leaf->setVertex(1, u1, v1), leaf->setVertex(2, u0, v1);
        }
    }
    return root;
}

void Surfaces(benchmark::State& state) {
    ManualMainLoop loop;
    registerRenderClasses();
    const int n = int(state.range(0));
    Ref<Wave> wave = make<Wave>();
    Ref<Surface> surface = waveSurface(*wave, n);
    // The container colours it: a colour and an orange diffuse material.
    Ref<Data> attributes = Data::dataWithDictionary(
        *dict({{"COLOR", rgb(0.2f, 0.8f, 0.3f)}, {"MATERIAL", dict({{"DIFFUSE COLOR", rgb(1, 0.6f, 0.2f)}})}}));
    Ref<Quelcom> node = make<Container>();
    Ref<AttributedOp> op = make<AttributedOp>();
    op->initWithRepresentant(node.get());
    node->setOperation(op.get());
    op->connect(attributes.get(), "Attributes");
    op->resolveIndirections();
    Ref<Container> list(static_cast<Container*>(node.get()));
    list->setContent({Ref<Quelcom>(surface.get())});
    Scene scene(list);
    // The tree's leaves in drawing order, each corner's normal as the surface draws it.
    struct Corner {
        Vec3f p, n;
    };
    std::vector<std::vector<std::array<Corner, 3>>> nodes;
    for (uint32_t i = 0; i < surface->childrenCount(); ++i) {
        Surface* s = surface->childAtIndex(i);
        auto& leaves = nodes.emplace_back();
        for (uint32_t j = 0; j < s->childrenCount(); ++j) {
            Surface* leaf = s->childAtIndex(j);
            std::array<Corner, 3>& t = leaves.emplace_back();
            for (uint32_t k = 0; k < 3; ++k) {
                Vec3f nk = leaf->normal(k)->coords();
                if (std::fabs(nk.x) < 0.01f && std::fabs(nk.y) < 0.01f && std::fabs(nk.z) < 0.01f) nk = {0, 0, 1};
                t[k] = {leaf->vertex(k)->coords(), nk};
            }
        }
    }
    // As the container and the surface draw them: the container under name 0 with its attributes
    // pushed, its colour and material set; the surface under the member's name, each node under
    // name 0 loading its children's indices, each leaf a fan under a name 0 of its own.
    measure(state, "surface", scene, [&](RawGL&) {
        const GLfloat diffuse[4] = {1, 0.6f, 0.2f, 1};
        glPushName(0);
        glMatrixMode(GL_MODELVIEW);
        glPushAttrib(GL_CURRENT_BIT | GL_POINT_BIT | GL_LINE_BIT | GL_LIGHTING_BIT);
        glColor4f(0.2f, 0.8f, 0.3f, 1);
        glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
        glLoadName(0);
        glPushName(0);
        for (size_t i = 0; i < nodes.size(); ++i) {
            glLoadName(GLuint(i));
            glPushName(0);
            for (size_t j = 0; j < nodes[i].size(); ++j) {
                glLoadName(GLuint(j));
                glPushName(0);
                glBegin(GL_TRIANGLE_FAN);
                for (const Corner& c : nodes[i][j]) {
                    glNormal3f(c.n.x, c.n.y, c.n.z);
                    glTexCoord2f(c.p.x, c.p.y);
                    glVertex3f(c.p.x, c.p.y, c.p.z);
                }
                glEnd();
                glPopName();
            }
            glPopName();
        }
        glPopName();
        glPopAttrib();
        glPopName();
    });
    state.counters["triangles"] = n;
}
BENCHMARK(Surfaces)->Name("Frame/surface")->Arg(1000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
