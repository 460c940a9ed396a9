#pragma once
// A receiver's network side: the listening socket and the connections of senders, served by a
// thread of its own that never blocks on a peer. Each connection keeps its own packet state and
// is acknowledged on itself. A connection is dropped, with a log line, when it announces a length
// outside the wire's bounds, closes in the middle of a packet, or leaves a packet incomplete for
// longer than the packet time-out; the others go on being served.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "network/Sockets.h"
#include "platform/Clock.h"

namespace vx {

class BroadcastListener : public std::enable_shared_from_this<BroadcastListener> {
public:
    static constexpr uint16_t kFirstPort = 7879;
    static constexpr size_t kMaxConnections = 32;

    // A complete packet of the connection `connection`: its payload and its length header. Runs
    // on the listener's thread.
    using PacketHandler = std::function<void(BroadcastListener& self, uint64_t connection,
                                             std::span<const uint8_t> payload, uint32_t length)>;

    // Listens on the first free port from kFirstPort up; none when no port could be had.
    static std::shared_ptr<BroadcastListener> open(PacketHandler handler);
    // Closes every socket and joins the thread (not from the handler).
    ~BroadcastListener();
    BroadcastListener(const BroadcastListener&) = delete;
    BroadcastListener& operator=(const BroadcastListener&) = delete;

    uint16_t port() const noexcept { return port_; }
    // Writes a 4-byte acknowledgement to the connection, if it is still open; from any thread.
    void acknowledge(uint64_t connection, uint32_t value);
    size_t connectionCount() const;

    // How long an incomplete packet may wait for its next bytes (the process's setting).
    static void setPacketTimeout(Duration timeout);
    static Duration packetTimeout();

private:
    struct Connection;
    BroadcastListener(sockets::Descriptor listening, uint16_t port, PacketHandler handler);
    void run();
    void acceptAll();
    // Reads what is waiting; false when the connection is to be dropped.
    bool serve(Connection& c);
    void drop(size_t index, const char* why);

    sockets::Descriptor listening_;
    sockets::Descriptor wake_;  // an eventfd that ends poll() for shutdown
    uint16_t port_;
    PacketHandler handler_;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;  // guards the list against acknowledge() from other threads
    std::vector<std::shared_ptr<Connection>> connections_;
    uint64_t nextId_ = 1;
    std::thread thread_;
};

}  // namespace vx
