#pragma once
// The fixed words of the description format and the identifiers it makes.
#include <cctype>
#include <string>
#include <string_view>

#include "core/Quelcom.h"
#include "platform/Class.h"

namespace vx::description {

inline constexpr int kDescriptionVersion = 1;
// The document's own root container ("All") and root scope, when a description refers to them.
inline constexpr std::string_view kRootContainerId = "$all";
inline constexpr std::string_view kRootScopeId = "$root";
// The setting that holds the mode; a description gives the mode under "mode" instead.
inline constexpr std::string_view kModeSetting = "Immediate Configuration";

// The identifier of a bubble's aggregate container (the container the bubble makes to hold itself
// and its elements): the bubble's identifier and this suffix.
inline constexpr std::string_view kAggregateSuffix = ".$aggregate";
inline std::string aggregateId(std::string_view bubble) { return std::string(bubble) + std::string(kAggregateSuffix); }

// Identifiers beginning with "$", or holding ".$", are the format's own.
inline bool isPlainId(std::string_view id) {
    return !id.empty() && id[0] != '$' && id.find(".$") == std::string_view::npos;
}

// The identifier of an interface node or an extra output: its owner's, a dot, its name.
inline std::string ownedId(std::string_view owner, std::string_view name) {
    return std::string(owner) + "." + (name.empty() ? std::string("unnamed") : std::string(name));
}

// The stem of the identifiers made for unnamed nodes: the class name with a small first letter.
inline std::string classStem(const Quelcom& node) {
    std::string s = node.isa().name();
    if (!s.empty()) s[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(s[0])));
    return s;
}

// A built bubble is stamped with its rank among the bubbles of the description (1, 2, ...) unless
// the description gives its time: builds are then reproducible and no two bubbles share a time.
inline double defaultBubbleTime(int ordinal) { return static_cast<double>(ordinal); }

}  // namespace vx::description
