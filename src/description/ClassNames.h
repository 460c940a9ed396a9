#pragma once
// Class names met in descriptions: looked up in the class registry, with the reason when a name
// cannot serve (unknown, of the other tree, or a class that cannot be made) and the nearest
// registered name as a hint.
#include <set>
#include <string>
#include <string_view>

#include "description/DescriptionJson.h"

namespace vx {
class Class;
}

namespace vx::description {

// A node class that can be made; none with an error at `path`.
const Class* nodeClassNamed(std::string_view name, const JsonPath& path, Errors& errors);
// An operation class that can be made; none with an error at `path`.
const Class* operationClassNamed(std::string_view name, const JsonPath& path, Errors& errors);
// " (did you mean \"x\"?)" for the nearest of the candidates, or "" when none is near.
std::string suggestion(std::string_view word, const std::set<std::string, std::less<>>& candidates);

}  // namespace vx::description
