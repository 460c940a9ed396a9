/*
 * Gives a document node a view to render into and a window that shows it. The window belongs to
 * the main thread, so work on it is posted there, and node and window meet in a shared
 * WindowHandle kept alive by whoever still holds it. Size and flip changes go to the view first
 * and then to the window by a posted task. A node made on a shared view has no window, and a node
 * whose view failed has neither, so the code that uses them tests first.
 */
#include "render/VXScene.h"

#include <GL/gl.h>
#include <QApplication>
#include <QPointer>

#include <cmath>
#include <mutex>

#include "core/NamedQuery.h"
#include "geometry/Contour.h"
#include "platform/Class.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/MainThread.h"
#include "platform/Numbers.h"
#include "platform/TypedArchiver.h"
#include "platform/TypedUnarchiver.h"
#include "render/SceneWindow.h"
#include "render/VXSceneView.h"
#include "values/Vector.h"

namespace vx {

VX_DEFINE_CLASS(VXScene, Quelcom, 1)

// What the main thread's window and the node share: the node may go on another thread while the
// window still has events to serve, so the window reaches the node only through here.
struct VXScene::WindowHandle {
    std::mutex mutex;
    VXScene* scene = nullptr;             // none once the node is gone
    QPointer<SceneWindow> window;         // main thread only
};

VXScene::VXScene() : window_(std::make_shared<WindowHandle>()) {
    try {
        myView_ = make<VXSceneView>(100, 100);
    } catch (const std::exception& e) {
        vx::log(formatC("Scene view could not be made: %s", e.what()));
        return;
    }
    // Set before makeWindow, whose task reads it; a node whose view failed returns earlier and
    // leaves it null.
    window_->scene = this;
    makeWindow();
}

VXScene::VXScene(VXSceneView* sharedView) : myView_(sharedView), window_(std::make_shared<WindowHandle>()) {}

VXScene::~VXScene() {
    std::shared_ptr<WindowHandle> handle = window_;
    {
        std::lock_guard lock(handle->mutex);
        // Clearing under the mutex waits for a flip callback that is still using the node. The
        // posted task holds its own reference to the handle, so it can delete the window after the
        // node is gone.
        handle->scene = nullptr;
    }
    MainThread::post([handle] {
        if (handle->window) handle->window->deleteLater();
    });
}

Ref<VXScene> VXScene::initWithSharedView(VXSceneView* view) { return Ref<VXScene>(new VXScene(view)); }

void VXScene::makeWindow() {
    std::shared_ptr<WindowHandle> handle = window_;
    Ref<VXSceneView> view = myView_;
    MainThread::post([handle, view] {
        // Without a windowing system (the command-line tool) a scene has its view alone.
        if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
        // The mutex is held through setFlipped so the node cannot go midway; as std::mutex is not
        // recursive, setFlipped must not take it.
        auto* w = new SceneWindow(view.get(), [handle](bool on) {
            std::lock_guard lock(handle->mutex);
            if (handle->scene) handle->scene->setFlipped(on);
        });
        std::lock_guard lock(handle->mutex);
        // Recorded even when the node has already gone, so that the destructor's task, which has
        // to run after this one, finds a window to delete.
        handle->window = w;
        if (handle->scene) {
            w->setFlipState(handle->scene->flipped());
            w->setWindowTitle(QString::fromStdString(handle->scene->windowTitle()));
        }
    });
}

SceneWindow* VXScene::window() const { return window_->window.data(); }

void VXScene::setFrame(Contour* outline) { frame_ = Ref<Contour>(outline); }

void VXScene::resize(int width, int height) {
    if (!myView_) return;
    myView_->resize(width, height);
    std::shared_ptr<WindowHandle> handle = window_;
    // Built here, on the caller's thread, so that the task does not touch the node.
    const std::string title = windowTitle();
    MainThread::post([handle, title] {
        if (!handle->window) return;
        handle->window->fitToView();
        handle->window->setWindowTitle(QString::fromStdString(title));
    });
}

QImage VXScene::updatePicture() {
    if (!myView_) return {};
    QImage picture = myView_->captureIntoSize(myView_->pixelsWide(), myView_->pixelsHigh());
    bitmapRep_ = picture;
    return picture;
}

QImage VXScene::lastPicture() const { return bitmapRep_; }

void VXScene::toggleScene() {
    std::shared_ptr<WindowHandle> handle = window_;
    const bool flip = flipped_;
    MainThread::post([handle, flip] {
        SceneWindow* w = handle->window;
        if (!w) return;
        w->setFlipState(flip);
        if (w->isVisible()) {
            w->hide();
        } else {
            w->show();
            w->fitToView();
        }
    });
}

bool VXScene::isVisible() const {
    SceneWindow* w = window();
    return w && w->isVisible();
}

void VXScene::hideScene() {
    std::shared_ptr<WindowHandle> handle = window_;
    MainThread::post([handle] {
        if (handle->window) handle->window->hide();
    });
}

void VXScene::setFlipped(bool flipped) {
    flipped_ = flipped;
    if (!myView_) return;
    myView_->setFlipped(flipped);
    std::shared_ptr<WindowHandle> handle = window_;
    MainThread::post([handle] {
        if (handle->window) handle->window->redisplay();
    });
}

std::string VXScene::windowTitle() const {
    const int w = myView_ ? myView_->pixelsWide() : 0, h = myView_ ? myView_->pixelsHigh() : 0;
    return formatC("View %s %d x %d", nameText().c_str(), w, h);
}

std::string VXScene::tagDescription() const {
    const int w = myView_ ? myView_->pixelsWide() : 0, h = myView_ ? myView_->pixelsHigh() : 0;
    return formatC("%d x %d", w, h);
}

void VXScene::draw() {
    Ref<Contour> outline = frame_;
    // The first strip reads v[0] to v[3] unchecked and relies on this test.
    if (!outline || outline->segment() < 4) return;
    const double t = secondsSinceReferenceDate();
    // c runs from 0 to 199 within each second, and the two remainders make the brightness jump
    // unevenly. At half a second c = 100, q = (21 + 13) / 150 = 0.227 and alpha is 0.168; the peak
    // is c = 78, with alpha 0.412.
    const int c = int((t - std::floor(t)) * 200);
    const float q = float((c % 79) + (c % 87)) / 150.0f;
    glPushAttrib(GL_CURRENT_BIT | GL_LINE_BIT | GL_LIGHTING_BIT);
    glDisable(GL_LIGHTING);
    const auto& v = outline->vertices();
    glColor4f(1, 1, 1, 0.1f + 0.3f * q);
    glBegin(GL_TRIANGLE_STRIP);
    for (size_t i = 0; i < 4; ++i) glVertex3f(v[i]->xCoord(), v[i]->yCoord(), v[i]->zCoord());
    glEnd();
    glColor4f(0.8f, 1, 0.8f, 0.06f);
    glBegin(GL_TRIANGLE_STRIP);
    // Starts at 2 to share the edge 2-3 with the first strip; exactly four vertices leave two
    // here, which draw nothing.
    for (size_t i = 2; i < v.size(); ++i) glVertex3f(v[i]->xCoord(), v[i]->yCoord(), v[i]->zCoord());
    glEnd();
    glPopAttrib();
}

Quelcom* VXScene::exploreStack(std::span<const uint32_t>, uint32_t depth) {
    if (depth > 0) vx::log("Picking returns VXScene with depth > 0");
    return this;
}

void VXScene::willBeRemovedFromDocument() { hideScene(); }

Ref<Object> VXScene::copy() const {
    // The copy draws on the same view and gets no window; the outline is copied deeply, so
    // changing one leaves the other alone.
    Ref<VXScene> c = initWithSharedView(myView_.get());
    c->flipped_ = flipped_;
    if (frame_) c->frame_ = as<Contour>(frame_->deepCopy().get());
    return c;
}

void VXScene::encodeWithCoder(TypedArchiver& coder) const {
    Quelcom::encodeWithCoder(coder);
    coder.encodeChar(flipped_ ? 1 : 0);
}

void VXScene::initWithCoder(TypedUnarchiver& coder) {
    Quelcom::initWithCoder(coder);
    // The byte is read before the view is tested, so the archive stays in step without one;
    // versions below 1 skip decodeChar through the short circuit and load as not flipped.
    flipped_ = resolveVersion(coder) >= 1 && coder.decodeChar() != 0;
    if (!myView_) {
        vx::log("Setting flipped state to view has failed");
        return;
    }
    myView_->setFlipped(flipped_);
}

void VXScene::registerQueries() {
    addQuery(staticClass(), "WIDTH", [](Object& o) {
        VXSceneView* v = static_cast<VXScene&>(o).view();
        return v ? float(v->pixelsWide()) : 0.0f;
    });
    addQuery(staticClass(), "HEIGHT", [](Object& o) {
        VXSceneView* v = static_cast<VXScene&>(o).view();
        return v ? float(v->pixelsHigh()) : 0.0f;
    });
}

}  // namespace vx
