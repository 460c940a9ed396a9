#pragma once
// The few socket operations broadcasts use, on IPv4 TCP. Every socket is close-on-exec (a shell
// started by a document must not keep a port open) and writes never raise SIGPIPE.
#include <netinet/in.h>

#include <cstdint>
#include <span>
#include <string>

#include "platform/Clock.h"

namespace vx::sockets {

// Owns a descriptor; closes it when destroyed.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) noexcept : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
    Descriptor& operator=(Descriptor&& other) noexcept;
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { reset(); }
    int get() const noexcept { return fd_; }
    explicit operator bool() const noexcept { return fd_ >= 0; }
    int release() noexcept {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset() noexcept;

private:
    int fd_ = -1;
};

// A listening socket on any local address, bound to the first free port from `firstPort` up
// (at most `tries` ports), backlog 1; `port` tells which. None when no port was free.
Descriptor listenFromPort(uint16_t firstPort, int tries, uint16_t& port);
// Accepts one connection (non-blocking, no delay); none when none is waiting.
Descriptor acceptFrom(int listening, sockaddr_in* peer = nullptr);
// Connects within `timeout`; the socket then blocks, with send and receive time-outs of
// `ioTimeout` and no delay. None on failure, with the reason in `why`.
Descriptor connectTo(const sockaddr_in& address, Duration timeout, Duration ioTimeout, std::string* why = nullptr);

// Writes everything (a blocking socket with a send time-out); false on error or time-out.
bool sendAll(int fd, std::span<const uint8_t> bytes);
// Reads exactly `out.size()` bytes; false on error, time-out or end of stream.
bool readExact(int fd, std::span<uint8_t> out);

void setNoDelay(int fd);
std::string describe(const sockaddr_in& address);

}  // namespace vx::sockets
