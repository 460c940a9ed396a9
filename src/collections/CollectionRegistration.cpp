#include "collections/CollectionRegistration.h"

#include <mutex>

#include "collections/Bitmap.h"
#include "collections/Container.h"
#include "collections/CopExplicit.h"
#include "collections/Explicit.h"
#include "collections/ExplicitContainer.h"
#include "core/CoreRegistration.h"
#include "core/SingleNodeData.h"

namespace vx {

void registerCollectionClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        registerCoreClasses();
        singleNodeData::addPlainValueClass(Bitmap::staticClass());
        Container::staticClass();
        ExplicitContainer::staticClass();
        Explicit::staticClass();
        CopExplicit::staticClass();
        Container::registerQueries();
    });
}

}  // namespace vx
