/*
 * The target is stored and found through the widget's own pointer.
 */
#include "app/VXTabView.h"

#include "render/ViewTargets.h"

namespace vx {

void VXTabView::setTarget(Ref<Object> target) { setViewTarget(this, std::move(target)); }

Ref<Object> VXTabView::target() const { return viewTarget(this); }

}  // namespace vx
