#pragma once
// A sender's network side: browses the channel's service type, resolves the services of other
// hosts, connects to each once and sends every packet to all of them, waiting for each one's
// acknowledgement no longer than the time-out. Services of this host are counted, never connected.
// Discovery events are handed to the broadcast thread's run loop, which keeps the service lists;
// sending runs on the update thread.
#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "network/ServiceDiscovery.h"
#include "network/Sockets.h"
#include "platform/Clock.h"

namespace vx {

class RunLoop;

class BroadcastTalker : public std::enable_shared_from_this<BroadcastTalker> {
public:
    static constexpr Duration kConnectTimeout = std::chrono::seconds(3);
    // A receiver that takes longer than this to acknowledge a packet is dropped.
    static constexpr Duration kAcknowledgeTimeout = std::chrono::seconds(5);

    // Called on the broadcast thread with the number of services (remote and internal) when the
    // list has changed and no more changes are coming, and when a resolved service fails.
    using CountChanged = std::function<void(size_t count)>;

    BroadcastTalker(std::shared_ptr<ServiceDiscovery> discovery, std::string channel, std::shared_ptr<RunLoop> loop,
                    CountChanged countChanged);
    ~BroadcastTalker();
    BroadcastTalker(const BroadcastTalker&) = delete;
    BroadcastTalker& operator=(const BroadcastTalker&) = delete;

    // Starts browsing; false (logged) when discovery refuses.
    bool start();
    // Stops browsing and closes every connection; no count comes after it returns. Not on the
    // broadcast thread's run loop.
    void stop();

    size_t serviceCount() const noexcept { return count_.load(); }
    size_t connectionCount() const;
    // One packet to every connection, in the order they were made (update thread).
    void send(std::span<const uint8_t> packet);

private:
    struct Entry {
        bool internal = false;
        int instances = 0;  // one per interface the service is seen on
        std::unique_ptr<ServiceDiscovery::Handle> resolving;
        bool connected = false;
    };
    struct Link {
        ServiceDiscovery::Service service;
        sockets::Descriptor fd;
    };
    using Key = std::string;  // name, type and domain

    static Key keyOf(const ServiceDiscovery::Service& s);
    void post(std::function<void(BroadcastTalker&)> task);
    // On the broadcast thread.
    void found(const ServiceDiscovery::Service& s, bool local);
    void removed(const ServiceDiscovery::Service& s);
    void resolved(const ServiceDiscovery::Service& s, const sockaddr_in& address);
    void forget(const ServiceDiscovery::Service& s);
    void recount(bool announce);

    std::shared_ptr<ServiceDiscovery> discovery_;
    const std::string channel_;
    const std::string host_;
    std::weak_ptr<RunLoop> loop_;
    CountChanged countChanged_;
    std::unique_ptr<ServiceDiscovery::Handle> browsing_;

    std::mutex eventMutex_;  // held while a count is announced, and by stop()
    bool stopped_ = false;
    bool listComplete_ = false;  // the first "all for now" has come
    std::map<Key, Entry> entries_;  // broadcast thread only
    std::atomic<size_t> count_{0};

    mutable std::mutex linkMutex_;
    std::vector<Link> links_;
};

}  // namespace vx
