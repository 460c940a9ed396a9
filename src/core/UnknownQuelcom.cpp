/*
 * Stands in for a node by reading its common part and passing over the rest.
 */
#include "core/UnknownQuelcom.h"

#include "platform/Class.h"
#include "platform/TypedUnarchiver.h"

namespace vx {

VX_DEFINE_CLASS(UnknownQuelcom, Quelcom, 0)

void UnknownQuelcom::initWithCoder(TypedUnarchiver& coder) {
    Quelcom::initWithCoder(coder);
    coder.skipToEndOfObject();
}

void UnknownQuelcom::decodeExplicitlyWithCoder(TypedUnarchiver& coder) {
    // The "@" group is only peeked at, so it stays unread.
    for (std::optional<std::string> t = coder.peekGroupType(); t && *t != "@"; t = coder.peekGroupType())
        coder.decodeAnyGroup();
}

}  // namespace vx
