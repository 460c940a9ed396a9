#include "files/AtomicFile.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <vector>

namespace vx {
namespace {

std::mutex& injectorMutex() {
    static std::mutex m;
    return m;
}

AtomicFile::FaultInjector& injector() {
    static AtomicFile::FaultInjector f;
    return f;
}

bool injected(AtomicFile::Step step) {
    std::lock_guard lock(injectorMutex());
    return injector() && injector()(step);
}

bool fail(std::string* error, const std::string& what, int code) {
    if (error) *error = what + ": " + std::strerror(code);
    return false;
}

// Closes and removes the temporary file unless the write went through.
struct Temporary {
    std::string path;
    int fd = -1;
    bool keep = false;
    ~Temporary() {
        if (fd >= 0) ::close(fd);
        if (!keep && !path.empty()) ::unlink(path.c_str());
    }
};

// The process's file mode mask, read without changing it (umask() would race with other threads).
mode_t currentUmask() {
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        unsigned mask = 022;
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "Umask: %o", &mask) == 1) break;
        std::fclose(f);
        return static_cast<mode_t>(mask);
    }
    return 022;
}

// Blocks SIGINT and SIGTERM on this thread while it lives; one that came meanwhile is handled
// when it ends.
struct HeldSignals {
    sigset_t previous;
    HeldSignals() {
        sigset_t held;
        sigemptyset(&held);
        sigaddset(&held, SIGINT);
        sigaddset(&held, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &held, &previous);
    }
    ~HeldSignals() { pthread_sigmask(SIG_SETMASK, &previous, nullptr); }
};

std::string leftoverStem(const std::filesystem::path& folder, const std::string& fileName) {
    return (folder / AtomicFile::leftoverPrefix(fileName)).string();
}

// Temporary files of earlier saves of this file that were stopped before their rename: their names
// hold the saving process's id, and those of processes that have ended are removed.
void removeLeftovers(const std::filesystem::path& folder, const std::string& fileName) {
    const std::string prefix = AtomicFile::leftoverPrefix(fileName);
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!name.starts_with(prefix)) continue;
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        const long pid = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
        if (pid <= 0 || pid == ::getpid()) continue;  // this process's saves are its own business
        if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) ::unlink(it->path().c_str());
    }
}

mode_t modeFor(const std::filesystem::path& target) {
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 07777;
    return 0666 & ~currentUmask();
}

}  // namespace

AtomicFile::FaultInjector AtomicFile::setFaultInjector(FaultInjector f) {
    std::lock_guard lock(injectorMutex());
    FaultInjector previous = std::move(injector());
    injector() = std::move(f);
    return previous;
}

bool AtomicFile::write(const std::string& path, std::span<const uint8_t> bytes, std::string* error) {
    namespace fs = std::filesystem;
    fs::path target(path);
    // A link is followed: the file it names is replaced, the link stays.
    std::error_code ec;
    if (fs::is_symlink(target, ec)) {
        const fs::path resolved = fs::weakly_canonical(target, ec);
        if (!ec) target = resolved;
    }
    if (target.filename().empty()) return fail(error, path + ": not a file name", EISDIR);
    fs::path folder = target.parent_path();
    if (folder.empty()) folder = ".";
    removeLeftovers(folder, target.filename().string());

    Temporary temp;
    if (injected(Step::Create)) return fail(error, path + ": cannot create a temporary file", EACCES);
    // An unnamed file in the target's folder: a save killed before it is whole leaves nothing.
    // File systems without unnamed files get a named one, which the next save removes if left.
    temp.fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (temp.fd < 0) {
        std::string pattern = leftoverStem(folder, target.filename().string()) + std::to_string(::getpid()) + "-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        temp.fd = ::mkstemp(name.data());
        if (temp.fd < 0) return fail(error, path + ": cannot create a temporary file", errno);
        temp.path = name.data();
    }
    // The file is private: give it the mode of the file it replaces, or of a new file.
    ::fchmod(temp.fd, modeFor(target));

    size_t done = 0;
    while (done < bytes.size()) {
        if (injected(Step::Write)) {
            // An interrupted write: part of the bytes reached the temporary file.
            (void)!::write(temp.fd, bytes.data() + done, (bytes.size() - done) / 2);
            return fail(error, path + ": write failed", EIO);
        }
        const ssize_t n = ::write(temp.fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(error, path + ": write failed", errno);
        }
        done += static_cast<size_t>(n);
    }
    if (injected(Step::Flush)) return fail(error, path + ": flush failed", EIO);
    if (::fsync(temp.fd) != 0) return fail(error, path + ": flush failed", errno);

    if (injected(Step::Rename)) return fail(error, path + ": cannot replace the file", EACCES);
    {
        // The file is whole: it gets a name and replaces the target. SIGINT and SIGTERM sent to
        // this thread wait until both are done (another thread may still take them: the name then
        // left is removed by the next save).
        HeldSignals held;
        if (temp.path.empty()) {
            const std::string named = leftoverStem(folder, target.filename().string()) + std::to_string(::getpid()) +
                                      "-" + std::to_string(reinterpret_cast<uintptr_t>(&temp) & 0xffffff);
            const std::string proc = "/proc/self/fd/" + std::to_string(temp.fd);
            ::unlink(named.c_str());
            if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, named.c_str(), AT_SYMLINK_FOLLOW) != 0)
                return fail(error, path + ": cannot replace the file", errno);
            temp.path = named;
        }
        const int closed = ::close(temp.fd);
        temp.fd = -1;
        if (closed != 0) return fail(error, path + ": flush failed", errno);
        if (::rename(temp.path.c_str(), target.c_str()) != 0) return fail(error, path + ": cannot replace the file", errno);
        temp.keep = true;
    }

    // The rename itself reaches the disk with the folder.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

std::string AtomicFile::leftoverPrefix(const std::string& fileName) { return "." + fileName + ".vxsave-"; }

}  // namespace vx
