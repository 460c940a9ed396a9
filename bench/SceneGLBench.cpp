// A frame drawn by the scene operation against a raw GL program that draws the same primitives
// with the same calls and state on the same kind of context (a surfaceless EGL context and a
// framebuffer of the same size). What the document adds is the measure: reading the properties,
// the frame's camera, the view's frame, the containers' and the values' drawing code.
//
//   Frame/symbols/N  N vectors drawn as lit textured symbols from a container (a quad each)
//   Frame/contour/N  one contour of N points (a line strip)
//
// The counter ratio_to_raw_gl is the scene's time over the raw program's.
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "collections/Bitmap.h"
#include "collections/ExplicitContainer.h"
#include "geometry/Contour.h"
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
void measure(benchmark::State& state, Scene& scene, Raw&& raw) {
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
    state.counters["drawn_pixels"] = drawn(scene.view().readPixels());
    gl.context.makeCurrent();
    state.counters["raw_drawn_pixels"] = drawn(gl.fbo.readRGBA());
    gl.context.doneCurrent();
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
    measure(state, scene, [&](RawGL& gl) {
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
    measure(state, scene, [&](RawGL&) {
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

}  // namespace

BENCHMARK_MAIN();
