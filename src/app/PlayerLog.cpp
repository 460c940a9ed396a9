/*
 * Filters log lines on their way to stderr: the installed sink drops those that isRoutine matches
 * and passes the rest to writeLine.
 */
#include "app/PlayerLog.h"

#include <cstdio>
#include <mutex>
#include <string>

#include "platform/Log.h"

namespace vx {

namespace {

constexpr std::string_view kRoutine[] = {"Document run loop did terminate", "Broadcast run loop did terminate",
                                         "Explicit performOperation was here"};

void writeLine(const std::string& line) {
    static std::mutex mutex;
    // Keeps a line's text, newline and flush together when several threads log.
    std::lock_guard lock(mutex);
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

}  // namespace

bool PlayerLog::isRoutine(std::string_view line) {
    // Whole lines are compared, so a routine text with anything added still shows.
    for (std::string_view r : kRoutine)
        if (line == r) return true;
    return false;
}

void PlayerLog::install(bool verbose) {
    if (verbose) {
        setLogSink(nullptr);
        return;
    }
    setLogSink([](const std::string& line) {
        if (!isRoutine(line)) writeLine(line);
    });
}

}  // namespace vx
