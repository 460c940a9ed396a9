/*
 * Stores a triangle fan point by point, with a normal worked out as each triangle is completed,
 * and draws it lit. The first three points must be set together before others can be added. The
 * normal at index i - 2 belongs to the triangle that point i completes, and both filling and
 * drawing rely on that offset.
 */
#include "geometry/Fan.h"

#include "core/DrawingContext.h"
#include "core/DrawingGuards.h"
#include "platform/Class.h"
#include "platform/Log.h"
#include "values/Vector.h"

namespace vx {

VX_DEFINE_CLASS(Fan, Quelcom, 0)

Ref<Vector> Fan::normalTo(int32_t n) const {
    if (n < 3 || n > numv_) return nullptr;
    const Vector* a = vertex_[size_t(n - 3)].get();
    const Vector* b = vertex_[size_t(n - 2)].get();
    const Vector* c = vertex_[size_t(n - 1)].get();
    if (!a || !b || !c) return nullptr;
    // For n = 5 the points are 2, 3 and 4; the order of the two differences decides which way the
    // normal faces.
    return a->substract(*b)->cross(*a->substract(*c), true);
}

void Fan::setVertexFirstSecondThird(Vector* a, Vector* b, Vector* c) {
    if (!a || !b || !c) return;
    vertex_[0] = Ref<Vector>(a);
    vertex_[1] = Ref<Vector>(b);
    vertex_[2] = Ref<Vector>(c);
    // Set before normalTo, which refuses an n above numv_. Setting it to 3 also hides the later
    // points of a longer fan.
    numv_ = 3;
    normal_[0] = normalTo(3);
    for (Vector* p : {a, b, c}) aggregateCenter(p->coords(), 0);
}

void Fan::addExtraVertex(Vector* p) {
    if (!p || numv_ < 3) return;
    if (numv_ >= kMaxPoints) {
        vx::log("A fan holds at most 100 points: the point is not added");
        return;
    }
    vertex_[size_t(numv_)] = Ref<Vector>(p);
    ++numv_;
    normal_[size_t(numv_ - 3)] = normalTo(numv_);
    aggregateCenter(p->coords(), 0);
}

void Fan::draw() {
    DrawingContext* gl = DrawingContext::current();
    // A fan read from a document has no points: nothing to draw.
    if (!gl || numv_ < 3) return;
    NamePush outer(*gl, 0);
    NamePush inner(*gl, 0);
    gl->enable(gl::kLighting);
    {
        Primitive fan(*gl, gl::kTriangleFan);
        for (int32_t i = 0; i < numv_; ++i) {
            if (i >= 2)
                if (const Vector* n = normal_[size_t(i - 2)].get()) {
                    const Vec3f v = n->coords();
                    gl->normal(v.x, v.y, v.z);
                }
            vertex_[size_t(i)]->drawCoord(*gl);
        }
    }
    // Reached after the inner block has ended the primitive, as GL allows no disable inside one.
    gl->disable(gl::kLighting);
}

}  // namespace vx
