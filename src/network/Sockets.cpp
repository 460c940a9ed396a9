/*
 * Opens IPv4 TCP sockets and moves bytes through them, with a Descriptor closing the socket on
 * early returns. Listening and accepted sockets stay non-blocking, while connectTo() turns its
 * socket to blocking with time-outs. sendAll() and readExact() depend on that: a time-out reaches
 * them as an ordinary error and ends their loops.
 */
#include "network/Sockets.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vx::sockets {

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
    // Without this test a self-move would close the descriptor and leave the object empty.
    if (this != &other) {
        reset();
        fd_ = other.release();
    }
    return *this;
}

void Descriptor::reset() noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

namespace {

// Splits the time because tv_usec must stay below one million: 1.5 seconds become 1 and 500000. A
// zero time-out would mean waiting without limit.
void setTimeout(int fd, int option, Duration timeout) {
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(timeout).count();
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(us / 1000000);
    tv.tv_usec = static_cast<suseconds_t>(us % 1000000);
    ::setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv);
}

}  // namespace

Descriptor listenFromPort(uint16_t firstPort, int tries, uint16_t& port) {
    // The sum is an int, so it passes 65535 instead of wrapping to 0. From 65534 with 10 tries,
    // two ports are tried.
    for (int i = 0; i < tries && firstPort + i <= 65535; ++i) {
        Descriptor fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (!fd) return {};
        // A port left in TIME_WAIT by an earlier run is free; one another socket listens on is not.
        const int one = 1;
        ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        address.sin_port = htons(uint16_t(firstPort + i));
        // Leaving the iteration closes this socket, and the next port gets a fresh one.
        if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) continue;
        if (::listen(fd.get(), 1) != 0) continue;
        port = uint16_t(firstPort + i);
        return fd;
    }
    return {};
}

Descriptor acceptFrom(int listening, sockaddr_in* peer) {
    sockaddr_in address{};
    socklen_t size = sizeof address;
    Descriptor fd(::accept4(listening, reinterpret_cast<sockaddr*>(&address), &size, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (fd) {
        setNoDelay(fd.get());
        if (peer) *peer = address;
    }
    return fd;
}

Descriptor connectTo(const sockaddr_in& address, Duration timeout, Duration ioTimeout, std::string* why) {
    Descriptor fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    // Reads errno before fd is destroyed, as closing the socket could change it.
    auto failed = [&](const char* what) {
        if (why) *why = std::string(what) + ": " + std::strerror(errno);
        return Descriptor();
    };
    if (!fd) return failed("socket");
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (errno != EINPROGRESS) return failed("connect");
        // The socket becomes writable when the attempt ends, whether it worked or not, so SO_ERROR
        // has to be asked afterwards.
        pollfd p{fd.get(), POLLOUT, 0};
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(timeout).count();
        const int ready = ::poll(&p, 1, static_cast<int>(ms));
        if (ready <= 0) {
            // poll() does not set errno when time runs out, and the reason would otherwise read as
            // EINPROGRESS.
            errno = ready == 0 ? ETIMEDOUT : errno;
            return failed("connect");
        }
        int error = 0;
        socklen_t size = sizeof error;
        ::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &size);
        if (error != 0) {
            errno = error;
            return failed("connect");
        }
    }
    // Non-blocking mode was needed only to bound the connect. The send and receive time-outs take
    // effect on blocking calls.
    const int flags = ::fcntl(fd.get(), F_GETFL);
    ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
    setNoDelay(fd.get());
    setTimeout(fd.get(), SO_SNDTIMEO, ioTimeout);
    setTimeout(fd.get(), SO_RCVTIMEO, ioTimeout);
    return fd;
}

// After a false result part of the bytes may have gone out, so the stream can end in mid-packet
// and the connection should not be used further.
bool sendAll(int fd, std::span<const uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes = bytes.subspan(size_t(n));
    }
    return true;
}

// The time-out applies to each recv(), not to the whole read, so a peer that sends single bytes
// can stretch it. A result of 0 means the peer has closed its end.
bool readExact(int fd, std::span<uint8_t> out) {
    while (!out.empty()) {
        const ssize_t n = ::recv(fd, out.data(), out.size(), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        out = out.subspan(size_t(n));
    }
    return true;
}

// Small writes then leave at once instead of waiting for earlier data to be acknowledged, which
// matters when each packet is followed by a wait for a reply.
void setNoDelay(int fd) {
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

std::string describe(const sockaddr_in& address) {
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    return std::string(text) + ":" + std::to_string(ntohs(address.sin_port));
}

}  // namespace vx::sockets
