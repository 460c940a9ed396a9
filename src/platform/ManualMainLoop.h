#pragma once
// A main loop pumped by hand, for programs without a windowing event loop (tests, tools): makes the
// calling thread the main thread and serves MainThread::loop() when asked to.
#include <functional>

#include "platform/Clock.h"

namespace vx {

class ManualMainLoop {
public:
    ManualMainLoop();
    // Drops what is still queued on the main thread's loop, so that nothing outlives the pumping code.
    ~ManualMainLoop();
    ManualMainLoop(const ManualMainLoop&) = delete;
    ManualMainLoop& operator=(const ManualMainLoop&) = delete;

    // Serves what is due now.
    void pump();
    // Serves the main thread's loop until done() answers true (true) or timeout passes (false).
    bool runUntil(const std::function<bool()>& done, Duration timeout);
    // Serves it for a while.
    void runFor(Duration duration);
};

}  // namespace vx
