/*
 * Renders a scene in one run, guarded by a status worked out beforehand. updateDefinition checks
 * the operands' classes and records each mismatch as a status bit; performOperationWithTarget
 * refuses to start unless that status is zero, which is why it uses the required operands without
 * testing them again. A run turns the frame contour into a size and a camera, stores the visible
 * outline on the scene, and only then changes the view and sends its commands, all GL work being
 * done under the target's lock.
 */
#include "render/Scenic.h"

#include <GL/gl.h>

#include <atomic>
#include <cmath>

#include "collections/Container.h"
#include "core/VXDocument.h"
#include "geometry/Contour.h"
#include "platform/Class.h"
#include "render/Camera3D.h"
#include "render/SceneFrame.h"
#include "render/SceneGLState.h"
#include "render/SceneState.h"
#include "render/VXScene.h"
#include "render/VXSceneView.h"
#include "values/Data.h"
#include "values/Parameter.h"
#include "values/Vector.h"

namespace vx {

VX_DEFINE_CLASS(Scenic, Operation, 0)

namespace {

constexpr const char* kDrawingList = "Drawing list";
constexpr const char* kFrame = "Frame";
constexpr const char* kScale = "Scale";
constexpr const char* kProperties = "Properties";

// Packed width and height (0: no override).
std::atomic<uint64_t> sizeOverride{0};

Ref<Vector> vec(const Vec3f& p) { return Vector::with(p.x, p.y, p.z); }
Vec3f point(const Vector& v) { return v.coords(); }

Ref<Contour> contourOf(const std::vector<Vec3f>& points) {
    Ref<Contour> c = make<Contour>();
    for (const Vec3f& p : points) c->plainAddVertex(vec(p).get());
    return c;
}

}  // namespace

Scenic::Scenic() { setDefinitionFollowsLinks(true); }

Ref<Quelcom> Scenic::initWithRepresentant(Quelcom* node) {
    Ref<Quelcom> rep = Operation::initWithRepresentant(node);
    initOperandsWithKeys({kDrawingList, kFrame, kScale, kProperties});
    return rep;
}

const Class& Scenic::expectedResult() const { return VXScene::staticClass(); }

void Scenic::updateDefinition() {
    uint32_t status = 0;
    Quelcom* list = operandForKey(kDrawingList);
    Quelcom* frame = operandForKey(kFrame);
    Quelcom* scale = operandForKey(kScale);
    Quelcom* properties = operandForKey(kProperties);
    // A missing required operand sets the irregular bit, one of the wrong class its own bit: a
    // wrong frame and a wrong scale together give 512 + 1024 = 1536. Properties may be absent.
    if (!list || !frame || !scale) status |= result::kIrregular;
    if (list && !as<Container>(list)) status |= kDrawingListWrong;
    if (frame && !as<Contour>(frame)) status |= kFrameWrong;
    if (scale && !as<Parameter>(scale)) status |= kScaleWrong;
    if (properties && !as<Data>(properties)) status |= kPropertiesWrong;
    setStatus(status);
    setDefined(status == 0);
}

void Scenic::setViewSizeOverride(std::optional<std::pair<int, int>> size) {
    // Both halves share one atomic word, so a run never sees the width of one override with the
    // height of another. The casts to uint32_t keep a negative height from spreading its sign bits
    // into the width. A size of 0 x 0 reads as no override.
    sizeOverride.store(size ? (uint64_t(uint32_t(size->first)) << 32) | uint32_t(size->second) : 0);
}

uint32_t Scenic::performOperation() {
    auto* scene = as<VXScene>(representant());
    return performOperationWithTarget(scene ? scene->view() : nullptr, false);
}

uint32_t Scenic::performOperationWithTarget(VXOpenGLView* target, bool forceDraw) {
    if (status() != 0) return result::kIrregular;
    auto* scene = as<VXScene>(representant());
    VXSceneView* view = scene ? scene->view() : nullptr;
    // The two views can differ: camera, drawing list and colours go to the scene's own view, while
    // the lock and the GL context setup are the target's.
    if (!scene || !view || !target) return result::kIrregular;
    auto* list = as<Container>(operandForKey(kDrawingList));
    auto* frameContour = as<Contour>(operandForKey(kFrame));
    auto* scale = as<Parameter>(operandForKey(kScale));
    const SceneState state = readSceneState(operandForKey(kProperties));
    if (!forceDraw && state.skipsRun()) return 0;

    // Orientation, extents, centre and normal of the frame.
    std::vector<Vec3f> vertices;
    vertices.reserve(frameContour->segment());
    for (const Ref<Vector>& v : frameContour->vertices()) vertices.push_back(point(*v));
    const std::optional<SceneFrame> frame = sceneFrameFrom(vertices, state.landscape);
    if (!frame) return result::kIrregular;

    SceneViewSize size = sceneViewSize(scale->value(), *frame);
    // Only the size is replaced; the camera's zoom and outline still come from the frame.
    if (const uint64_t forced = sizeOverride.load()) size = {double(forced >> 32), double(forced & 0xffffffffu)};
    const std::array<Vec3f, 4> corners = frame->corners();
    std::vector<Vec3f> outline(corners.begin(), corners.end());

    // Taken before the first GL call and held to the end of the run, since the calls below need a
    // current context.
    ViewLock hold(*target);
    // The view's GL defaults come first, so that the properties' state below overrides them.
    if (!target->glContextInitialized()) target->initGLContext();
    // The size is checked in double before anything becomes an int; a size the library cannot
    // show fails the run once the outline is stored.
    GLint maxDims[2] = {0, 0};
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, maxDims);
    const bool fits = size.fits(maxDims[0], maxDims[1]);
    // Converting an out-of-range double to int is undefined, so a size that does not fit becomes
    // 0. That 0 reaches only the local camera, which is dropped when the run fails.
    const int width = fits ? int(size.width) : 0, height = fits ? int(size.height) : 0;
    Ref<Camera3D> camera = make<Camera3D>();
    camera->setViewport(2, width);
    camera->setViewport(3, height);
    // Height times zoom is always 2, the span from -1 to 1 of OpenGL's clip volume: a frame 4 high
    // gets 0.5.
    camera->set_zoomFactor(2.0f / frame->height);

