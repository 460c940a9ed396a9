#pragma once
// A point or direction in space (three float32), with the small vector algebra of the geometric
// operations. A vector is its own centre.
//
// Drawn alone (VectorDrawing.cpp), a vector is a dot, or inside a container whose renderer
// state asks for symbols, the container's texture on a quadrilateral around the point.
#include "core/DrawingContext.h"
#include "core/Quelcom.h"

namespace vx {

class Vector : public Quelcom {
    VX_OBJECT(Vector)
public:
    Vector() = default;
    Vector(float x, float y, float z) : x_(x), y_(y), z_(z) {}
    // A constant (no operation) at (x, y, z).
    static Ref<Vector> with(float x, float y, float z) { return make<Vector>(x, y, z); }

    void setX(float x, float y, float z) noexcept { x_ = x; y_ = y; z_ = z; }
    float xCoord() const noexcept { return x_; }
    float yCoord() const noexcept { return y_; }
    float zCoord() const noexcept { return z_; }
    Vec3f coords() const noexcept { return {x_, y_, z_}; }

    // New constants: self - v, self + v, self * s.
    Ref<Vector> substract(const Vector& v) const;
    Ref<Vector> add(const Vector& v) const;
    Ref<Vector> scaleBy(float s) const;
    // self += v, in place.
    void selfAdd(const Vector& v) noexcept;
    float dot(const Vector& v) const noexcept;
    // self x v, normalised in place when `normalizeIt` is set.
    Ref<Vector> cross(const Vector& v, bool normalizeIt) const;
    float length() const noexcept;
    float distanceTo(const Vector& v) const noexcept;
    // Divides by the length when it exceeds 0.0001 and answers true; otherwise leaves the vector.
    bool normalize() noexcept;
    // o + s * (x X + y Y + z Z): the receiver read as coordinates in the frame (o; X, Y, Z).
    Ref<Vector> orientWithOrigin(const Vector& o, const Vector& X, const Vector& Y, const Vector& Z,
                                 float s) const;
    // x, y, z, 1 (a homogeneous point).
    void convertToFloatArray(float out[4]) const noexcept;
    // A new constant at the origin, whatever the argument.
    static Ref<Vector> scramble(Object* anything);

    bool center(Vec3f& out) const override;
    Ref<Object> copy() const override;
    // "X=%#2.2f Y=%#2.2f Z=%#2.2f".
    std::string tagDescription() const override;
    // The object when it is a vector, else none.
    static Ref<Vector> readFromData(Object* object);

    // Emits the point as one vertex of the primitive being drawn.
    void drawCoord(DrawingContext& gl) const { gl.vertex(x_, y_, z_); }
    void draw() override { drawInView(nullptr); }
    void drawInView(DrawingView* view) override;

    // Picking prefers vectors.
    uint32_t pickingPriority() const override { return 1; }
    Quelcom* exploreStack(std::span<const uint32_t> names, uint32_t depth) override;

    // The node frame, then x, y, z; an archive that records Vector version 0 holds the frame
    // only (a constant's coordinates are then its explicit part inside the frame).
    void encodeWithCoder(TypedArchiver& coder) const override;
    void initWithCoder(TypedUnarchiver& coder) override;
    // The explicit value is x, y, z (three "f").
    void encodeExplicitlyWithCoder(TypedArchiver& coder) const override;
    void decodeExplicitlyWithCoder(TypedUnarchiver& coder) override;
    void initExplicitlyWithCoder(TypedUnarchiver& coder) override;

private:
    void readCoordinates(TypedUnarchiver& coder);

    float x_ = 0.0f;
    float y_ = 0.0f;
    float z_ = 0.0f;
};

}  // namespace vx
