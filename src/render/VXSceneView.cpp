/*
 * Draws a container into an OpenGL view and turns mouse input into events for the control that
 * hosts the scene. The mouse methods share one path: findHost leads from the scene node to the
 * control and its attributes, whose "SENSITIVE" and "DRAGGABLE" entries decide what is delivered
 * or pictured. A press may also pick, which draws the contents again in selection mode and
 * resolves each name path through exploreStack.
 */
#include "render/VXSceneView.h"

#include <GL/gl.h>

#include <algorithm>
#include <atomic>
#include <cmath>

#include "collections/Container.h"
#include "geometry/TextureSizes.h"
#include "platform/Clock.h"
#include "render/Associates.h"
#include "render/ViewPicking.h"
#include "render/ViewTargets.h"
#include "render/SceneEvents.h"
#include "values/Data.h"

namespace vx {
namespace {

// The hosting control and its attributes, when the attributes are a dictionary value.
struct Host {
    Quelcom* control = nullptr;
    Data* attributes = nullptr;
};
// Attributes are set only when a control was found, so callers test the attributes alone.
Host findHost(Quelcom* counterpart) {
    Host h;
    h.control = SceneEventHosts::retrieveControl(counterpart);
    if (h.control) h.attributes = as<Data>(SceneEventHosts::attributesOf(h.control));
    return h;
}

}  // namespace

VXSceneView::VXSceneView(int width, int height) : VXOpenGLView(width, height) {}

VXSceneView::~VXSceneView() = default;

void VXSceneView::initGLContext() {
    ViewLock hold(*this);
    VXOpenGLView::initGLContext();
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_DEPTH_TEST);
    setBackgroundColor(0, 0, 0, 0);
}

void VXSceneView::drawContents() {
    lastDisplay_.store(secondsSinceReferenceDate());
    // The local reference keeps the list alive until its drawing ends, even if drawingList_ is
    // replaced meanwhile.
    if (Ref<Container> list = drawingList_) list->drawInView(this);
}

void VXSceneView::setDrawingList(Container* list, Quelcom* counterpart) {
    drawingList_ = Ref<Container>(list);
    counterpart_.store(counterpart);
}

Quelcom* VXSceneView::exploreStack(std::span<const uint32_t> names, uint32_t depth) const {
    Ref<Container> list = drawingList_;
    if (depth == 0 || !list || names.empty()) return nullptr;
    // The first name is used up here: names {0, 4, 2} at depth 3 reach the list as {4, 2} at depth
    // 2.
    return list->exploreStack(names.subspan(1), depth - 1);
}

std::vector<Quelcom*> VXSceneView::pickAt(float x, float y) {
    // The pick takes the document's update lock itself, so a caller already holding it would wait
    // and get no hits.
    ViewPicking picking(*this, [this](std::span<const uint32_t> names, uint32_t depth) { return exploreStack(names, depth); });
    picking.pickUp(x, y);
    std::vector<Quelcom*> hits;
    for (const HitRecord& h : picking.selected()) hits.push_back(h.object());
    return hits;
}

void VXSceneView::mouseDown(float x, float y) {
    applicationAssociates().setObject(Associates::kEvent, Ref<Object>(this));
    Host h = findHost(counterpart());
    if (!h.attributes) return;
    Object* sensitive = h.attributes->valueForKey("SENSITIVE");
    if (!Data::readFromData(sensitive)) return;
    std::vector<Quelcom*> hits;
    // Without a pick hits stays empty, and the press is delivered all the same.
    if (zonesHoldNodes(sensitive))
        hits = pickAt(x, y);
    SceneEventHosts::deliver(h.control, mousePressEvent(countHitZones(sensitive, hits), x, y));
}

QImage VXSceneView::captureIntoTextureSize(int w, int h) {
    // Raised to 1 before the cast, since -1 would become 4294967295.
    return captureIntoSize(int(TextureSizes::nextAllowedSize(uint32_t(std::max(w, 1)))),
                           int(TextureSizes::nextAllowedSize(uint32_t(std::max(h, 1)))));
}

QImage VXSceneView::dragImage(const QImage& capture, float width) {
    QImage upright = capture.mirrored(false, true);
    // Zero, negative and NaN widths keep the capture's size; an empty capture would divide by zero
    // below.
    if (width == 0 || !(width > 0) || capture.width() == 0) return upright;
    const int w = int(std::lround(width));
    // A 400 x 300 capture at width 100 gets 100 * 300 / 400 = 75 rows.
    const int h = int(std::lround(double(width) * capture.height() / capture.width()));
    return upright.scaled(std::max(w, 1), std::max(h, 1), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage VXSceneView::mouseDragged(float x, float y) {
    applicationAssociates().setObject(Associates::kEvent, Ref<Object>(this));
    Host h = findHost(counterpart());
    if (!h.attributes) return {};
    QImage drag;
    float s = 0;
    if (Data::readFloatFromData(h.attributes->valueForKey("DRAGGABLE"), s))
        drag = dragImage(captureIntoSize(pixelsWide(), pixelsHigh()), s);
    if (Data::readFromData(h.attributes->valueForKey("SENSITIVE"))) SceneEventHosts::deliver(h.control, mouseDragEvent(x, y));
    return drag;
}

void VXSceneView::mouseUp(float x, float y) {
    // Cleared before the early returns, so the view set by a press or drag does not linger when no
    // control is found.
    applicationAssociates().setObject(Associates::kEvent, nullptr);
    Host h = findHost(counterpart());
    if (!h.attributes) return;
    if (!Data::readFromData(h.attributes->valueForKey("SENSITIVE"))) return;
    SceneEventHosts::deliver(h.control, mouseUpEvent(x, y));
}

}  // namespace vx
