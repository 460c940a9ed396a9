/*
 * Fills the class registry and the named queries of the core layer in a single pass. The classes
 * are touched first by asking each for its class object, then Quelcom's queries are added.
 */
#include "core/CoreRegistration.h"

#include <mutex>

#include "core/Couple.h"
#include "core/MinuteOperation.h"
#include "core/NamedQuery.h"
#include "core/Quelcom.h"
#include "core/UnknownOperation.h"
#include "core/UnknownQuelcom.h"
#include "core/VXDocument.h"
#include "core/VXResourceInfo.h"
#include "core/VXUndoManager.h"
#include "core/Vignette.h"
#include "platform/Class.h"

namespace vx {

void Quelcom::registerQueries() {
    // Queries answer in float, so the update count is converted. The casts are unchecked: the
    // object passed in must be a Quelcom.
    addQuery(Quelcom::staticClass(), "UPDATES",
             [](Object& o) { return float(static_cast<Quelcom&>(o).updateCount()); });
    addQuery(Quelcom::staticClass(), "RADIUS", [](Object& o) { return static_cast<Quelcom&>(o).radius(); });
}

void registerCoreClasses() {
    static std::once_flag once;
    // Concurrent callers wait until the first has finished, and a pass that throws is tried again
    // by the next call.
    std::call_once(once, [] {
        Quelcom::staticClass();
        Operation::staticClass();
        Couple::staticClass();
        MinuteOperation::staticClass();
        UnknownOperation::staticClass();
        UnknownQuelcom::staticClass();
        Vignette::staticClass();
        UnknownVignette::staticClass();
        VignetteProtocol::staticClass();
        VXResourceInfo::staticClass();
        VXDocument::staticClass();
        VXUndoManager::staticClass();
        Quelcom::registerQueries();
    });
}

}  // namespace vx
