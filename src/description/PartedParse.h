#pragma once
// A large description parsed on several threads: the entries of its "nodes" list are cut into
// runs at their separating commas and each run is parsed on a thread of its own.
#include <string_view>

#include "description/DescriptionJson.h"

namespace vx::description {

// True with `out` set to exactly what parsing the whole text at once gives. False, with `out`
// untouched, when the text is small, has a form this does not cut (comments, no "nodes" list at
// the top, a key written with escapes, a key twice) or does not parse: the caller parses it
// whole, which gives the fault in its own words.
bool parseInParts(std::string_view text, Json& out);

}  // namespace vx::description
