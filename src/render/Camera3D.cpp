/*
 * Computes and applies placements in 3-D: zoom, rotations, biases and translations become
 * projection and model matrices, or transforms put on OpenGL's stacks for containers and textures.
 * The usual path is to set the viewport and flip, call updateMatrices, then hand the matrices to
 * OpenGL or to project and unproject, which use the stored copies. initFromEye and addPerspective
 * write a matrix directly and set a flag that keeps updateMatrices from overwriting it;
 * cumulateWithNewCenter clears both flags. The field order in encodeWithCoder and initWithCoder is
 * the archive format, so the two change together.
 */
#include "render/Camera3D.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "collections/Container.h"
#include "core/Quelcom.h"
#include "platform/Class.h"
#include "platform/Log.h"
#include "platform/Numbers.h"
#include "platform/String.h"
#include "platform/TypedArchiver.h"
#include "platform/TypedUnarchiver.h"
#include "render/VXOpenGLView.h"
#include "values/Vector.h"

namespace vx {

// The 3 is the archive version that initWithCoder compares against; a change to the encoded fields
// needs a higher number and a branch there.
VX_DEFINE_CLASS(Camera3D, Object, 3)

namespace {

constexpr std::array<double, 16> kIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

float xOf(const Vector* p) { return p ? p->xCoord() : 0.0f; }
float yOf(const Vector* p) { return p ? p->yCoord() : 0.0f; }
float zOf(const Vector* p) { return p ? p->zCoord() : 0.0f; }

// The current matrix of a stack; the identity when no context answers.
FloatMatrix currentMatrix(GLenum which) {
    FloatMatrix m;
    float values[16];
    // glGetFloatv leaves the buffer untouched when it fails, so this prefill is what makes the
    // identity come back.
    for (int i = 0; i < 16; ++i) values[i] = m[i];
    glGetFloatv(which, values);
    return FloatMatrix::fromFloats(values);
}

bool validIndex(int i, int count) { return i >= 0 && i < count; }

}  // namespace

Camera3D::Camera3D() : proj_(kIdentity), model_(kIdentity), cumul_(kIdentity), name_(str("")) {}

Ref<Camera3D> Camera3D::initWithView(VXOpenGLView& view) {
    auto c = make<Camera3D>();
    // The viewport and flip must be in place before updateMatrices, which builds both into the
    // projection.
    c->setViewport(view);
    c->updateMatrices();
    return c;
}

void Camera3D::setViewport(VXOpenGLView& view) {
    ViewLock lock(view);
    setViewportFromCurrentContext();
    flipped_ = view.flipped();
}

Ref<Object> Camera3D::containerTransform(const TransformSettings& s) {
    // No viewport is set and updateMatrices is not called: container and texture transforms use
    // only the zoom, trackball rotation, biases and stretch factors. Without a rotation the
    // initial one stays, 0 degrees about the x axis.
    Ref<Camera3D> c = make<Camera3D>();
    if (s.rotation) c->set_tbRot(s.rotation->data());
    c->set_xBias(s.xBias);
    c->set_yBias(s.yBias);
    c->set_zBias(s.zBias);
    c->set_zoomFactor(s.zoom);
    c->setStretchS(s.stretchS);
    c->setStretchT(s.stretchT);
    return c;
}

Ref<Object> Camera3D::copy() const { return copyCamera(); }

// Since the update flags are not copied, the next updateMatrices on the copy rebuilds both
// matrices, even where the source had them frozen. morphingTo relies on this.
Ref<Camera3D> Camera3D::copyCamera() const {
    auto c = make<Camera3D>();
    c->rotation_ = rotation_;
    c->tbRot_ = tbRot_;
    c->zoom_ = zoom_;
    c->xBias_ = xBias_;
    c->yBias_ = yBias_;
    c->zBias_ = zBias_;
    c->xTrans_ = xTrans_;
    c->yTrans_ = yTrans_;
    c->zTrans_ = zTrans_;
    c->depth_ = depth_;
    c->viewport_ = viewport_;
    c->proj_ = proj_;
    c->model_ = model_;
    c->cumul_ = cumul_;
    c->setCameraName(name_.get());
    c->setCameraThumbnail(thumbnail_.get());
    c->flipped_ = flipped_;
    return c;
}

void Camera3D::set_rotation(const float v[4]) noexcept { std::copy(v, v + 4, rotation_.begin()); }
void Camera3D::set_tbRot(const float v[4]) noexcept { std::copy(v, v + 4, tbRot_.begin()); }

int32_t Camera3D::viewport(int index) const { return validIndex(index, 4) ? viewport_[index] : 0; }

void Camera3D::setViewport(int index, int32_t value) {
    if (validIndex(index, 4)) viewport_[index] = value;
}

void Camera3D::setViewportFromCurrentContext() {
    // Prefilled so that a failed query keeps the old viewport.
    GLint v[4] = {viewport_[0], viewport_[1], viewport_[2], viewport_[3]};
    glGetIntegerv(GL_VIEWPORT, v);
    for (int i = 0; i < 4; ++i) viewport_[i] = v[i];
}

void Camera3D::setProjMatrix(int index, double v) {
    if (validIndex(index, 16)) proj_[index] = v;
}
void Camera3D::setModelMatrix(int index, double v) {
    if (validIndex(index, 16)) model_[index] = v;
}
void Camera3D::setCumulMatrix(int index, double v) {
    if (validIndex(index, 16)) cumul_[index] = v;
}

void Camera3D::setCameraName(String* name) {
    if (name == name_.get()) return;
    name_ = name ? str(name->utf8()) : nullptr;
}

void Camera3D::setCameraThumbnail(Object* image) {
    if (image == thumbnail_.get()) return;
    thumbnail_ = image ? image->copy() : nullptr;
}

// --- matrices ---------------------------------------------------------------------------------

void Camera3D::updateMatrices() {
    if (noUpdateAtAll_) return;
    // The viewport width and the zoom are divisors below, so both must be nonzero; a new camera
    // has a viewport of zeros.
    const float w = float(viewport_[2]);
    const float h = float(viewport_[3]);
    proj_.fill(0.0);
    // Scaling x by height over width keeps shapes undistorted: 800 by 400 gives 0.5, so at zoom 1
    // the view spans -2 to 2 across and -1 to 1 upward.
    proj_[0] = double(h / w);
    proj_[5] = flipped_ ? -1.0 : 1.0;
    proj_[10] = 0.1;
    // The zoom sits in the w term (element 15), so the division by w multiplies everything by it.
    // Dividing the bias by the zoom here cancels that, and the bias stays a fixed offset in
    // normalised coordinates: x ends up at x * proj_[0] * zoom + xBias.
    proj_[12] = double(xBias_ / zoom_);
    proj_[13] = double(yBias_ / zoom_);
    proj_[15] = 1.0 / double(zoom_);
    if (noUpdate_) return;
    // Each call multiplies on the right, so a point meets these in reverse: cumul_ first, then the
    // translation, rotation_, and the trackball rotation last.
    FloatMatrix m;
    m.rotate(tbRot_.data());
    m.rotate(rotation_.data());
    m.translate(xTrans_, yTrans_, zTrans_);
    m.multiplyDoubles(cumul_.data());
    m.toDoubles(model_.data());
}

void Camera3D::useInGLView() const {
    // The projection is multiplied, not loaded, so whatever the caller left on that stack still
    // applies; load the identity first to get proj_ alone. The model-view matrix is replaced.
    glMatrixMode(GL_PROJECTION);
    glMultMatrixd(proj_.data());
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixd(model_.data());
}

// A point is moved by the bias first, then rotated, then scaled, so the bias is zoomed too: with
// zoom 2, no rotation and bias (1, 0, 0), the origin lands at (2, 0, 0). pushTransform and
// loadCumulatedTransformsTo repeat these steps in GL calls and must stay in step with it.
void Camera3D::applyTransform(FloatMatrix& m) const noexcept {
    m.scale(zoom_, zoom_, zoom_);
    m.rotate(tbRot_.data());
    m.translate(xBias_, yBias_, zBias_);
}

// Both stretch factors start at 0 and collapse s and t until they are set. The z bias takes no
// part. pushTexTransform repeats the same steps in GL calls.
FloatMatrix Camera3D::texTransformMatrix() const noexcept {
    FloatMatrix m;
    // Image rows are stored top row first: the negative t-scale turns them the right way up.
    m.scale(zoom_ * stretchS_, -zoom_ * stretchT_, zoom_);
    m.rotate(tbRot_.data());
    m.translate(xBias_, yBias_, 0.0f);
    return m;
}

std::array<double, 16> Camera3D::containerMatrix() const {
    FloatMatrix m;
    applyTransform(m);
    std::array<double, 16> out;
    m.toDoubles(out.data());
    return out;
}

std::array<double, 16> Camera3D::textureMatrix() const {
    std::array<double, 16> out;
    texTransformMatrix().toDoubles(out.data());
    return out;
}

void Camera3D::pushTransform() const {
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glScalef(zoom_, zoom_, zoom_);
    glRotatef(tbRot_[0], tbRot_[1], tbRot_[2], tbRot_[3]);
    glTranslatef(xBias_, yBias_, zBias_);
}

void Camera3D::pushTexTransform() const {
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glScalef(zoom_ * stretchS_, -zoom_ * stretchT_, zoom_);
    glRotatef(tbRot_[0], tbRot_[1], tbRot_[2], tbRot_[3]);
    glTranslatef(xBias_, yBias_, 0.0f);
    glMatrixMode(GL_MODELVIEW);
}

namespace {

// The node and its containers up to the top, outermost first; a chain that comes back on itself
// (a damaged file) is cut where it does.
std::vector<Quelcom*> ancestry(Quelcom* node) {
    std::vector<Quelcom*> chain;
    for (Quelcom* q = node; q; q = q->father()) {
        if (std::find(chain.begin(), chain.end(), q) != chain.end()) break;
        chain.push_back(q);
    }
    // The walk goes from the node upward, but the matrices are multiplied on the right, so the
    // outermost container has to come first.
    std::reverse(chain.begin(), chain.end());
    return chain;
}

// Null for a node that is not a container or has no Camera3D as its transform; the loops below
// skip such a level, which then acts as an identity.
const Camera3D* transformOf(Quelcom* q) {
    auto* c = as<Container>(q);
    return c ? as<Camera3D>(c->transform()) : nullptr;
}

}  // namespace

void Camera3D::loadCumulatedTransformsTo(Quelcom* node) {
    glMatrixMode(GL_MODELVIEW);
    for (Quelcom* q : ancestry(node))
        if (const Camera3D* t = transformOf(q)) {
            glScalef(t->zoom_, t->zoom_, t->zoom_);
            glRotatef(t->tbRot_[0], t->tbRot_[1], t->tbRot_[2], t->tbRot_[3]);
            glTranslatef(t->xBias_, t->yBias_, t->zBias_);
        }
}

void Camera3D::cumulatedTransformsOnto(FloatMatrix& m, Quelcom* node) {
    for (Quelcom* q : ancestry(node))
        if (const Camera3D* t = transformOf(q)) t->applyTransform(m);
}

Camera3D* Camera3D::initFromEye(const Vector* eye, const Vector* center, const Vector* up, bool flipped, bool local) {
    return initFromEye(eye, center, up, flipped, local ? currentMatrix(GL_MODELVIEW_MATRIX) : FloatMatrix());
}

Camera3D* Camera3D::initFromEye(const Vector* eye, const Vector* center, const Vector* up, bool flipped,
                                const FloatMatrix& base) {
    flipped_ = flipped;
    // Rebuilds the projection with the new flip, unless noUpdateAtAll_ is already set. The model
    // matrix it may also write is replaced just below.
    updateMatrices();
    FloatMatrix m = base;
    m.lookAt(xOf(eye), yOf(eye), zOf(eye), xOf(center), yOf(center), zOf(center), xOf(up), yOf(up), zOf(up));
    m.toDoubles(model_.data());
    // From here updateMatrices rebuilds the projection only and leaves the look-at matrix alone.
    noUpdate_ = true;
    return this;
}

void Camera3D::addPerspective(float angle, float zNear, float zFar) {
    // Computed on the CPU, so the projection stack is never pushed and cannot overflow.
    const double fovy = double(angle) / std::numbers::pi * 180.0;
    const float aspect = float(viewport_[2]) / float(viewport_[3]);
    FloatMatrix m;
    m.perspective(fovy, double(aspect), double(zNear), double(zFar));
    m.toDoubles(proj_.data());
    // Negating the y scale mirrors the picture vertically, as the -1 in updateMatrices does.
    // flipped_ therefore has to be set before this call, for example through initFromEye.
    if (flipped_) proj_[5] = -proj_[5];
    noUpdateAtAll_ = true;
}

// Gives window coordinates from the stored matrices and viewport, so no GL context is needed. The
// result is null when gluProject fails, as it does for a point whose w comes out as 0.
Ref<Vector> Camera3D::project(const Vector* p) const {
    GLdouble x, y, z;
    if (!gluProject(xOf(p), yOf(p), zOf(p), model_.data(), proj_.data(), viewport_.data(), &x, &y, &z))
        return nullptr;
    return Vector::with(float(x), float(y), float(z));
}

// The inverse of project: x and y are window coordinates and z is the window depth, 0 at the near
// plane and 1 at the far one. The result is null when the combined matrix cannot be inverted.
Ref<Vector> Camera3D::unproject(const Vector* p) const {
    GLdouble x, y, z;
    if (!gluUnProject(xOf(p), yOf(p), zOf(p), model_.data(), proj_.data(), viewport_.data(), &x, &y, &z))
        return nullptr;
    return Vector::with(float(x), float(y), float(z));
}

Ref<Vector> Camera3D::projectToEyeCoords(const Vector* p) {
    return projectToEyeCoords(p, currentMatrix(GL_MODELVIEW_MATRIX));
}

Ref<Vector> Camera3D::projectToEyeCoords(const Vector* p, const FloatMatrix& modelView) {
    // The point goes into the first column with w = 1, and only the first column of the product is
    // read back. A null p counts as (1, 0, 0) here, not as the origin.
    FloatMatrix points;
    points[0] = p ? p->xCoord() : 1.0f;
    points[1] = p ? p->yCoord() : 0.0f;
    points[2] = p ? p->zCoord() : 0.0f;
    points[3] = 1.0f;
    points[7] = 1.0f;
    points[11] = 1.0f;
    FloatMatrix r = modelView;
    r.multiply(points);
    // A w other than 1 is only logged; the coordinates are returned without being divided by it.
    if (r[3] != 1.0f) vx::log("t[3] not 1.0");
    return Vector::with(r[0], r[1], r[2]);
}

Ref<Camera3D> Camera3D::morphingTo(const Camera3D& other, int frame, int count) const {
    // A count of 0 would divide by 0: the morph is then complete.
    const float t = count == 0 ? 1.0f : float(double(frame) / (double(count) + 0.0));
    const float s = 1.0f - t;
    Ref<Camera3D> c = copyCamera();
    // The angle and the axis are blended number by number. The trackball rotation, z bias, depth,
    // viewport and flip are not blended and stay those of this camera.
    for (int i = 0; i < 4; ++i) c->rotation_[i] = s * rotation_[i] + t * other.rotation_[i];
    c->zoom_ = s * zoom_ + t * other.zoom_;
    c->xBias_ = s * xBias_ + t * other.xBias_;
    c->yBias_ = s * yBias_ + t * other.yBias_;
    c->xTrans_ = s * xTrans_ + t * other.xTrans_;
    c->yTrans_ = s * yTrans_ + t * other.yTrans_;
    c->zTrans_ = s * zTrans_ + t * other.zTrans_;
    for (int i = 0; i < 16; ++i) c->cumul_[i] = double(float(s * cumul_[i] + t * other.cumul_[i]));
    c->updateMatrices();
    return c;
}

void Camera3D::cumulateWithNewCenter(const Vector* p) {
    const float x = xOf(p), y = yOf(p), z = zOf(p);
    // The whole model matrix moves into cumul_, so p is a point in eye coordinates: the
    // translation by -p brings it to the origin, and later values of rotation_ turn about it.
    // model_ itself changes only at the next updateMatrices.
    cumul_ = model_;
    rotation_ = {0, 0, 0, 1};
    xTrans_ = -x;
    yTrans_ = -y;
    zTrans_ = -z;
    // Makes up for the translation by adding the point's offset on screen. With x = 1, proj_[0] =
    // 0.5, zoom 2 and no bias, xBias_ becomes 1 and proj_[12] becomes 0.5, the same 1 / 2 that
    // updateMatrices would compute.
    xBias_ = float(xBias_ + x * proj_[0] * zoom_);
    yBias_ = float(yBias_ + y * proj_[5] * zoom_);
    proj_[12] += x * proj_[0];
    proj_[13] += y * proj_[5];
    noUpdate_ = false;
    noUpdateAtAll_ = false;
}

void Camera3D::getOrtho(double& left, double& right, double& bottom, double& top) const noexcept {
    // Where the orthographic projection puts the edges of the viewport (normalised -1 and +1).
    left = (-proj_[15] - proj_[12]) / proj_[0];
    // Solves proj_[0] * x + proj_[12] = proj_[15] for x. An 800 by 400 viewport at zoom 2 without
    // bias gives 0.5 / 0.5 = 1. This holds only for the orthographic projection, where w is the
    // constant proj_[15]; with a flip, bottom comes out greater than top.
    right = (proj_[15] - proj_[12]) / proj_[0];
    bottom = (-proj_[15] - proj_[13]) / proj_[5];
    top = (proj_[15] - proj_[13]) / proj_[5];
}

void Camera3D::dumpProjectionMatrix() {
    double m[16] = {};
    glGetDoublev(GL_PROJECTION_MATRIX, m);
    // GL stores matrices column by column, so each logged line is a column.
    for (int i = 0; i < 4; ++i)
        logf("{ %f , %f , %f , %f }", m[4 * i], m[4 * i + 1], m[4 * i + 2], m[4 * i + 3]);
}

// --- archive ----------------------------------------------------------------------------------

void Camera3D::encodeWithCoder(TypedArchiver& coder) const {
    coder.encodeFloat(depth_);
    coder.encodeFloat(xBias_);
    coder.encodeFloat(yBias_);
    coder.encodeFloat(zBias_);
    coder.encodeFloat(xTrans_);
    coder.encodeFloat(yTrans_);
    coder.encodeFloat(zTrans_);
    for (double d : cumul_) coder.encodeDouble(d);
    coder.encodeFloat(zoom_);
    // The three arrays are interleaved element by element; the decoder reads them in the same
    // pattern.
    for (int i = 0; i < 4; ++i) {
        coder.encodeFloat(rotation_[i]);
        coder.encodeFloat(tbRot_[i]);
        coder.encodeInt(viewport_[i]);
    }
    coder.encodeObject(name_.get());
    coder.encodeObject(thumbnail_.get());
}

void Camera3D::initWithCoder(TypedUnarchiver& coder) {
    int v = coder.versionForClassName("Camera3D");
    // An archive that names no version for the class is read as the current one.
    if (v == TypedUnarchiver::kNotFound) v = isa().version();
    if (v > isa().version()) {
        logf("Class version conflict may cause crash (Camera3D %d > %d)", v, isa().version());
        // A newer archive is read with the current layout after the warning.
        v = isa().version();
    }
    depth_ = coder.decodeFloat();
    xBias_ = coder.decodeFloat();
    yBias_ = coder.decodeFloat();
    zBias_ = v >= 1 ? coder.decodeFloat() : 0.0f;
    xTrans_ = yTrans_ = zTrans_ = 0.0f;
    cumul_ = kIdentity;
    // A version 1 archive goes straight from the z bias to the zoom, so the zero translation and
    // identity set above stay in force.
    if (v >= 2) {
        xTrans_ = coder.decodeFloat();
        yTrans_ = coder.decodeFloat();
        zTrans_ = coder.decodeFloat();
        for (double& d : cumul_) d = coder.decodeDouble();
    }
    zoom_ = coder.decodeFloat();
    for (int i = 0; i < 4; ++i) {
        rotation_[i] = coder.decodeFloat();
        tbRot_[i] = coder.decodeFloat();
        viewport_[i] = coder.decodeInt();
    }
    name_ = str("");
    thumbnail_ = nullptr;
    if (v >= 3) {
        Ref<Object> name = coder.decodeObject();
        Ref<Object> thumbnail = coder.decodeObject();
        // A decoded name that is not a String leaves the empty name in place.
        if (auto* s = as<String>(name.get())) name_ = Ref<String>(s);
        thumbnail_ = thumbnail;
    }
    // What is not archived reads as zero; a reader updates the matrices before using them.
    stretchS_ = stretchT_ = 0.0f;
    noUpdate_ = noUpdateAtAll_ = false;
    proj_.fill(0.0);
    model_.fill(0.0);
    // The flip is not archived, so it has to be set again before updateMatrices builds its sign
    // into the projection.
    flipped_ = false;
}

std::string Camera3D::description() const {
    return formatC("Camera3D zoom %g rotation (%g, %g, %g, %g) bias (%g, %g, %g)", double(zoom_),
                   double(rotation_[0]), double(rotation_[1]), double(rotation_[2]), double(rotation_[3]),
                   double(xBias_), double(yBias_), double(zBias_));
}

}  // namespace vx
