#pragma once
// A sphere as a triangulated surface: two hemispheres of four triangles around their poles,
// refined twice into 128 leaves, from a centre (a vector) and a radius (a number). The operation
// generates its surface: (u, v) maps to the point at latitude 2 pi u and longitude 2 pi v, so that
// u = 0.25 and u = 0.75 are the poles at +z and -z and u = 0 and 1 the equator.
//
// The two operands are fields of the operation, not keys of its operand table.
#include "core/Operation.h"
#include "geometry/SurfaceGenerator.h"

namespace vx {

class Parameter;
class Vector;

class Sphere : public Operation, public SurfaceGenerator {
    VX_OBJECT(Sphere)
public:
    Sphere();
    Quelcom* myCenter() const noexcept { return center_.get(); }
    Quelcom* myRadius() const noexcept { return radius_.get(); }
    // Undoable; the user links follow.
    void connectCenter(Quelcom* node);
    void connectRadius(Quelcom* node);

    // The operands present, the centre first.
    const std::vector<Quelcom*>& operands() override;
    uint32_t detachOperandIdenticalTo(Quelcom* node) override;
    uint32_t redirectOperandIdenticalTo(Quelcom* old, Quelcom* towards) override;

    // status 1 when the centre is a vector and the radius a number, else 0 (the other way from
    // other operations); defined when 1.
    void updateDefinition() override;
    // The surface rebuilt: empty without usable operands; 2.
    uint32_t performOperation() override;
    const Class& expectedResult() const override;

    Ref<Vector> pointAt(float u, float v) override;
    Ref<Vector> normalAt(float u, float v) override;

    // The operation frame, then the centre and the radius as conditional objects.
    void encodeWithCoder(TypedArchiver& coder) const override;
    void initWithCoder(TypedUnarchiver& coder) override;

private:
    UndoRecorder* undo() const;
    void rebuildOperands();

    Ref<Quelcom> center_;
    Ref<Quelcom> radius_;
    std::vector<Quelcom*> operands_;
};

}  // namespace vx
