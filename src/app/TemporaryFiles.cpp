/*
 * Hands out numbered files in a folder that belongs to this process alone, guarded by a flock on a
 * lock file beside it. The folder and lock are made by ensureFolderLocked on first use and given
 * up by deleteTemporaryFiles, which then sweeps folders whose locks are free. The methods ending
 * in Locked expect the caller to hold mutex_, which covers folder_, lockPath_ and lockFd_
 * together. The rule throughout is that a folder is touched only while its lock is held.
 */
#include "app/TemporaryFiles.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/Log.h"

namespace vx {
namespace fs = std::filesystem;
namespace {

constexpr int kMaxCounter = 1 << 24;
constexpr int kMaxNames = 1000;
constexpr std::string_view kLockSuffix = ".lock";

std::string tempName(const std::string& folder, int counter) {
    char name[32];
    std::snprintf(name, sizeof name, "temp%d", counter);
    return folder + "/" + name;
}

bool endsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// Uses lstat, so a link counts as existing even when its target is gone.
bool exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// Opens and takes the lock file at path without waiting; -1 when another process holds it.
// The lock counts only while the path still names the locked file (a remover may have unlinked it).
int takeLock(const std::string& path) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        // Makes the lock file when it is missing. O_NOFOLLOW refuses a link at the path, and
        // O_CLOEXEC keeps programs the player starts from inheriting the descriptor and with it
        // the lock.
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) return -1;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            return -1;
        }
        struct stat held, named;
        // Between open and flock the previous holder may unlink the file. This lock would then sit
        // on a nameless file while another process makes and locks a new one at the same path, and
        // both would think they own the folder. Comparing device and inode finds that case, and
        // the loop tries again.
        if (::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino)
            return fd;
        ::close(fd);
    }
    return -1;
}

void removeTree(const fs::path& p) {
    std::error_code ec;
    fs::remove_all(p, ec);  // removes links, never what they point at
    if (ec) vx::log("Could not remove temporary files " + p.string() + ": " + ec.message());
}

}  // namespace

std::string TemporaryFiles::userCacheFolder() {
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    // Only an absolute path counts; a relative XDG_CACHE_HOME is passed over and HOME is tried.
    if (xdg && xdg[0] == '/') return xdg;
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.cache";
    return {};
}

TemporaryFiles::TemporaryFiles() {
    const std::string cache = userCacheFolder();
    // With no cache folder base_ stays empty, and the error comes only when a file is first
    // wanted.
    if (!cache.empty()) base_ = cache + "/Vexilo";
}

TemporaryFiles::TemporaryFiles(std::string baseFolder) : base_(std::move(baseFolder)) {}

TemporaryFiles::~TemporaryFiles() {
    std::lock_guard lock(mutex_);
    // Closing the descriptor drops the flock, which lets a later player take the folder for stale.
    if (lockFd_ >= 0) ::close(lockFd_);
}

std::string TemporaryFiles::folder() const {
    std::lock_guard lock(mutex_);
    return folder_;
}

