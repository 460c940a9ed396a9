#pragma once
// Publishing, browsing and resolving services of a type in the domain "local.", as broadcasts
// need them. The process shares one instance (the system's Avahi daemon unless a test replaces
// it). Events come on the discovery's own thread: handlers do little there and never destroy
// the handle whose event they serve. Destroying a handle ends its publication or browsing; no
// event of it comes after the destructor has returned.
#include <netinet/in.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace vx {

class ServiceDiscovery {
public:
    // Failures, with the codes and texts peers of this system report.
    enum Error : int {
        kUnknown = -72000,
        kCollision = -72001,
        kNotFound = -72002,
        kCannotProcessNow = -72003,
        kBadArgument = -72004,
        kCancelled = -72005,
        kImproperConfiguration = -72006,
    };
    static const char* errorText(int code);

    class Handle {
    public:
        virtual ~Handle() = default;
    };

    struct Service {
        std::string name;
        std::string type;
        std::string domain;
        bool operator==(const Service&) const = default;
    };
    struct PublishEvents {
        std::function<void()> published;
        std::function<void(int error)> failed;
    };
    struct BrowseEvents {
        // A service appeared (once per network interface it is seen on); `local` when this
        // host publishes it.
        std::function<void(const Service&, bool local)> found;
        std::function<void(const Service&)> removed;
        // The list is complete for now.
        std::function<void()> allForNow;
        std::function<void(int error)> failed;
    };
    struct ResolveEvents {
        std::function<void(const Service&, const std::string& host, const sockaddr_in& address)> resolved;
        std::function<void(const Service&, int error)> failed;
    };

    virtual ~ServiceDiscovery() = default;
    // The host's name on the network (without ".local"); empty when discovery is unavailable.
    virtual std::string hostName() = 0;
    // None when it cannot even begin (the event `failed` is not called then; `error` says why).
    virtual std::unique_ptr<Handle> publish(const std::string& name, const std::string& type, uint16_t port,
                                            PublishEvents events, int& error) = 0;
    virtual std::unique_ptr<Handle> browse(const std::string& type, BrowseEvents events, int& error) = 0;
    virtual std::unique_ptr<Handle> resolve(const Service& service, ResolveEvents events, int& error) = 0;

    // The process's discovery: Avahi, made on first use.
    static std::shared_ptr<ServiceDiscovery> shared();
    // Replaces it for what starts afterwards (tests, a process without a daemon).
    static void setShared(std::shared_ptr<ServiceDiscovery> discovery);
};

// Avahi's client library on the system daemon, over D-Bus.
std::shared_ptr<ServiceDiscovery> makeAvahiDiscovery();

}  // namespace vx
