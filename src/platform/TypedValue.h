#pragma once
// One value of a typed group, as the archive's type codes describe it. Used by generic readers
// and writers (objects of unknown classes, the dump tool) and by grouped encodes.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/Object.h"

namespace vx {

class Class;

struct TypedValue {
    struct Nil {};
    struct Bytes { std::string bytes; };            // '+' unshared byte string
    struct CString { std::optional<std::string> text; };  // '*' (none = nil)
    struct Selector { std::optional<std::string> name; }; // ':'
    struct ClassValue { const Class* cls = nullptr; };    // '#'
    struct List { std::vector<TypedValue> items; };       // '[N t]' arrays and '{...}' structures

    // Integers of every width and sign ('c' 'C' 's' 'S' 'i' 'I' 'l' 'L' 'q' 'Q' 'B'), reals
    // ('f' 'd'), strings, objects ('@'), classes ('#'), arrays and structures.
    std::variant<Nil, int64_t, double, Bytes, CString, Selector, Ref<Object>, ClassValue, List> v;

    TypedValue() = default;
    static TypedValue integer(int64_t x) { TypedValue t; t.v = x; return t; }
    static TypedValue real(double x) { TypedValue t; t.v = x; return t; }
    static TypedValue object(Ref<Object> o) { TypedValue t; t.v = std::move(o); return t; }
    static TypedValue bytes(std::string b) { TypedValue t; t.v = Bytes{std::move(b)}; return t; }
    static TypedValue cstring(std::optional<std::string> s) { TypedValue t; t.v = CString{std::move(s)}; return t; }
    static TypedValue list(std::vector<TypedValue> items) { TypedValue t; t.v = List{std::move(items)}; return t; }

    int64_t asInt() const;      // integers and reals (truncated); 0 otherwise
    double asReal() const;      // reals and integers; 0 otherwise
    Object* asObject() const;   // '@' values; none otherwise
};

}  // namespace vx
