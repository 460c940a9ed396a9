// Temporary files: name choice, exclusive creation from several threads, a second player's files
// kept at launch, failures of the folder, removal without following links.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>
#include <unistd.h>

#include "AppTestSupport.h"
#include "app/MyAppDelegate.h"
#include "app/TemporaryFiles.h"

namespace apptest {
namespace {

using namespace vx;
namespace fs = std::filesystem;

// Temporary files lie in one folder per player below a common base folder and are named temp0,
// temp1 and so on. newTemporaryFile() only proposes the first free name, while
// newTemporaryFileWithData() creates and fills the file. deleteTemporaryFiles() removes the
// caller's own folder and those of players that are gone, but spares a player still running. Most
// tests use a base inside their own temporary folder. For cases with two processes, SecondPlayer
// starts this same program again in a mode that holds one file.
std::span<const uint8_t> bytesOf(const std::string& s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

// A file that cannot be opened gives an empty string, not a failure, so a missing file shows up as
// wrong content.
std::string contentOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class TemporaryFilesTest : public testing::Test {
protected:
    std::string base() const { return dir.path().toStdString() + "/Vexilo"; }
    QTemporaryDir dir;
};

TEST_F(TemporaryFilesTest, TheCacheFolderComesFromTheEnvironment) {
    // The environment belongs to the whole process and the delegate's test reads the same
    // variable, so the old value is kept to be put back.
    const QByteArray saved = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", dir.path().toLocal8Bit());
    EXPECT_EQ(TemporaryFiles::userCacheFolder(), dir.path().toStdString());
    EXPECT_EQ(TemporaryFiles().baseFolder(), base());
    qunsetenv("XDG_CACHE_HOME");
    EXPECT_EQ(TemporaryFiles::userCacheFolder(), qgetenv("HOME").toStdString() + "/.cache");
    qputenv("XDG_CACHE_HOME", saved);
}

TEST_F(TemporaryFilesTest, ANameIsNotTakenUntilItsFileIsMade) {
    TemporaryFiles files(base());
    const std::string first = files.newTemporaryFile();
    EXPECT_EQ(files.newTemporaryFile(), first);
    EXPECT_EQ(first, files.folder() + "/temp0");
    EXPECT_EQ(fs::path(files.folder()).parent_path(), fs::path(base()));
    EXPECT_FALSE(fs::exists(first));

    // The span only borrows the temporary string, which lives until the end of this statement and
    // so covers the call, but no longer.
    const auto made = files.newTemporaryFileWithData(bytesOf("zero"));
    ASSERT_TRUE(made);
    EXPECT_EQ(*made, first);
    EXPECT_EQ(files.newTemporaryFile(), files.folder() + "/temp1");
}

TEST_F(TemporaryFilesTest, FilesWithDataTakeTheFirstFreeCounter) {
    TemporaryFiles files(base());
    const auto a = files.newTemporaryFileWithData(bytesOf("first"));
    const auto b = files.newTemporaryFileWithData(bytesOf("second"));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(fs::path(*a).filename(), "temp0");
    EXPECT_EQ(fs::path(*b).filename(), "temp1");
    EXPECT_EQ(contentOf(*a), "first");
    EXPECT_EQ(contentOf(*b), "second");
    // Masking with perms::all leaves the nine permission bits: 0600 for the file and 0700 for the
    // folder, so other users have no access.
    EXPECT_EQ(fs::status(*a).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(files.folder()).permissions() & fs::perms::all, fs::perms::owner_all);
    // The counter is not remembered: a name comes back once its file is gone.
    fs::remove(*a);
    const auto c = files.newTemporaryFileWithData(bytesOf("third"));
    ASSERT_TRUE(c);
    EXPECT_EQ(*c, *a);
}

TEST_F(TemporaryFilesTest, ThreadsNeverShareAFile) {
    TemporaryFiles files(base());
    constexpr int kThreads = 8, kEach = 40;
    // The outer vector has its full size before the threads start and each thread appends only to
    // its own entry, so no lock is needed here.
    std::vector<std::vector<std::pair<std::string, std::string>>> made(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                // Each text is unique, such as "3:17", so a file written by two threads would show
                // the wrong content.
                const std::string data = std::to_string(t) + ":" + std::to_string(i);
                if (auto path = files.newTemporaryFileWithData(bytesOf(data))) made[t].emplace_back(*path, data);
            }
        });
    for (auto& th : threads) th.join();
    std::set<std::string> paths;
    for (const auto& list : made) {
        EXPECT_EQ(list.size(), size_t(kEach));
        for (const auto& [path, data] : list) {
            paths.insert(path);
            EXPECT_EQ(contentOf(path), data);
        }
    }
    // The set drops duplicates, so 8 * 40 = 320 entries mean that no path was handed out twice.
    EXPECT_EQ(paths.size(), size_t(kThreads * kEach));
}

// A second player (this program in its holding mode) that keeps one temporary file.
class SecondPlayer {
public:
    // Waits until the child has printed the path of its file. The path stays empty when the child
    // does not start or prints nothing, which tests must check before using it.
    SecondPlayer(const QString& cache, const std::string& content) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CACHE_HOME"), cache);
        env.insert(QStringLiteral("VX_APP_TEST_HOLD_TEMP"), QString::fromStdString(content));
        process.setProcessEnvironment(env);
        process.start(QCoreApplication::applicationFilePath(), {});
        if (!process.waitForStarted(30000)) return;
        // Output may arrive in pieces, so this waits for a whole line; it also ends on a timeout
        // or when the child exits.
        while (!process.canReadLine() && process.waitForReadyRead(30000)) {
        }
        path = QString::fromLocal8Bit(process.readLine()).trimmed().toStdString();
    }
    ~SecondPlayer() { stop(); }
    // Closing the child's input lets it end by itself. A child that has already ended is left
    // alone, so the destructor may follow stop() or kill().
    void stop() {
        if (process.state() == QProcess::NotRunning) return;
        process.closeWriteChannel();
        process.waitForFinished(30000);
    }
    // Ends the child without giving it a chance to clean up, as a crash would.
    void kill() {
        process.kill();
        process.waitForFinished(30000);
    }