void TemporaryFiles::ensureFolderLocked() {
    // A folder deleted from outside fails this test while the lock is still held; the naming below
    // is then skipped and the same folder is made again.
    if (!folder_.empty() && exists(folder_)) return;
    if (base_.empty()) throw TemporaryFolderError(kCannotFindCaches);
    std::error_code ec;
    const fs::path cache = fs::path(base_).parent_path();
    fs::create_directories(cache, ec);
    if (ec || !fs::is_directory(cache)) throw TemporaryFolderError(kCannotFindCaches);
    if (::mkdir(base_.c_str(), 0700) != 0 && errno != EEXIST) throw TemporaryFolderError(kCannotCreateFolder);
    if (!fs::is_directory(base_, ec)) throw TemporaryFolderError(kCannotCreateFolder);

    if (lockFd_ < 0) {
        const std::string pid = std::to_string(::getpid());
        for (int n = 0; n < kMaxNames && lockFd_ < 0; ++n) {
            // For process 4711 the names tried are 4711, 4711-1, 4711-2 and so on. A second
            // TemporaryFiles in the same process also moves on, since flock conflicts between
            // separate opens of one file.
            const std::string name = n == 0 ? pid : pid + "-" + std::to_string(n);
            const std::string lockPath = base_ + "/" + name + std::string(kLockSuffix);
            const int fd = takeLock(lockPath);
            if (fd < 0) continue;
            lockFd_ = fd;
            lockPath_ = lockPath;
            folder_ = base_ + "/" + name;
        }
        if (lockFd_ < 0) throw TemporaryFolderError(kCannotCreateFolder);
        // A folder of that name belongs to a player that is gone.
        if (exists(folder_)) removeTree(folder_);
    }
    if (::mkdir(folder_.c_str(), 0700) != 0 && errno != EEXIST) throw TemporaryFolderError(kCannotCreateFolder);
    struct stat st;
    // mkdir accepts an existing name, so this makes sure it is a real directory and not a link or
    // a file.
    if (::lstat(folder_.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) throw TemporaryFolderError(kCannotCreateFolder);
}

std::string TemporaryFiles::newTemporaryFile() {
    std::lock_guard lock(mutex_);
    ensureFolderLocked();
    // Counts from 0 on each call, so gaps are filled: with temp0 and temp2 present the answer is
    // temp1.
    for (int counter = 0; counter < kMaxCounter; ++counter) {
        std::string path = tempName(folder_, counter);
        if (!exists(path)) return path;
    }
    throw TemporaryFolderError(kCannotCreateFolder);
}

std::optional<std::string> TemporaryFiles::newTemporaryFileWithData(std::span<const uint8_t> bytes) {
    std::lock_guard lock(mutex_);
    ensureFolderLocked();
    for (int counter = 0; counter < kMaxCounter; ++counter) {
        std::string path = tempName(folder_, counter);
        // O_EXCL makes the test and the creation one step. A taken name moves on to the next
        // number; any other error ends the search.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return std::nullopt;
        }
        size_t done = 0;
        bool ok = true;
        // write may take only part: if 4096 of 10000 bytes go out, the next round starts at byte
        // 4096. Empty input skips the loop and leaves an empty file.
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                ok = false;
                break;
            }
            done += static_cast<size_t>(n);
        }
        // Some file systems report a failed write only at close, so that counts as failure too,
        // and the incomplete file is removed.
        if (::close(fd) != 0) ok = false;
        if (!ok) {
            ::unlink(path.c_str());
            return std::nullopt;
        }
        return path;
    }
    return std::nullopt;
}

void TemporaryFiles::releaseLocked() {
    // The folder goes while the lock is still held, so no other player can take the name halfway
    // through. The cleared fields make the next ensureFolderLocked choose a name afresh.
    if (!folder_.empty()) removeTree(folder_);
    if (lockFd_ >= 0) {
        ::unlink(lockPath_.c_str());
        ::close(lockFd_);
    }
    lockFd_ = -1;
    folder_.clear();
    lockPath_.clear();
}

void TemporaryFiles::removeStaleLocked() {
    std::error_code ec;
    if (base_.empty() || !fs::is_directory(fs::symlink_status(base_, ec))) return;
    std::vector<fs::path> entries;
    // Names are collected first because the loop below deletes entries from the directory being
    // listed.
    for (fs::directory_iterator it(base_, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(it->path());
    for (const fs::path& entry : entries) {
        const std::string name = entry.filename().string();
        const fs::file_status st = fs::symlink_status(entry, ec);
        if (endsWith(name, kLockSuffix)) {
            // A lock without its folder: dropped once its owner is gone.
            const fs::path folder = entry.parent_path() / name.substr(0, name.size() - kLockSuffix.size());
            // A lock whose folder is still there is left to the folder's own entry.
            if (fs::exists(fs::symlink_status(folder, ec)) || entry.string() == lockPath_) continue;
            const int fd = takeLock(entry.string());
            if (fd < 0) continue;
            ::unlink(entry.c_str());
            ::close(fd);
            continue;
        }
        if (fs::is_directory(st)) {
            const std::string lockPath = entry.string() + std::string(kLockSuffix);
            // Getting the lock shows that the owner is gone. It is kept until the tree and then
            // the lock file are removed, so a new player with the same process number cannot move
            // in meanwhile.
            const int fd = takeLock(lockPath);
            if (fd < 0) continue;  // its player is running
            removeTree(entry);
            ::unlink(lockPath.c_str());
            ::close(fd);
            continue;
        }
        // Anything else (an old single file, a link) belongs to no running player.
        removeTree(entry);
    }
}

void TemporaryFiles::deleteTemporaryFiles() {
    std::lock_guard lock(mutex_);
    // Gives up this player's folder first, so paths handed out earlier no longer lead to files;
    // the next request makes a new folder.
    releaseLocked();
    removeStaleLocked();
}

}  // namespace vx
