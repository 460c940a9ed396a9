/*
 * Setter and getter reach the target through this widget's pointer.
 */
#include "app/VXTextView.h"

#include "render/ViewTargets.h"

namespace vx {

void VXTextView::setTarget(Ref<Object> target) { setViewTarget(this, std::move(target)); }

Ref<Object> VXTextView::target() const { return viewTarget(this); }

}  // namespace vx
