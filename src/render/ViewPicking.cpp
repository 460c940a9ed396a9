/*
 * Finds what lies under a point by drawing the receiver again in OpenGL's selection or feedback
 * mode and parsing the buffer the library fills. Both passes nest their holds in the same order:
 * the document's update lock, then the view's lock, the renderer frame and the pick pass, undone
 * in reverse. A buffer that overflows is doubled and the drawing repeated. pickUp turns the
 * records into sorted nodes, while feedbackObject draws a single node and looks up the opacity of
 * its texture.
 */
#include "render/ViewPicking.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <new>

#include "core/DrawingGuards.h"
#include "core/Quelcom.h"
#include "core/VXDocument.h"
#include "core/VXRendererStack.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "render/PickBuffers.h"
#include "render/TextureTable.h"
#include "render/VXOpenGLView.h"

namespace vx {

namespace {

// Set and cleared by PickPass; being per thread, it does not affect frames drawn on other threads.
thread_local bool picking = false;

// The document's update lock for the length of a pick (none without a document or when the
// caller holds it already).
class UpdateLockHold {
public:
    // Ends in one of three states: lock taken, wait timed out (failed), or nothing to take. The
    // destructor releases only a lock taken here, so one held by the caller stays held.
    UpdateLockHold(VXOpenGLView& view, bool callerHolds, std::chrono::milliseconds wait) {
        VXDocument* doc = view.document();
        if (callerHolds || !doc) return;
        if (!doc->updateLock().tryAcquireFor(wait)) {
            failed_ = true;
            return;
        }
        lock_ = &doc->updateLock();
    }
    ~UpdateLockHold() {
        if (lock_) lock_->release();
    }
    UpdateLockHold(const UpdateLockHold&) = delete;
    UpdateLockHold& operator=(const UpdateLockHold&) = delete;
    bool failed() const noexcept { return failed_; }

private:
    BinarySemaphore* lock_ = nullptr;
    bool failed_ = false;
};

// One pass in selection or feedback mode: the projection and model-view matrices are restored,
// the mode is back to rendering and the magnify flag cleared whatever the drawing does.
class PickPass {
public:
    // Needs the target's context current, so it is made after the ViewLock and destroyed before
    // it.
    PickPass() {
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        picking = true;
    }
    ~PickPass() {
        if (!ended_) glRenderMode(GL_RENDER);
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
        picking = false;
    }
    PickPass(const PickPass&) = delete;
    PickPass& operator=(const PickPass&) = delete;
    // Back to render mode: the library's count of records or floats (-1: overflow).
    GLint end() {
        // Noted so that the destructor does not leave the mode again; the library gives the count
        // only on the call that leaves selection or feedback mode.
        ended_ = true;
        return glRenderMode(GL_RENDER);
    }

private:
    bool ended_ = false;
};

// The pick matrix around (x, y), then the receiver's camera.
void loadPickProjection(VXOpenGLView& receiver, float x, float y, float size) {
    GLint viewport[4] = {0, 0, 0, 0};
    // The viewport is that of the current context, the target's, which is why the mouse position
    // counts in the target's pixels.
    glGetIntegerv(GL_VIEWPORT, viewport);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The pick matrix has to precede the camera: it magnifies the small square, in window
    // coordinates, to fill the whole clip volume.
    gluPickMatrix(x, y, size, size, viewport);
    receiver.applyCamera();
}

}  // namespace

ViewPicking::ViewPicking(VXOpenGLView& receiver, Explore explore) : receiver_(receiver), explore_(std::move(explore)) {}

bool ViewPicking::magnify() noexcept { return picking; }

PickArea ViewPicking::pickAreaAround(float x, float y, int size) {
    // Around x = 10, size 6 spans 7 to 13, and size 5 has the half 2 and spans 8 to 13.
    const float half = static_cast<float>(size / 2);
    return {x - half, y - half, static_cast<float>(size), static_cast<float>(size)};
}

uint32_t ViewPicking::pickUp(float x, float y, const std::vector<Quelcom*>* except, VXOpenGLView* target) {
    VXOpenGLView& t = target ? *target : receiver_;
    magnifyCenter_ = {x, y};
    pickArea_ = pickAreaAround(x, y, pickAreaSize_);
    // Held until the method returns, not just while drawing: explore_ below follows the name paths
    // through the same containers that were drawn.
    UpdateLockHold updating(receiver_, callerHoldsUpdateLock_, updateLockWait_);
    if (updating.failed()) {
        log("Pick skipped: the document is updating");
        return 0;
    }
    std::vector<GLuint> buffer;
    GLint hits = 0;
    try {
        // The sizes tried run 10000, 20000 and so on to 640000; the next doubling, 1280000, would
        // exceed kLargestSelection (1048576).
        for (size_t size = kSelectionEntries;; size *= 2) {
            buffer.assign(size, 0);
            ViewLock locked(t);
            RendererFrame frame(t.openGLContext().state());
            PickPass pass;
            // The library requires the buffer to be set before selection mode is entered, and
            // ignores name stack calls made outside that mode.
            glSelectBuffer(static_cast<GLsizei>(buffer.size()), buffer.data());
            glRenderMode(GL_SELECT);
            glInitNames();
            // Gives the name stack an entry, since glLoadName on an empty stack is an error.
            glPushName(0);
            loadPickProjection(receiver_, x, y, static_cast<float>(pickAreaSize_));
            guard("drawing a pick", [&] { receiver_.drawContents(); });
            hits = pass.end();
            if (hits >= 0 || size * 2 > kLargestSelection) break;
        }
    } catch (const std::bad_alloc&) {
        log("Out of memory. PickUp !");
        return 0;
    }
    const SelectionRecords records = parseSelectionBuffer(buffer, hits);
    if (records.overflowed) logf("Pick: more hits than %zu selection entries; the first %zu kept", buffer.size(),
                                 records.records.size());
    selected_.clear();
    // The earlier hits are dropped only here, so a pick that returned early leaves selected() as
    // it was.
    for (const SelectionRecord& r : records.records) {
        const auto depth = static_cast<uint32_t>(r.names.size());
        Quelcom* node = explore_ ? explore_(r.names, depth) : nullptr;
        if (!node) continue;
        if (except && std::find(except->begin(), except->end(), node) != except->end()) continue;
        selected_.emplace_back(node, r.maxDepth, r.minDepth, depth, depth ? r.names.back() : 0);
    }
    HitRecord::sort(selected_);
    // Posted even when nothing was hit, but not after the early returns above.
    NotificationCenter::defaultCenter().post("GLViewChangedSelection", &receiver_);
    return static_cast<uint32_t>(selected_.size());
}

// Draws only the node in feedback mode, takes a texture name and coordinates from the stream, and
// reads the opacity from that texture's bitmap. A missing node, a lock timeout or exhausted memory
// answers 1, as does a node without texture.
float ViewPicking::feedbackObject(Quelcom* node, float x, float y) {
    if (!node) return 1.0f;
    magnifyCenter_ = {x, y};
    pickArea_ = {x - 0.5f, y - 0.5f, 1.0f, 1.0f};
    UpdateLockHold updating(receiver_, callerHoldsUpdateLock_, updateLockWait_);
    if (updating.failed()) return 1.0f;
    std::vector<GLfloat> buffer;
    GLint count = 0;
    try {
        for (size_t size = kFeedbackFloats;; size *= 2) {
            buffer.assign(size, 0.0f);
            ViewLock locked(receiver_);
            RendererFrame frame(receiver_.openGLContext().state());
            PickPass pass;
            glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D_COLOR_TEXTURE, buffer.data());
            glRenderMode(GL_FEEDBACK);
            loadPickProjection(receiver_, x, y, static_cast<float>(pickAreaSize_));
            receiver_.setOnlyDraw(node, node->father());
            guard("drawing a feedback pass", [&] { receiver_.drawContents(); });
            // Lifted on each try, or later frames of the receiver would go on drawing this node
            // alone.
            receiver_.setOnlyDraw(nullptr, nullptr);
            count = pass.end();
            if (count >= 0 || size * 2 > kLargestSelection) break;
        }
    } catch (const std::bad_alloc&) {
        log("Out of memory. PickUp !");
        return 1.0f;
    }
    const FeedbackProbe probe = parseFeedbackStream(buffer, count);
    if (!probe.sawTextureName) return 1.0f;
    // The shared table, whichever view drew the texture.
    const Ref<Bitmap> bitmap = TextureTable::shared().bitmapForTexture(probe.textureName);
    return textureOpacity(bitmap.get(), probe.s, probe.t);
}

}  // namespace vx
