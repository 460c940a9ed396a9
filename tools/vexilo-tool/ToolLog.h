#pragma once
// The tool's log: every line the system logs passes through it, in order. Lines go on to stderr
// as they come, except the routine ones (the update and broadcast threads' "... run loop did
// terminate", which every close says, and the line each computation of an Explicit container
// logs), which only --verbose shows; `check` takes the lines of a load for its report instead of
// letting them through.
#include <cstddef>
#include <string>
#include <vector>

namespace vxtool {

class ToolLog {
public:
    // Installs the sink (once, before any document is made).
    static void install(bool verbose);
    static bool verbose();

    // While held, lines are kept for the holder and not written to stderr.
    class Capture {
    public:
        Capture();
        ~Capture();
        Capture(const Capture&) = delete;
        Capture& operator=(const Capture&) = delete;
        // The lines logged since the capture began, in order.
        std::vector<std::string> lines() const;

    private:
        size_t first_;
    };
};

}  // namespace vxtool
