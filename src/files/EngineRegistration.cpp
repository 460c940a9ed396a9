/*
 * Registers the classes of the engine layers and then the file formats, once per process, however
 * many callers ask.
 */
#include "files/EngineRegistration.h"

#include <mutex>

#include "bubbles/BubbleRegistration.h"
#include "collections/CollectionRegistration.h"
#include "core/CoreRegistration.h"
#include "files/DocumentFormats.h"
#include "flow/FlowRegistration.h"
#include "geometry/GeometryRegistration.h"
#include "platform/Registration.h"
#include "values/ValuesRegistration.h"

namespace vx {

void registerEngineClasses() {
    static std::once_flag once;
    // Concurrent callers wait here until the first has finished; if a step throws, the flag stays
    // unset and the next call starts again from the platform classes.
    std::call_once(once, [] {
        registerPlatformClasses();
        registerCoreClasses();
        registerValueClasses();
        registerCollectionClasses();
        registerBubbleClasses();
        registerFlowClasses();  // timers and sequencers included
        registerGeometryClasses();
        registerFileFormats();
    });
}

}  // namespace vx
