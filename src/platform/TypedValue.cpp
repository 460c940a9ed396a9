/*
 * Reads a typed value leniently as an integer, real or object: a value of another kind yields zero
 * or null instead of throwing.
 */
#include "platform/TypedValue.h"

namespace vx {

int64_t TypedValue::asInt() const {
    if (const auto* i = std::get_if<int64_t>(&v)) return *i;
    if (const auto* d = std::get_if<double>(&v)) {
        // Truncation of a real outside int64 is undefined; clamp it instead.
        if (!(*d == *d)) return 0;
        // As a double this literal rounds to 2^63, so >= catches the first real that no longer
        // fits.
        if (*d >= 9223372036854775807.0) return INT64_MAX;
        if (*d <= -9223372036854775808.0) return INT64_MIN;
        return static_cast<int64_t>(*d);
    }
    return 0;
}

double TypedValue::asReal() const {
    if (const auto* d = std::get_if<double>(&v)) return *d;
    if (const auto* i = std::get_if<int64_t>(&v)) return static_cast<double>(*i);
    return 0;
}

Object* TypedValue::asObject() const {
    if (const auto* o = std::get_if<Ref<Object>>(&v)) return o->get();
    return nullptr;
}

}  // namespace vx