    // A local camera: the frame is given in the coordinates of the containers holding the scene.
    FloatMatrix local = FloatMatrix::identity();
    if (state.localCamera) Camera3D::cumulatedTransformsOnto(local, scene->father());
    auto toEye = [&](const Vec3f& p) {
        Ref<Vector> v = vec(p);
        return state.localCamera ? Camera3D::projectToEyeCoords(v.get(), local) : v;
    };
    auto lookAt = [&](const SceneEye& e) {
        Ref<Vector> eye = toEye(e.eye), centre = toEye(e.centre);
        Ref<Vector> up = toEye(e.up);
        // Up is a direction, but toEye moves it like a point. Under a translation by (5, 0, 0), up
        // (0, 1, 0) becomes (5, 1, 0); subtracting the moved origin (5, 0, 0) gives (0, 1, 0)
        // back.
        if (state.localCamera) up = up->substract(*toEye({0, 0, 0}));
        camera->initFromEye(eye.get(), centre.get(), up.get(), view->flipped(), false);
    };
    // Without an angle, or with one that isPerspectiveAngle rejects, the camera is orthographic
    // and the outline stays the frame's four corners.
    if (state.perspective && isPerspectiveAngle(*state.perspective)) {
        const SceneEye e = perspectiveEye(*frame, *state.perspective, state.mirror);
        lookAt(e);
        // The far plane is a multiple of the eye's distance: a factor of 3 at distance 10 puts it
        // at 30.
        camera->addPerspective(*state.perspective, e.distance, state.farPlane * e.distance);
        outline = perspectiveOutline(*frame, e.eye, state.farPlane);
    } else {
        lookAt(orthographicEye(*frame, state.mirror));
    }
    scene->setFrame(contourOf(outline).get());

    // The view's camera, size, drawing list and colours are still those of the previous run here.
    if (!fits) return result::kIrregular;

    view->setCamera(camera);
    if (view->pixelsWide() != width || view->pixelsHigh() != height) {
        scene->resize(width, height);
        glViewport(0, 0, width, height);
    }
    // A view that already has a document keeps it; SceneViewWidget::redisplay takes the update
    // lock of this document.
    if (!view->document()) view->setDocument(dynamic_cast<VXDocument*>(scene->document()));
    view->setDrawingList(list, scene);
    applySceneGLState(state);
    view->setSurfaceOpacity(state.opacity);
    view->setBackgroundColor(state.background.red, state.background.green, state.background.blue,
                             state.background.alpha);
    {
        // prepareForRendering ... flushRendering, held by a guard as every lock is.
        ViewLock rendering(*target);
        view->sendGLCommands();
    }
    return result::kChanged;
}

}  // namespace vx
