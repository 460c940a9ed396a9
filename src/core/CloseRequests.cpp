/*
 * Counts close requests and passes them to a replaceable poster, which is shared so that one being
 * replaced survives its running call.
 */
#include "core/CloseRequests.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace vx {

namespace {

std::mutex& posterMutex() {
    static std::mutex m;
    return m;
}

std::shared_ptr<CloseRequestPoster>& poster() {
    static std::shared_ptr<CloseRequestPoster> p;
    return p;
}

std::atomic<uint64_t> posted{0};

}  // namespace

void setCloseRequestPoster(CloseRequestPoster p) {
    std::lock_guard lock(posterMutex());
    poster() = p ? std::make_shared<CloseRequestPoster>(std::move(p)) : nullptr;
}

void postCloseRequest(const VXDocument& doc) {
    std::shared_ptr<CloseRequestPoster> p;
    {
        std::lock_guard lock(posterMutex());
        p = poster();
    }
    // Counted before the poster runs, so a poster that reads closeRequestsPosted finds its own
    // request included.
    posted.fetch_add(1);
    if (p) (*p)(doc);
}

uint64_t closeRequestsPosted() { return posted.load(); }

}  // namespace vx
