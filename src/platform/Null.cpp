#include "platform/Null.h"

#include "platform/Class.h"

namespace vx {

VX_DEFINE_CLASS_NAMED(Null, "NSNull", Object, 0)

Null* Null::null() {
    // Never released: the shared instance lives as long as the process.
    static Null* shared = [] {
        auto* n = new Null;
        n->retain();
        return n;
    }();
    return shared;
}

Ref<Object> Null::awakeAfterUsingCoder(TypedUnarchiver&) { return Ref<Object>(null()); }

}  // namespace vx
