#include "platform/FileInput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vx {
namespace {

const char* kindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "is a folder, not a file";
    if (S_ISFIFO(mode)) return "is a pipe (FIFO), not a regular file";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "is a device, not a regular file";
    if (S_ISSOCK(mode)) return "is a socket, not a regular file";
    return "is not a regular file";
}

bool failed(std::string& error, const std::string& path, const std::string& why) {
    error = path + ": " + why;
    return false;
}

}  // namespace

bool readRegularFile(const std::string& path, std::vector<uint8_t>& out, std::string& error) {
    out.clear();
    // O_NONBLOCK: opening a FIFO with no writer would otherwise wait for one. It has no effect on
    // reading a regular file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return failed(error, path, std::string("cannot be opened (") + std::strerror(errno) + ")");
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) return failed(error, path, std::string("cannot be read (") + std::strerror(errno) + ")");
    if (!S_ISREG(st.st_mode)) return failed(error, path, kindOf(st.st_mode));

    // The size read now bounds the read: a file that grows meanwhile is read as it was.
    const auto size = static_cast<size_t>(st.st_size);
    try {
        out.resize(size);
    } catch (const std::bad_alloc&) {
        return failed(error, path, "is too large to read (" + std::to_string(size) + " bytes)");
    }
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, out.data() + done, size - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return failed(error, path, std::string("read error (") + std::strerror(errno) + ")");
        }
        if (n == 0) break;  // shrank meanwhile
        done += static_cast<size_t>(n);
    }
    out.resize(done);
    return true;
}

}  // namespace vx
