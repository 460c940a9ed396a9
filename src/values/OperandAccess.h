#pragma once
// Typed access to the resolved operands and the result of an operation.
#include <string_view>

#include "core/Operation.h"
#include "core/Quelcom.h"

namespace vx {

// The resolved operand of `key` when it is a T (none when absent or of another class).
template <class T>
T* operandAs(const Operation& op, std::string_view key) {
    return as<T>(static_cast<Object*>(op.operandForKey(key)));
}

// Whether the resolved operand of `key` is present but not a T.
template <class T>
bool operandIsNot(const Operation& op, std::string_view key) {
    Quelcom* q = op.operandForKey(key);
    return q && !q->isKindOf<T>();
}

// The representant when it is a T.
template <class T>
T* resultAs(const Operation& op) {
    return as<T>(static_cast<Object*>(op.representant()));
}

}  // namespace vx
