#pragma once
// Checks shared by the platform values that hold other objects, applied while they are read.
#include <cstddef>
#include <cstdint>

#include "platform/Object.h"

namespace vx {

class TypedUnarchiver;

// A count read at `at`, checked against the bytes that remain: every element takes at least
// `minBytesPerElement` bytes, so a larger count is malformed whatever follows.
size_t checkedElementCount(const TypedUnarchiver& coder, int64_t count, size_t minBytesPerElement, size_t at);

// An object read at `at` to be held by a platform value. Refuses nil when `allowNil` is false, and
// a platform value that is still being read: holding it would make a cycle of owners among values
// that the platform itself can never write (an array inside itself). Objects of other classes that
// are still being read (a node whose users set lists the node that is reading it) are kept: those
// classes hold such back-links as plain links.
Object* checkedElement(const TypedUnarchiver& coder, const Ref<Object>& element, size_t at, bool allowNil = false);

}  // namespace vx
