/*
 * Enters the collection classes in the registry by asking for each class object once, after the
 * core classes are in place.
 */
#include "collections/CollectionRegistration.h"

#include <mutex>

#include "collections/Barycenter.h"
#include "collections/Bitmap.h"
#include "collections/Container.h"
#include "collections/CopExplicit.h"
#include "collections/Explicit.h"
#include "collections/Demuxer.h"
#include "collections/DictionaryOp.h"
#include "collections/ExplicitContainer.h"
#include "collections/ListOperations.h"
#include "collections/ValueOperations.h"
#include "core/CoreRegistration.h"
#include "core/SingleNodeData.h"

namespace vx {

void registerCollectionClasses() {
    static std::once_flag once;
    // A concurrent caller waits here until the first has finished, so the classes are complete on
    // return. If the body throws, the next call runs it again.
    std::call_once(once, [] {
        registerCoreClasses();
        singleNodeData::addPlainValueClass(Bitmap::staticClass());
        // The results are dropped: these calls are made for their effect of creating the class
        // objects.
        Container::staticClass();
        ExplicitContainer::staticClass();
        Explicit::staticClass();
        CopExplicit::staticClass();
        Container::registerQueries();
        Barycenter::staticClass();
        Pack::staticClass();
        DictionaryOp::staticClass();
        Select::staticClass();
        Query::staticClass();
        Demuxer::staticClass();
        Unpack::staticClass();
        Flatten::staticClass();
        Return::staticClass();
        Clamp::staticClass();
        Permute::staticClass();
        Accumulator::staticClass();
        VXRandom::staticClass();
    });
}

}  // namespace vx
