// Saves stopped by a signal while they write: the file keeps its former content or has the new
// one whole, and nothing else is left in its folder once the next save has run. The saving
// processes are real ones, killed once they report that a save has begun.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "files/AtomicFile.h"
#include "support/Fixtures.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kBytes = size_t(4) << 20;

std::vector<uint8_t> content(uint8_t fill) { return std::vector<uint8_t>(kBytes, fill); }

// A child that saves again and again, writing one byte to `ready` as each save begins.
pid_t startSaving(const fs::path& file, int ready) {
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    for (uint8_t round = 1;; ++round) {
        const std::vector<uint8_t> bytes = content(round | 1);
        (void)!::write(ready, &round, 1);
        vx::AtomicFile::write(file.string(), bytes);
    }
}

std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    return names;
}

TEST(SaveKilled, AKilledSaveLeavesTheFileWholeAndNothingBeside) {
    const fs::path folder = fs::temp_directory_path() / ("vexilo-killed-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path file = folder / "doc.pft";
    ASSERT_TRUE(vx::AtomicFile::write(file.string(), content(0)));

    struct Trial {
        int signal;
        int count;
    };
    for (const Trial t : {Trial{SIGKILL, 12}, Trial{SIGTERM, 6}, Trial{SIGINT, 6}}) {
        for (int i = 0; i < t.count; ++i) {
            SCOPED_TRACE("signal " + std::to_string(t.signal) + ", trial " + std::to_string(i));
            int pipeEnds[2];
            ASSERT_EQ(::pipe(pipeEnds), 0);
            const pid_t child = startSaving(file, pipeEnds[1]);
            ASSERT_GT(child, 0);
            ::close(pipeEnds[1]);
            // Let a varying number of saves begin, so that the signal comes at varying steps.
            uint8_t round = 0;
            for (int k = 0; k <= i % 3; ++k) ASSERT_EQ(::read(pipeEnds[0], &round, 1), 1);
            ::kill(child, t.signal);
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ::close(pipeEnds[0]);
            EXPECT_TRUE(WIFSIGNALED(status));

            // A kill between naming the whole file and its rename (which no signal mask can hold
            // off for SIGKILL) may leave that file under the killed process's leftover name; nothing
            // else may be there, and the next save removes it.
            const std::string leftover = vx::AtomicFile::leftoverPrefix("doc.pft") + std::to_string(child) + "-";
            for (const std::string& name : namesIn(folder)) {
                if (name != "doc.pft") {
                    EXPECT_EQ(name.rfind(leftover, 0), 0u) << name;
                }
            }
            const std::vector<uint8_t> now = vxtest::readFile(file);
            ASSERT_EQ(now.size(), kBytes);
            EXPECT_EQ(std::count(now.begin(), now.end(), now.front()), static_cast<std::ptrdiff_t>(kBytes));
            ASSERT_TRUE(vx::AtomicFile::write(file.string(), now));
            EXPECT_EQ(namesIn(folder), std::vector<std::string>{"doc.pft"});
        }
    }
    fs::remove_all(folder);
}

TEST(SaveKilled, TheNextSaveRemovesWhatAnEndedProcessLeft) {
    const fs::path folder = fs::temp_directory_path() / ("vexilo-leftover-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path file = folder / "doc.pft";
    // A named temporary file of an ended process (as a file system without unnamed files leaves
    // one), one of this process's own, and another file's.
    const pid_t ended = ::fork();
    if (ended == 0) ::_exit(0);
    ::waitpid(ended, nullptr, 0);
    const std::string prefix = vx::AtomicFile::leftoverPrefix("doc.pft");
    for (const std::string& name : {prefix + std::to_string(ended) + "-a1b2c3", prefix + std::to_string(::getpid()) + "-x",
                                    vx::AtomicFile::leftoverPrefix("other.pft") + std::to_string(ended) + "-q"})
        ASSERT_TRUE(vx::AtomicFile::write((folder / name).string(), content(7)));

    ASSERT_TRUE(vx::AtomicFile::write(file.string(), content(1)));
    std::vector<std::string> names = namesIn(folder);
    std::sort(names.begin(), names.end());
    std::vector<std::string> kept = {prefix + std::to_string(::getpid()) + "-x",
                                     vx::AtomicFile::leftoverPrefix("other.pft") + std::to_string(ended) + "-q", "doc.pft"};
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(names, kept);
    fs::remove_all(folder);
}

}  // namespace
