/*
 * Keeps the discovery instance that the process shares and gives texts for error codes. shared()
 * creates the Avahi one on demand under the same mutex that setShared() takes, so two threads
 * asking first cannot create two. Whoever already holds the former instance keeps it after a
 * replacement.
 */
#include "network/ServiceDiscovery.h"

#include <mutex>

namespace vx {

namespace {

std::mutex sharedMutex;
std::shared_ptr<ServiceDiscovery> sharedDiscovery;

}  // namespace

const char* ServiceDiscovery::errorText(int code) {
    switch (code) {
    case kCollision:
        return "NetService : Name collision occurred.";
    case kNotFound:
        return "NetService : Service not found";
    case kCannotProcessNow:
        return "NetService : Cannot process now";
    case kBadArgument:
        return "NetService : Bad argument.";
    case kCancelled:
        return "NetService : client has cancelled";
    case kImproperConfiguration:
        return "NetService : improper configuration";
    default:
        return "NetService : Unknown error";
    }
}

std::shared_ptr<ServiceDiscovery> ServiceDiscovery::shared() {
    std::lock_guard lock(sharedMutex);
    if (!sharedDiscovery) sharedDiscovery = makeAvahiDiscovery();
    return sharedDiscovery;
}

void ServiceDiscovery::setShared(std::shared_ptr<ServiceDiscovery> discovery) {
    std::lock_guard lock(sharedMutex);
    // After a null pointer is set, the next shared() creates an Avahi instance again.
    sharedDiscovery = std::move(discovery);
}

}  // namespace vx
