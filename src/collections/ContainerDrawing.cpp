// The drawing side of containers: what drawBegin computed (ContainerRenderValues) applied through
// the drawing context, the texture bound around the members, the members under their picking
// names. Every push is held by a guard, so that a member failing to draw leaves the context's
// stacks, the renderer state and the view's current folder as they were.
#include <optional>

#include "collections/Container.h"
#include "core/DrawingContext.h"
#include "core/DrawingGuards.h"
#include "core/DrawingTransform.h"
#include "core/DrawingView.h"
#include "core/VXRendererStack.h"

namespace vx {

namespace {

// A container listed inside itself draws once.
class DrawingWalk {
public:
    explicit DrawingWalk(bool& flag) : flag_(flag), entered_(!flag) { flag_ = true; }
    ~DrawingWalk() {
        if (entered_) flag_ = false;
    }
    bool entered() const noexcept { return entered_; }

private:
    bool& flag_;
    bool entered_;
};

// drawBegin's pushes, undone by drawEnd in reverse order when the scope ends.
class ContainerBracket {
public:
    ContainerBracket(DrawingContext& gl, const ContainerRenderValues& values, const Object* transform) {
        if (values.drawFlags & ContainerRenderValues::kTransformPushed) {
            matrix_.emplace(gl, gl::kModelView);
            if (const auto* t = dynamic_cast<const DrawingTransform*>(transform)) gl.multMatrix(t->containerMatrix().data());
        } else {
            gl.matrixMode(gl::kModelView);
        }
        if (!(values.drawFlags & ContainerRenderValues::kAttributesPushed)) return;
        // The point group too: a "POINT SIZE" would otherwise hold for the siblings drawn after
        // the container, and for every later frame of the context.
        attributes_.emplace(gl, ContainerRenderValues::kAttributeGroups | gl::kPointBit);
        state_.emplace(gl.state());
        apply(gl, values);
    }

private:
    static void apply(DrawingContext& gl, const ContainerRenderValues& v) {
        if (v.lineWidth) gl.lineWidth(*v.lineWidth);
        if (v.pointSize) gl.pointSize(*v.pointSize);
        VXRendererStack& state = gl.state();
        for (const RendererStateWrite& w : v.stateWrites) {
            if (w.parameter)
                state.setParameter(w.offset, w.value);
            else
                state.setFlag(w.offset, static_cast<int>(w.value));
        }
        if (v.color) gl.color(v.color->red, v.color->green, v.color->blue, v.color->alpha);
        if (v.material) {
            const MaterialValues& m = *v.material;
            auto rgba = [](const DeviceColor& c) { return std::array<float, 4>{c.red, c.green, c.blue, c.alpha}; };
            if (m.ambient) gl.material(gl::kFrontAndBack, gl::kAmbientAndDiffuse, rgba(*m.ambient).data());
            if (m.diffuse) gl.material(gl::kFrontAndBack, gl::kDiffuse, rgba(*m.diffuse).data());
            if (m.specular) gl.material(gl::kFrontAndBack, gl::kSpecular, rgba(*m.specular).data());
            if (m.emission) gl.material(gl::kFrontAndBack, gl::kEmission, rgba(*m.emission).data());
            if (m.shininess) gl.material(gl::kFrontAndBack, gl::kShininess, *m.shininess);
        }
        if (v.alphaBlending) {
            const float diffuse[4] = {1.0f, 1.0f, 1.0f, *v.alphaBlending};
            gl.material(gl::kFrontAndBack, gl::kDiffuse, diffuse);
        }
    }

