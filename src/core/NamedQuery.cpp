/*
 * Registers and finds queries in a class's method table. Registration takes a bare key and lookup
 * a full selector: key UPDATES is found as queryUPDATES:.
 */
#include "core/NamedQuery.h"

#include "platform/Class.h"
#include "platform/Object.h"

namespace vx {

std::string querySelector(std::string_view key) { return "query" + std::string(key) + ":"; }

void addQuery(const Class& c, std::string_view key, QueryMethod method) {
    c.addMethod<float(Object&)>(querySelector(key), std::move(method));
}

const QueryMethod* findQuery(const Object& receiver, std::string_view selector) {
    return receiver.isa().method<float(Object&)>(selector);
}

}  // namespace vx