    QProcess process;
    std::string path;
};

TEST_F(TemporaryFilesTest, ALaunchKeepsTheFilesOfAPlayerStillRunning) {
    SecondPlayer other(dir.path(), "recording");
    ASSERT_FALSE(other.path.empty());
    ASSERT_EQ(contentOf(other.path), "recording");
    const fs::path otherFolder = fs::path(other.path).parent_path();

    TemporaryFiles mine(base());
    // Making a file first ensures that this player's folder exists, so its absence later is due to
    // the deletion.
    ASSERT_TRUE(mine.newTemporaryFileWithData(bytesOf("mine")));
    const std::string myFolder = mine.folder();
    EXPECT_NE(fs::path(myFolder), otherFolder);

    mine.deleteTemporaryFiles();  // what a launch does
    EXPECT_EQ(contentOf(other.path), "recording");
    EXPECT_FALSE(fs::exists(myFolder));

    // Once the other player is gone its files go at the next launch, also after a crash.
    other.stop();
    // A player that ends leaves its files behind; the next call from another player removes them.
    EXPECT_TRUE(fs::exists(other.path));
    mine.deleteTemporaryFiles();
    EXPECT_FALSE(fs::exists(otherFolder));

    SecondPlayer crashed(dir.path(), "lost");
    ASSERT_FALSE(crashed.path.empty());
    crashed.kill();
    mine.deleteTemporaryFiles();
    EXPECT_FALSE(fs::exists(fs::path(crashed.path).parent_path()));
    // The base folder itself stays; is_empty() would throw if it were missing.
    EXPECT_TRUE(fs::is_empty(base()));
}

TEST_F(TemporaryFilesTest, RemovalDoesNotFollowLinks) {
    const std::string outside = dir.path().toStdString() + "/keep.txt";
    std::ofstream(outside) << "keep";
    fs::create_directories(base() + "/4242");
    fs::create_symlink(outside, base() + "/4242/link");
    // This link leads to the parent of the base folder, so following it would delete keep.txt and
    // the rest of the test's folder.
    fs::create_directory_symlink(dir.path().toStdString(), base() + "/stray-link");
    std::ofstream(base() + "/temp0") << "old";

    TemporaryFiles files(base());
    files.deleteTemporaryFiles();
    EXPECT_EQ(contentOf(outside), "keep");
    EXPECT_FALSE(fs::exists(base() + "/4242"));
    // symlink_status() looks at the link itself, where a plain exists() would look at its target.
    EXPECT_FALSE(fs::exists(fs::symlink_status(base() + "/stray-link")));
    EXPECT_FALSE(fs::exists(base() + "/temp0"));
}

TEST_F(TemporaryFilesTest, FolderFailuresCarryTheirMessages) {
    const std::string file = dir.path().toStdString() + "/plain";
    std::ofstream(file) << "x";
    struct Case {
        std::string base;
        const char* message;
    };
    // A cache folder that cannot exist (inside a file), and a "Vexilo" that is a file.
    for (const Case& c : {Case{file + "/cache/Vexilo", TemporaryFiles::kCannotFindCaches},
                          Case{file, TemporaryFiles::kCannotCreateFolder}}) {
        // Construction succeeds even with an unusable base; the failure comes when a name or a
        // file is first asked for.
        TemporaryFiles files(c.base);
        try {
            files.newTemporaryFile();
            ADD_FAILURE() << "no failure for " << c.base;
        } catch (const TemporaryFolderError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        EXPECT_THROW(files.newTemporaryFileWithData(bytesOf("x")), TemporaryFolderError);
        EXPECT_NO_THROW(files.deleteTemporaryFiles());
    }
    EXPECT_STREQ(TemporaryFiles::kCannotFindCaches, "Cannot find ~/Library/Caches directory. ");
    EXPECT_STREQ(TemporaryFiles::kCannotCreateFolder, "Cannot create directory ~/Library/Caches/Vexilo");
}

TEST_F(TemporaryFilesTest, TheDelegateKeepsItsFilesInTheUsersCache) {
    AppFolder folder(infoList(QStringLiteral("Orbit"), 0), {});
    MyAppDelegate delegate(ApplicationFolder(folder.path()));
    const auto path = delegate.newTemporaryFileWithData(bytesOf("d"));
    ASSERT_TRUE(path);
    // Two steps up from the file lead past the player's own folder to "Vexilo".
    EXPECT_EQ(fs::path(*path).parent_path().parent_path(), fs::path(qgetenv("XDG_CACHE_HOME").toStdString()) / "Vexilo");
    // The launch also clears the delegate's own folder, so a file made before it does not survive.
    delegate.applicationDidFinishLaunching();
    EXPECT_FALSE(fs::exists(*path));
}

}  // namespace
}  // namespace apptest
