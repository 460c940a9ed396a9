#pragma once
// The player's log: the lines the system logs go to stderr, except the routine ones that every
// document says in its normal course (the ends of the update and broadcast threads, the line of
// each computation of an Explicit container), which only --verbose shows.
#include <string_view>

namespace vx {

class PlayerLog {
public:
    static bool isRoutine(std::string_view line);
    // Installs the sink; with `verbose` every line passes.
    static void install(bool verbose);
};

}  // namespace vx
