/*
 * Runs the registration functions of the platform, core, values, collections, bubbles and flow
 * modules one after another, then enters the file formats, all in one call.
 */
#include "app/PlayerClasses.h"

#include "bubbles/BubbleRegistration.h"
#include "collections/CollectionRegistration.h"
#include "core/CoreRegistration.h"
#include "files/DocumentFormats.h"
#include "flow/FlowRegistration.h"
#include "platform/Registration.h"
#include "values/ValuesRegistration.h"

namespace vx {

void registerPlayerClasses() {
    registerPlatformClasses();
    registerCoreClasses();
    registerValueClasses();
    registerCollectionClasses();
    registerBubbleClasses();
    registerFlowClasses();
    registerFileFormats();
}

}  // namespace vx
