#include "platform/ManualMainLoop.h"

#include "platform/MainThread.h"
#include "platform/RunLoop.h"

namespace vx {

ManualMainLoop::ManualMainLoop() {
    markMainThread();
    MainThread::loop().setWakeHook(nullptr);
}

ManualMainLoop::~ManualMainLoop() { MainThread::loop().discardPending(); }

void ManualMainLoop::pump() { MainThread::loop().runPending(); }

bool ManualMainLoop::runUntil(const std::function<bool()>& done, Duration timeout) {
    // Other threads may change what done reads without posting: look again every millisecond.
    return MainThread::loop().runUntil(done, deadlineAfter(timeout), std::chrono::milliseconds(1));
}

void ManualMainLoop::runFor(Duration duration) { MainThread::loop().runUntil(deadlineAfter(duration)); }

}  // namespace vx
