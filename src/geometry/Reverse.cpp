/*
 * Copies the source's vertex references in reverse order into the representant's contour; the
 * vertices of the source are only read.
 */
#include "geometry/Reverse.h"

#include "core/Quelcom.h"
#include "geometry/Contour.h"
#include "platform/Class.h"
#include "values/Vector.h"

namespace vx {

VX_DEFINE_CLASS(Reverse, MinuteOperation, 0)

Reverse::Reverse() { setMandatory(1); }

std::vector<const Class*> Reverse::opClasses() const { return {&Contour::staticClass()}; }

const Class& Reverse::expectedResult() const { return Contour::staticClass(); }

uint32_t Reverse::performOperation() {
    auto* source = as<Contour>(static_cast<Object*>(operandForKey("Source")));
    auto* out = as<Contour>(static_cast<Object*>(representant()));
    // A nonzero status, or a source or representant that is no contour, ends here with the result
    // untouched.
    if (status() != 0 || !source || !out) return result::kIrregular;
    // The reversed list is complete before setVertices changes the result.
    std::vector<Ref<Vector>> points(source->vertices().rbegin(), source->vertices().rend());
    out->setVertices(points);
    return result::kChanged;
}

}  // namespace vx
