#pragma once
// The player's temporary files: "temp%d" in a folder of the user's cache folder plus "Vexilo"
// ($XDG_CACHE_HOME/Vexilo, else ~/.cache/Vexilo).
//
// Several players may run at once, so each keeps its files in a folder of its own,
// Vexilo/<pid> (or <pid>-<n> when that name is taken), made on first use and guarded by the lock
// file Vexilo/<name>.lock that the process holds (flock) for as long as it lives. At launch a
// player removes only the folders whose lock it can take, that is those whose owner is gone.
// Files are made with O_EXCL, mode 0600, in a 0700 folder, under a mutex, so that two threads
// (two documents' update threads) never get the same new file.
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>

namespace vx {

// The failure of the folder: "Cannot find ~/Library/Caches directory. " or
// "Cannot create directory ~/Library/Caches/Vexilo".
class TemporaryFolderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TemporaryFiles {
public:
    static constexpr const char* kCannotFindCaches = "Cannot find ~/Library/Caches directory. ";
    static constexpr const char* kCannotCreateFolder = "Cannot create directory ~/Library/Caches/Vexilo";

    // The user's cache folder ("" when unknown: no $XDG_CACHE_HOME and no home folder).
    static std::string userCacheFolder();

    // base: the shared "Vexilo" folder (by default the user's cache folder + "/Vexilo").
    TemporaryFiles();
    explicit TemporaryFiles(std::string baseFolder);
    ~TemporaryFiles();  // releases the lock; the files stay until a later launch removes them
    TemporaryFiles(const TemporaryFiles&) = delete;
    TemporaryFiles& operator=(const TemporaryFiles&) = delete;

    // newTemporaryFile: the path of the first "temp%d" from 0 that names no file. The file is not
    // made, so two calls give the same name until one is made. Throws TemporaryFolderError.
    std::string newTemporaryFile();
    // newTemporaryFileWithData: makes the first free "temp%d" from 0 holding the bytes; answers
    // its path, or none when it cannot be made. Throws TemporaryFolderError.
    std::optional<std::string> newTemporaryFileWithData(std::span<const uint8_t> bytes);
    // deleteTemporaryFiles: removes this player's folder and every folder whose player is gone,
    // never following links. A missing folder is no error.
    void deleteTemporaryFiles();

    const std::string& baseFolder() const noexcept { return base_; }
    // This player's folder; "" before the first file.
    std::string folder() const;

private:
    // Under mutex_.
    void ensureFolderLocked();
    void releaseLocked();
    void removeStaleLocked();

    mutable std::mutex mutex_;
    std::string base_;
    std::string folder_;  // base_/<name>
    std::string lockPath_;
    int lockFd_ = -1;
};

}  // namespace vx
