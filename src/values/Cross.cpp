/*
 * Computes a point beside a segment. updateDefinition looks the operands up by key, checks their
 * classes and caches them as plain pointers; performOperation works from those pointers and the
 * status, without looking the operands up again. The cache owns nothing, so it has to be refreshed
 * when an operand is replaced.
 */
#include "values/Cross.h"

#include <cmath>

#include "platform/Class.h"
#include "platform/TypedUnarchiver.h"
#include "values/OperandAccess.h"
#include "values/Parameter.h"
#include "values/Vector.h"

namespace vx {

VX_DEFINE_CLASS(Cross, Operation, 1)

namespace {
constexpr const char* kReference = "Reference";
constexpr const char* kAxis = "Axis";
constexpr const char* kTransept = "Transept";
constexpr const char* kWidth = "Width";
}  // namespace

Ref<Quelcom> Cross::initWithRepresentant(Quelcom* node) {
    Ref<Quelcom> rep = Operation::initWithRepresentant(node);
    initOperandsWithKeys({kReference, kAxis, kTransept, kWidth});
    return rep;
}

const Class& Cross::expectedResult() const { return Vector::staticClass(); }

void Cross::updateDefinition() {
    Quelcom* ref = operandForKey(kReference);
    Quelcom* axis = operandForKey(kAxis);
    Quelcom* transept = operandForKey(kTransept);
    Quelcom* width = operandForKey(kWidth);
    reference_ = as<Vector>(static_cast<Object*>(ref));
    axis_ = as<Vector>(static_cast<Object*>(axis));
    transeptModif_ = as<Parameter>(static_cast<Object*>(transept));
    widthModif_ = as<Parameter>(static_cast<Object*>(width));
    bool defined = true;
    uint32_t status = 0;
    if (!ref || !axis) defined = false, status = 1;
    // The codes add up, so several faults can be told apart: a missing axis with a reference of
    // the wrong class gives 1 + 256 = 257. An absent optional operand adds nothing.
    if (ref && !reference_) status += 256, defined = false;
    if (axis && !axis_) status += 512, defined = false;
    if (transept && !transeptModif_) status += 1024, defined = false;
    if (width && !widthModif_) status += 2048, defined = false;
    setStatus(status);
    setDefined(defined);
}

uint32_t Cross::performOperation() {
    auto* out = resultAs<Vector>(*this);
    // Pointers stay none until the operands are first read (an extension can ask before).
    if (status() != 0 || !out || !reference_ || !axis_) return result::kIrregular;
    Ref<Vector> d = axis_->substract(*reference_);
    const float t = transeptModif_ ? transeptModif_->value() : 0.5f;
    const float w = widthModif_ ? widthModif_->value() : 0.5f;
    if (flavor() == 0) d->normalize();  // the width is then a distance
    // A segment without length has no left side, so the result falls on the reference whatever the
    // width.
    if (d->length() == 0.0f) {
        out->setX(reference_->xCoord(), reference_->yCoord(), reference_->zCoord());
        return result::kChanged;
    }
    // Weighting both ends makes t = 0 give the reference and t = 1 the axis. Nothing clamps t, so
    // values outside 0 to 1 land on the segment's extension.
    const float s = 1.0f - t;
    const float px = std::fma(axis_->xCoord(), t, reference_->xCoord() * s);
    const float py = std::fma(axis_->yCoord(), t, reference_->yCoord() * s);
    const float pz = std::fma(axis_->zCoord(), t, reference_->zCoord() * s);
    // From (0, 0) to (4, 0) with both defaults, p is (2, 0) and the result (2, 2), its mirror (2,
    // -2); under flavor 0, d is (1, 0) and the result (2, 0.5). A segment along z alone has dx =
    // dy = 0 and gets no offset.
    const float dx = d->xCoord(), dy = d->yCoord();
    // A quarter turn to the left in the XY plane, and its mirror for the extensions.
    out->setX(std::fma(-dy, w, px), std::fma(dx, w, py), pz);
    // This follows the setting of the result because extension 1 copies it. Extensions that are
    // not vectors are passed over.
    for (uint32_t i = 0; i < currentExtensionCount() && i < 3; ++i)
        if (auto* e = as<Vector>(static_cast<Object*>(extensionAtIndex(i)))) {
            if (i == 1)
                e->setX(out->xCoord(), out->yCoord(), out->zCoord());
            else
                e->setX(std::fma(dy, w, px), std::fma(-dx, w, py), pz);
        }
    return result::kChanged;
}

void Cross::initWithCoder(TypedUnarchiver& coder) {
    Operation::initWithCoder(coder);
    // Set after the base has read its part, so that nothing read there can replace it.
    if (coder.versionForClassName("Cross") == 0) setFlavor(0);
}

}  // namespace vx