    // Declared in push order: destroyed in the reverse one.
    std::optional<MatrixPush> matrix_;
    std::optional<AttributePush> attributes_;
    std::optional<RendererStatePush> state_;
};

// The container's texture bound on its target around the members; unbound, disabled and the
// texture matrix reset on exit.
class TextureBracket {
public:
    TextureBracket(DrawingContext& gl, uint32_t name, Object* bitmap, const Object* texTransform, bool clamp)
        : gl_(gl) {
        gl.setTextureMetricsForBitmap(bitmap);
        const bool rectangle = gl.state().getFlag(VXRendererStack::kRectangleTextureFlag) != 0;
        target_ = ContainerRenderValues::textureTarget(rectangle);
        gl.enable(target_);
        gl.bindTexture(target_, name);
        if (const auto* t = dynamic_cast<const DrawingTransform*>(texTransform)) {
            gl.matrixMode(gl::kTexture);
            gl.loadMatrix(t->textureMatrix().data());
            gl.matrixMode(gl::kModelView);
        }
        const int32_t wrap = static_cast<int32_t>(clamp || rectangle ? gl::kClamp : gl::kRepeat);
        gl.texParameter(gl::kTexture2D, gl::kTextureWrapS, wrap);
        gl.texParameter(gl::kTexture2D, gl::kTextureWrapT, wrap);
    }
    ~TextureBracket() {
        gl_.bindTexture(target_, 0);
        gl_.disable(target_);
        gl_.matrixMode(gl::kTexture);
        gl_.loadIdentity();
        gl_.matrixMode(gl::kModelView);
    }
    TextureBracket(const TextureBracket&) = delete;
    TextureBracket& operator=(const TextureBracket&) = delete;

private:
    DrawingContext& gl_;
    uint32_t target_ = gl::kTexture2D;
};

// The view's current folder, given back on exit.
class FolderScope {
public:
    FolderScope(DrawingView& view, Quelcom* folder) : view_(view), saved_(view.currentFolder()) {
        view_.setCurrentFolder(folder);
    }
    ~FolderScope() { view_.setCurrentFolder(saved_); }
    FolderScope(const FolderScope&) = delete;
    FolderScope& operator=(const FolderScope&) = delete;

private:
    DrawingView& view_;
    Quelcom* saved_;
};

}  // namespace

void Container::drawInView(DrawingView* view) {
    if (!view) return draw();
    DrawingContext& gl = view->drawingContext();
    DrawingWalk walk(walking_);
    if (!walk.entered()) return;

    DrawViewFacts facts;
    facts.sceneView = view->isSceneView();
    facts.onlyFolder = view->onlyFolder();
    facts.onlyDraw = view->onlyDraw();
    facts.allowsDrawingOf = [view](const Quelcom* node) { return view->allowsDrawingOf(node); };
    const ContainerDrawPlan plan = planDrawing(*this, facts);
    if (plan.drawsNothing) return;
    // Held for the pass: a member's drawing may edit this list.
    std::vector<std::pair<Ref<Quelcom>, uint32_t>> members;
    members.reserve(plan.members.size());
    for (const MemberDraw& m : plan.members) members.emplace_back(m.member, m.pickingName);

    NamePush name(gl, 0);
    const uint32_t texture = myBmp_ ? view->submitTexture(myBmp_.get(), oldBmp_.get()) : 0;
    const ContainerRenderValues values = drawBegin();
    ContainerBracket bracket(gl, values, transform_.get());
    std::optional<TextureBracket> textured;
    if (texture != 0) textured.emplace(gl, texture, myBmp_.get(), texTransform_.get(), values.clampTexture);
    FolderScope folder(*view, this);
    for (const auto& [member, index] : members) {
        gl.loadName(index);
        member->drawInView(view);
    }
    if (plan.passThroughAfterOnlyDraw && !members.empty()) gl.passThrough(static_cast<float>(gl.boundTexture2D()));
}

void Container::draw() {
    DrawingWalk walk(walking_);
    if (!walk.entered()) return;
    const std::span<const Ref<Quelcom>> shown = drawList();
    const NodeList list(shown.begin(), shown.end());  // a member's drawing may edit the list
    DrawingContext* gl = DrawingContext::current();
    if (!gl) {
        for (const Ref<Quelcom>& m : list) m->draw();
        return;
    }
    ContainerBracket bracket(*gl, drawBegin(), transform_.get());
    for (const Ref<Quelcom>& m : list) m->draw();
}

}  // namespace vx
