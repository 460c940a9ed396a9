/*
 * Accepts connections from senders and cuts their byte streams into packets on one thread built
 * around poll(). Each round copies the connection list, waits for input or the nearest packet
 * deadline, then accepts, reads and drops connections; complete packets go straight to the handler
 * on that thread. Other threads come in through acknowledge(), which finds a connection by id
 * under mutex_. The destructor ends the loop by setting stopping_ and writing to the eventfd.
 */
#include "network/BroadcastListener.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "network/PacketFraming.h"
#include "platform/Log.h"

namespace vx {

namespace {

// In microseconds, so 10 seconds at the start. A plain integer can be atomic, and running
// listeners read it anew each round.
std::atomic<int64_t> packetTimeoutUs{10'000'000};

}  // namespace

// Held by shared_ptr, so an acknowledgement under way keeps the descriptor open even if the
// connection is dropped meanwhile. The assembler and lastBytes belong to the listener's thread and
// need no lock.
struct BroadcastListener::Connection {
    uint64_t id = 0;
    sockets::Descriptor fd;
    std::string peer;
    wire::PacketAssembler assembler;
    TimePoint lastBytes;
    std::mutex writeMutex;  // acknowledgements come from several threads
};

void BroadcastListener::setPacketTimeout(Duration timeout) {
    packetTimeoutUs.store(std::chrono::duration_cast<std::chrono::microseconds>(timeout).count());
}

Duration BroadcastListener::packetTimeout() {
    return std::chrono::duration_cast<Duration>(std::chrono::microseconds(packetTimeoutUs.load()));
}

std::shared_ptr<BroadcastListener> BroadcastListener::open(PacketHandler handler) {
    uint16_t port = 0;
    sockets::Descriptor fd = sockets::listenFromPort(kFirstPort, 1000, port);
    if (!fd) return nullptr;
    return std::shared_ptr<BroadcastListener>(new BroadcastListener(std::move(fd), port, std::move(handler)));
}

BroadcastListener::BroadcastListener(sockets::Descriptor listening, uint16_t port, PacketHandler handler)
    : listening_(std::move(listening)),
      wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      port_(port),
      handler_(std::move(handler)) {
    // Started in the body, when all the members that run() uses have been initialized.
    thread_ = std::thread([this] { run(); });
}

BroadcastListener::~BroadcastListener() {
    // Set before the write, so the loop sees it once poll() returns. Nobody reads the eventfd, so
    // it stays readable and ends even a poll() that begins after the write.
    stopping_.store(true);
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wake_.get(), &one, sizeof one);
    if (thread_.joinable()) thread_.join();
}

size_t BroadcastListener::connectionCount() const {
    std::lock_guard lock(mutex_);
    return connections_.size();
}

void BroadcastListener::acknowledge(uint64_t connection, uint32_t value) {
    std::shared_ptr<Connection> c;
    {
        std::lock_guard lock(mutex_);
        for (const auto& k : connections_)
            if (k->id == connection) c = k;
    }
    // Already dropped, or an id this listener never gave. Ids are not used twice, so a late
    // acknowledgement cannot reach a newer connection.
    if (!c) return;
    uint8_t bytes[4];
    wire::putLength(bytes, value);
    std::lock_guard lock(c->writeMutex);
    // Non-blocking: a sender that does not read its acknowledgements loses them, nothing more.
    [[maybe_unused]] const ssize_t n = ::send(c->fd.get(), bytes, sizeof bytes, MSG_NOSIGNAL | MSG_DONTWAIT);
}

