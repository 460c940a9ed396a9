/*
 * Guards the reading of objects that hold others: one check bounds a count before anything is
 * allocated for it, the other vets each object before it is stored. Both throw ArchiveError with
 * the offset passed by the caller.
 */
#include "platform/ElementDecoding.h"

#include <string>

#include "platform/ArchivedObject.h"
#include "platform/Array.h"
#include "platform/AttributedString.h"
#include "platform/Color.h"
#include "platform/Dictionary.h"
#include "platform/Number.h"
#include "platform/Set.h"
#include "platform/TypedUnarchiver.h"
#include "platform/URL.h"

namespace vx {

namespace {
// The platform values that own other objects, and so could close a cycle of owners (an object of an
// unknown class owns what its groups hold).
bool ownsElements(const Object& o) {
    // A class that owns its elements must be listed here, or checkedElement will let it form a
    // cycle.
    return o.isKindOf<Array>() || o.isKindOf<Dictionary>() || o.isKindOf<Set>() || o.isKindOf<AttributedString>() ||
           o.isKindOf<URL>() || o.isKindOf<Color>() || o.isKindOf<Value>() || o.isKindOf<ArchivedObject>();
}
}  // namespace

size_t checkedElementCount(const TypedUnarchiver& coder, int64_t count, size_t minBytesPerElement, size_t at) {
    if (count < 0) throw ArchiveError(at, "a negative element count " + std::to_string(count));
    // Dividing the remaining bytes avoids the overflow that multiplying the count could cause.
    // With 10 bytes left and 4 per element, a count of 2 passes and 3 is refused. The minimum must
    // not be zero.
    if (static_cast<uint64_t>(count) > coder.remaining() / minBytesPerElement)
        throw ArchiveError(at, "an element count of " + std::to_string(count) + " with " +
                                   std::to_string(coder.remaining()) + " bytes left");
    return static_cast<size_t>(count);
}

Object* checkedElement(const TypedUnarchiver& coder, const Ref<Object>& element, size_t at, bool allowNil) {
    if (!element) {
        if (allowNil) return nullptr;
        throw ArchiveError(at, "a collection holds nil");
    }
    // Both conditions are needed: an object that has been fully read may appear many times.
    if (coder.isBeingDecoded(element.get()) && ownsElements(*element))
        throw ArchiveError(at, "a collection contains itself");
    return element.get();
}

}  // namespace vx
