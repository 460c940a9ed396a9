/*
 * Turns a centre and a radius into a surface parametrised by u and v, and evaluates points and
 * normals at such parameters. center_ and radius_ own the operands, and operands_ lists the ones
 * present. Connecting, redirecting and decoding all end in rebuildOperands, which brings that list
 * up to date. performOperation lays out the triangles in u and v alone; pointAt and normalAt give
 * the positions and directions in space.
 */
#include "geometry/Sphere.h"

#include <cmath>

#include "core/DocumentHooks.h"
#include "core/LinkEpoch.h"
#include "core/Quelcom.h"
#include "core/UndoRecorder.h"
#include "geometry/Surface.h"
#include "platform/Class.h"
#include "platform/TypedArchiver.h"
#include "platform/TypedUnarchiver.h"
#include "values/Parameter.h"
#include "values/Vector.h"

namespace vx {

VX_DEFINE_CLASS(Sphere, Operation, 0)

namespace {

// The constant of the parametrisation (not the full-precision pi): the points must land where
// the documents expect them.
constexpr float kTwoPi = 2 * 3.141592f;

// v turns round the z axis and u sets the elevation, both as fractions of a full turn. u = 0 is
// the equator, 0.25 the pole at +z and 0.75 the pole at -z; u = 0, v = 0.25 gives about (0, 1, 0).
void unitDirection(float u, float v, float out[3]) {
    const float theta = kTwoPi * v;
    const float phi = kTwoPi * u;
    out[0] = std::cos(theta) * std::cos(phi);
    out[1] = std::sin(theta) * std::cos(phi);
    out[2] = std::sin(phi);
}

}  // namespace

Sphere::Sphere() { setOwnOperands(); }

const Class& Sphere::expectedResult() const { return Surface::staticClass(); }

UndoRecorder* Sphere::undo() const {
    DocumentHooks* doc = representant() ? representant()->document() : nullptr;
    return doc ? doc->undoRecorder() : nullptr;
}

// operands_ holds plain pointers kept alive by center_ and radius_, so this has to follow each
// change of either.
void Sphere::rebuildOperands() {
    // Every operand present is listed, so that a deletion lets go of each (a radius alone too).
    operands_.clear();
    if (center_) operands_.push_back(center_.get());
    if (radius_) operands_.push_back(radius_.get());
    invalidateOperandsCache();
    linkEpoch::bump();
}

const std::vector<Quelcom*>& Sphere::operands() { return operands_; }

void Sphere::connectCenter(Quelcom* node) {
    // Held by reference, so the old centre outlives its replacement and the undo can connect it
    // again.
    Ref<Quelcom> old = center_;
    recordUndo(undo(), this, "connectCenter:", old.get(), [self = Ref<Sphere>(this), old] { self->connectCenter(old.get()); });
    connect(node, old.get());
    center_ = Ref<Quelcom>(node);
    rebuildOperands();
}

void Sphere::connectRadius(Quelcom* node) {
    Ref<Quelcom> old = radius_;
    recordUndo(undo(), this, "connectRadius:", old.get(), [self = Ref<Sphere>(this), old] { self->connectRadius(old.get()); });
    connect(node, old.get());
    radius_ = Ref<Quelcom>(node);
    rebuildOperands();
}

uint32_t Sphere::detachOperandIdenticalTo(Quelcom* node) {
    // A null node stands for the end of the whole operation, not for one operand.
    if (!node) {
        willDie();
        return 0;
    }
    return redirectOperandIdenticalTo(node, nullptr);
}

uint32_t Sphere::redirectOperandIdenticalTo(Quelcom* old, Quelcom* towards) {
    if (!old) return 0;
    // Connecting may release the last other reference to the node, which is still compared with
    // radius_ afterwards. A node used as both centre and radius is replaced twice and gives 2.
    Ref<Quelcom> keep(old);
    uint32_t n = 0;
    if (center_.get() == old) {
        connectCenter(towards);
        ++n;
    }
    if (radius_.get() == old) {
        connectRadius(towards);
        ++n;
    }
    return n;
}

void Sphere::updateDefinition() {
    uint32_t status = as<Vector>(center_.get()) ? 1 : 0;
    // Either operand missing or of the wrong kind gives 0; here 1 is the good status.
    if (!as<Parameter>(radius_.get())) status = 0;
    setStatus(status);
    setDefined(status == 1);
}

Ref<Vector> Sphere::pointAt(float u, float v) {
    auto* c = as<Vector>(center_.get());
    auto* r = as<Parameter>(radius_.get());
    // A missing centre counts as the origin and a missing radius as 0, so a point can be asked for
    // before the sphere is defined.
    const Vec3f o = c ? c->coords() : Vec3f{};
    const float radius = r ? r->value() : 0.0f;
    float d[3];
    unitDirection(u, v, d);
    return Vector::with(o.x + radius * d[0], o.y + radius * d[1], o.z + radius * d[2]);
}

// The direction from the centre already has length 1 and depends on neither centre nor radius.
Ref<Vector> Sphere::normalAt(float u, float v) {
    float d[3];
    unitDirection(u, v, d);
    return Vector::with(d[0], d[1], d[2]);
}

uint32_t Sphere::performOperation() {
    auto* surface = as<Surface>(representant());
    if (!surface) return 1;
    surface->reset();
    // Comes after the reset, so an undefined sphere leaves an empty surface and not the previous
    // one.
    if (status() == 0) return 2;
    Surface* hemispheres[2] = {surface->createNewChild(), surface->createNewChild()};
    // Pole and equator u of each half. The second half uses 1 for the equator, not 0, to keep u
    // continuous: halfway from 0.75 to 1 is 0.875, 45 degrees south, while halfway to 0 would be
    // 0.375, in the north.
    const float poles[2][2] = {{0.25f, 0}, {0.75f, 1}};
    for (int h = 0; h < 2; ++h) {
        Surface* half = hemispheres[h];
        if (!half) return 2;
        const float p = poles[h][0], e = poles[h][1];
        Ref<Surface> t[4];
        for (auto& ti : t) ti = Ref<Surface>(half->createNewChild());
        t[0]->setVertex(0, p, 0);
        t[0]->setVertex(1, e, 0);
        t[0]->setVertex(2, e, 0.25f);
        // The pole is one point in space but has a different v along each side of the triangle,
        // here 0 and 0.25.
        t[0]->hasDegeneratedVertex(0, p, 0.25f);
        for (int i = 1; i < 4; ++i) {
            // Each triangle shares edge 2 of the one before and adds the next equator corner, at v
            // = 0.5, 0.75 and 1. The last stays at 1 rather than returning to 0, so v keeps rising
            // across it.
            t[i]->initWithNeighbour(t[i - 1].get(), 2, e, 0.25f * float(i + 1), false);
            t[i]->hasDegeneratedVertex(0, p, 0.25f * float(i + 1));
        }
        // The ring closes on itself.
        t[3]->edgeIsSharedWith(2, t[0].get(), 0, false);
        t[0]->edgeIsSharedWith(0, t[3].get(), 2, false);
    }
    // Refinement starts from eight triangles, four to each half, once their neighbours are linked.
    surface->refine1to4();
    surface->refine1to4();
    return 2;
}

void Sphere::encodeWithCoder(TypedArchiver& coder) const {
    Operation::encodeWithCoder(coder);
    coder.encodeConditionalObject(center_.get());
    coder.encodeConditionalObject(radius_.get());
}

void Sphere::initWithCoder(TypedUnarchiver& coder) {
    Operation::initWithCoder(coder);
    center_ = Ref<Quelcom>(as<Quelcom>(coder.decodeObjectLink()));
    radius_ = Ref<Quelcom>(as<Quelcom>(coder.decodeObjectLink()));
    // operands_ is not archived. A link that decodes to nothing, or to no Quelcom, leaves its
    // operand null and out of the list.
    rebuildOperands();
}

}  // namespace vx
