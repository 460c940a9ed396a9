#pragma once
// The names of the clock notifications a document posts and its timers observe.
#include <string>

namespace vx {

inline const std::string& nameStartClocks() {
    static const std::string s = "StartClocks";
    return s;
}
inline const std::string& nameStopClocks() {
    static const std::string s = "StopClocks";
    return s;
}
inline const std::string& nameResetClocks() {
    static const std::string s = "ResetClocks";
    return s;
}

}  // namespace vx
