#include "bubbles/BubbleRegistration.h"

#include <mutex>

#include "bubbles/BubbleOp.h"
#include "bubbles/Bulle.h"
#include "bubbles/BulleContainer.h"
#include "bubbles/InvisibleId.h"
#include "bubbles/Molasse.h"
#include "bubbles/RootBulle.h"
#include "bubbles/RoutingId.h"
#include "collections/CollectionRegistration.h"

namespace vx {

void registerBubbleClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        registerCollectionClasses();
        Bulle::staticClass();
        RootBulle::staticClass();
        BubbleOp::staticClass();
        BulleContainer::staticClass();
        RoutingId::staticClass();
        InvisibleId::staticClass();
        Molasse::staticClass();
    });
}

}  // namespace vx
