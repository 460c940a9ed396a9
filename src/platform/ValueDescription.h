#pragma once
// Readable descriptions of nested platform values, in the platform's property-list style:
// lists as ( a, b ), dictionaries as { key = value; }, sets as {( a, b )}, one element per line,
// indented by nesting. Strings inside collections are quoted when they need it.
#include <string>
#include <string_view>

namespace vx {

class Object;

// `level` is the nesting depth of `object` (0 at the top); deep nesting is cut short.
std::string describeIndented(const Object* object, int level);
// The string as a collection shows it: bare when it is a plain word, else quoted with escapes.
std::string quotedIfNeeded(std::string_view text);

}  // namespace vx