void BroadcastListener::run() {
    std::vector<pollfd> fds;
    std::vector<std::shared_ptr<Connection>> served;
    while (!stopping_.load()) {
        {
            std::lock_guard lock(mutex_);
            // A copy, so that poll() and the handler run without mutex_. The indexes match: fds[0]
            // wakes, fds[1] listens and served[i] is fds[i + 2]. A connection accepted in this
            // round is first served in the next.
            served = connections_;
        }
        fds.clear();
        fds.push_back({wake_.get(), POLLIN, 0});
        fds.push_back({listening_.get(), POLLIN, 0});
        // The nearest deadline of an incomplete packet.
        const Duration limit = packetTimeout();
        TimePoint deadline = TimePoint::max();
        for (const auto& c : served) {
            fds.push_back({c->fd.get(), POLLIN, 0});
            // Only an unfinished packet sets a deadline; a connection idle between packets may
            // stay open without limit.
            if (c->assembler.midPacket()) deadline = std::min(deadline, c->lastBytes + limit);
        }
        int wait = -1;
        if (deadline != TimePoint::max()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
            // The cast cuts 4.7 ms to 4, and the added 1 makes it 5, so poll() does not return
            // just short of the deadline and spin. A deadline long past gives 0.
            wait = static_cast<int>(std::max<int64_t>(0, left.count() + 1));
        }
        const int ready = ::poll(fds.data(), fds.size(), wait);
        if (ready < 0 && errno != EINTR) {
            vx::log(std::string("Broadcast: waiting for connections failed: ") + std::strerror(errno));
            return;
        }
        if (stopping_.load()) break;
        if (fds[1].revents & POLLIN) acceptAll();
        const TimePoint now = SteadyClock::now();
        for (size_t i = 0; i < served.size(); ++i) {
            Connection& c = *served[i];
            bool keep = true;
            const char* why = nullptr;
            if (fds[i + 2].revents & (POLLIN | POLLHUP | POLLERR)) keep = serve(c);
            // If serve() has just read bytes, lastBytes is later than now and the difference is
            // negative, so the connection stays.
            if (keep && c.assembler.midPacket() && now - c.lastBytes > limit) {
                keep = false;
                why = "sent part of a packet and then nothing";
            }
            if (!keep) {
                std::lock_guard lock(mutex_);
                // Searched by address, since accepting or dropping others may have shifted the
                // positions since the copy was made.
                for (size_t k = 0; k < connections_.size(); ++k)
                    if (connections_[k].get() == &c) drop(k, why);
            }
        }
    }
    std::lock_guard lock(mutex_);
    connections_.clear();
}

void BroadcastListener::acceptAll() {
    for (;;) {
        sockaddr_in peer{};
        sockets::Descriptor fd = sockets::acceptFrom(listening_.get(), &peer);
        if (!fd) return;
        auto c = std::make_shared<Connection>();
        c->fd = std::move(fd);
        c->peer = sockets::describe(peer);
        c->lastBytes = SteadyClock::now();
        std::lock_guard lock(mutex_);
        c->id = nextId_++;
        // New connections go to the end and erasing keeps the order, so index 0 is the one
        // accepted first, however active it is. With 32 open, one leaves and the new one makes 32
        // again.
        if (connections_.size() >= kMaxConnections) drop(0, "is the oldest of too many connections");
        connections_.push_back(std::move(c));
    }
}

bool BroadcastListener::serve(Connection& c) {
    uint8_t buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::recv(c.fd.get(), buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        if (n <= 0) {
            if (c.assembler.midPacket())
                logf("Broadcast: dropping the connection of %s, closed in the middle of a packet", c.peer.c_str());
            return false;
        }
        c.lastBytes = SteadyClock::now();
        // One read may hold part of a packet or several; the assembler keeps the rest for the next
        // read and calls the handler for each packet completed.
        const auto fault = c.assembler.feed(std::span<const uint8_t>(buffer, size_t(n)),
                                            [&](std::span<const uint8_t> payload, uint32_t length) {
                                                handler_(*this, c.id, payload, length);
                                            });
        if (fault != wire::PacketAssembler::Fault::None) {
            logf("Broadcast: dropping the connection of %s, which announced a packet of %u bytes", c.peer.c_str(),
                 c.assembler.faultyLength());
            return false;
        }
        // A short read means the socket was emptied: 1000 bytes end the loop, a full 65536 go
        // round again. Bytes that come later make poll() report the socket once more.
        if (size_t(n) < sizeof buffer) return true;
    }
}

// Under mutex_.
void BroadcastListener::drop(size_t index, const char* why) {
    // Null means that serve() has logged the reason or that the peer closed between packets, which
    // is normal.
    if (why) logf("Broadcast: dropping the connection of %s, which %s", connections_[index]->peer.c_str(), why);
    connections_.erase(connections_.begin() + static_cast<ptrdiff_t>(index));
}

}  // namespace vx
