/*
 * Keeps the installed poster behind a mutex and hands close requests to it.
 */
#include "core/CloseRequest.h"

#include <mutex>

namespace vx {

namespace {
std::mutex posterMutex;
CloseRequestPoster& poster() {
    static CloseRequestPoster p;
    return p;
}
}  // namespace

void setCloseRequestPoster(CloseRequestPoster p) {
    std::lock_guard lock(posterMutex);
    poster() = std::move(p);
}

bool postCloseRequest(const VXDocument* document) {
    CloseRequestPoster p;
    {
        std::lock_guard lock(posterMutex);
        // Copied so that the call runs unlocked; a poster may then install or remove one itself.
        p = poster();
    }
    if (!p) return false;
    p(document);
    return true;
}

}  // namespace vx
