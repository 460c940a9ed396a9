/*
 * Both accessors hand this widget to the view-target functions; the class stores no target.
 */
#include "app/VXProgressIndicator.h"

#include "render/ViewTargets.h"

namespace vx {

void VXProgressIndicator::setTarget(Ref<Object> target) { setViewTarget(this, std::move(target)); }

Ref<Object> VXProgressIndicator::target() const { return viewTarget(this); }

}  // namespace vx
