#include "ToolLog.h"

#include <cstdio>
#include <mutex>
#include <string_view>

#include "platform/Log.h"

namespace vxtool {

namespace {

// Lines the system logs in its normal course, which tell an author nothing: the ends of the
// update and broadcast threads (every document and every broadcast says it when it closes) and
// the line an Explicit container logs at each computation.
constexpr std::string_view kRoutine[] = {"Document run loop did terminate", "Broadcast run loop did terminate",
                                         "Explicit performOperation was here"};

bool routine(std::string_view line) {
    for (std::string_view r : kRoutine)
        if (line == r) return true;
    return false;
}

struct State {
    std::mutex mutex;
    bool verbose = false;
    int captures = 0;
    std::vector<std::string> kept;  // lines logged while a capture is held
};

State& state() {
    static auto* s = new State();  // outlives update threads that log at exit
    return *s;
}

void take(const std::string& line) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (!s.verbose && routine(line)) return;
    if (s.captures > 0) {
        s.kept.push_back(line);
        return;
    }
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

}  // namespace

void ToolLog::install(bool verbose) {
    {
        std::lock_guard lock(state().mutex);
        state().verbose = verbose;
    }
    vx::setLogSink(take);
}

bool ToolLog::verbose() {
    std::lock_guard lock(state().mutex);
    return state().verbose;
}

ToolLog::Capture::Capture() {
    std::lock_guard lock(state().mutex);
    first_ = state().kept.size();
    ++state().captures;
}

ToolLog::Capture::~Capture() {
    std::lock_guard lock(state().mutex);
    --state().captures;
}

std::vector<std::string> ToolLog::Capture::lines() const {
    std::lock_guard lock(state().mutex);
    return {state().kept.begin() + static_cast<std::ptrdiff_t>(first_), state().kept.end()};
}

}  // namespace vxtool
