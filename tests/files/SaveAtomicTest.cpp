// Saving to files: atomic replacement (a failed or interrupted save leaves the former file whole),
// saving while a pass holds the document's updateLock, the emergency save, and each document's
// base folder for its relative paths.
#include "FormatTestSupport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "files/AtomicFile.h"
#include "files/DocumentFiles.h"
#include "platform/BinarySemaphore.h"
#include "platform/MainThread.h"
#include "support/Fixtures.h"

using namespace vx;
namespace fs = std::filesystem;

namespace vxtest {
namespace {

std::vector<uint8_t> bytesOf(const fs::path& p) { return readFile(p); }

// Gives each test an empty folder of its own, so that counting its entries shows whether a save
// left something behind.
class SaveTest : public FormatTest {
protected:
    void SetUp() override {
        FormatTest::SetUp();
        // Process id and test name together keep test processes that run side by side out of each
        // other's folders.
        folder_ = fs::temp_directory_path() / ("vexilo-save-" + std::to_string(::getpid()) + "-" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that was cut short may have left a folder of the same name.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override {
        // The injector is static and would outlive the test. A failed ASSERT can skip the reset in
        // the test body, and the lambda refers to local variables that are gone by then.
        AtomicFile::setFaultInjector(nullptr);
        fs::remove_all(folder_);
        FormatTest::TearDown();
    }
    // Counts direct entries and does not descend, so a folder with content counts as one.
    size_t entriesInFolder() const {
        return static_cast<size_t>(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()));
    }
    fs::path folder_;
};

TEST_F(SaveTest, AFailedSaveLeavesTheFormerFileWhole) {
    VXDocument& doc = newDocument();
    addParameter(doc, "P", 1.0f);
    const std::string path = (folder_ / "doc.pft").string();
    ASSERT_TRUE(DocumentFiles::save(doc, path, DocumentFormats::kPimFormat));
    ::chmod(path.c_str(), 0640);
    const std::vector<uint8_t> before = bytesOf(path);
    // Changes the document, so that a file replaced by mistake would differ from the bytes kept
    // above.
    addParameter(doc, "Q", 2.0f);

    for (AtomicFile::Step failing : {AtomicFile::Step::Create, AtomicFile::Step::Write, AtomicFile::Step::Flush,
                                     AtomicFile::Step::Rename}) {
        SCOPED_TRACE(static_cast<int>(failing));
        // Returning true makes that step fail. The four rounds stop the save at creating, writing,
        // flushing and renaming in turn.
        AtomicFile::setFaultInjector([&](AtomicFile::Step s) { return s == failing; });
        std::string error;
        EXPECT_FALSE(DocumentFiles::save(doc, path, DocumentFormats::kPimFormat, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(bytesOf(path), before);
        EXPECT_EQ(entriesInFolder(), 1u);  // no temporary file is left behind
    }
    AtomicFile::setFaultInjector(nullptr);
    ASSERT_TRUE(DocumentFiles::save(doc, path, DocumentFormats::kPimFormat));
    EXPECT_NE(bytesOf(path), before);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask removes the file type bits and leaves the permissions, set to 0640 before the
    // saves.
    EXPECT_EQ(st.st_mode & 0777, 0640u);  // the replaced file's mode is kept
    EXPECT_EQ(entriesInFolder(), 1u);
    VXDocument& back = loaded(bytesOf(path));
    EXPECT_EQ(valueOf(back, "Q"), 2.0f);

    // Saving through a link replaces the file it names and keeps the link.
    const fs::path link = folder_ / "link.pft";
    fs::create_symlink(path, link);
    addParameter(doc, "R", 3.0f);
    ASSERT_TRUE(DocumentFiles::save(doc, link.string(), DocumentFormats::kPimFormat));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(valueOf(loaded(bytesOf(path)), "R"), 3.0f);
    // The document and the link, with no temporary file beside them.
    EXPECT_EQ(entriesInFolder(), 2u);
}

TEST_F(SaveTest, SavesThatTheSystemRefusesFailCleanly) {
    VXDocument& doc = newDocument();
    std::string error;
    // The parent folder does not exist, and the save is expected to fail rather than create it.
    EXPECT_FALSE(DocumentFiles::save(doc, (folder_ / "missing" / "doc.pft").string(), DocumentFormats::kPimFormat, &error));
    EXPECT_FALSE(error.empty());
    // A folder where the file should be stays a folder.
    fs::create_directories(folder_ / "taken.pft" / "inside");
    EXPECT_FALSE(DocumentFiles::save(doc, (folder_ / "taken.pft").string(), DocumentFormats::kPimFormat, &error));
    // Looks at the inner folder, so that emptying the outer one would be noticed too.
    EXPECT_TRUE(fs::is_directory(folder_ / "taken.pft" / "inside"));
    EXPECT_EQ(entriesInFolder(), 1u);
    // A type that is not among the formats has to be refused before a file appears.
    EXPECT_FALSE(DocumentFiles::save(doc, (folder_ / "doc.rtf").string(), "RichText", &error));
    EXPECT_EQ(entriesInFolder(), 1u);
}

TEST_F(SaveTest, ASaveWaitsForTheRunningPass) {
    VXDocument& doc = newDocument();
    addParameter(doc, "P", 1.0f);
    const std::string path = (folder_ / "doc.pft").string();
    // A thread holds updateLock as a pass does; while the save waits, the main thread serves a
    // task that looks whether the save went on, then lets the "pass" end.
    BinarySemaphore held(false);
    std::atomic<bool> saveDone{false};
    // Starts as true, so the test also fails if the posted task is not run at all.
    bool doneWhileHeld = true;
    std::thread pass([&] {
        doc.updateLock().acquire();
        // The task runs on the main thread and releases a lock that the other thread acquired, so
        // updateLock must not be tied to its owner as a std::mutex is.
        MainThread::post([&] {
            doneWhileHeld = saveDone.load() || fs::exists(path);
            doc.updateLock().release();
        });
        // Signalled after the lock is taken and the task is posted; otherwise the save could start
        // first and find the lock free.
        held.release();
    });
    held.acquire();
    EXPECT_TRUE(DocumentFiles::save(doc, path, DocumentFormats::kPimFormat));
    saveDone = true;
    pass.join();
    EXPECT_FALSE(doneWhileHeld);
    EXPECT_TRUE(fs::exists(path));
    // Shows that the save gave the lock back; the release afterwards keeps the calls balanced.
    EXPECT_TRUE(doc.updateLock().tryAcquire());
    doc.updateLock().release();
}

TEST_F(SaveTest, TheEmergencySaveDoesNotWaitForAStuckPass) {
    const char* oldHome = std::getenv("HOME");
    // Copied at once, because the pointer from getenv may no longer be valid after setenv.
    const std::string home = oldHome ? oldHome : "";
    ::setenv("HOME", folder_.c_str(), 1);
    VXDocument& doc = newDocument();
    addParameter(doc, "P", 4.0f);
    ASSERT_TRUE(doc.updateLock().tryAcquire());  // a pass that does not end
    std::string error;
    // The result is kept and asserted later, so that the lock is released and HOME restored even
    // when the save failed.
    const bool saved = DocumentFiles::emergencySave(doc, &error);
    doc.updateLock().release();
    // A variable that was not set is removed again, which is not the same as setting it to an
    // empty text.
    if (oldHome) ::setenv("HOME", home.c_str(), 1); else ::unsetenv("HOME");
    ASSERT_TRUE(saved) << error;
    EXPECT_EQ(DocumentFiles::emergencyPath().empty(), false);
    // HOME pointed to the test folder during the save, so the file is expected there.
    const fs::path file = folder_ / "emergency.pft";
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(valueOf(loaded(bytesOf(file)), "P"), 4.0f);
}

TEST_F(SaveTest, EachDocumentResolvesRelativePathsInItsOwnFolder) {
    VXDocument& doc = newDocument();
    addParameter(doc, "P", 1.0f);
    fs::create_directories(folder_ / "a");
    fs::create_directories(folder_ / "b");
    const std::string first = (folder_ / "a" / "one.pft").string();
    const std::string second = (folder_ / "b" / "two.cft").string();
    ASSERT_TRUE(DocumentFiles::save(doc, first, DocumentFormats::kPimFormat));
    ASSERT_TRUE(DocumentFiles::save(doc, second, DocumentFormats::kCompactFormat));
    // Remembered to show that relative paths are resolved per document and not by changing the
    // working folder.
    const fs::path cwd = fs::current_path();

    DocumentFiles::Opened one = DocumentFiles::open(first);
    DocumentFiles::Opened two = DocumentFiles::open(second);
    ASSERT_TRUE(one.document && two.document) << one.result.message << two.result.message;
    EXPECT_EQ(DocumentFiles::typeForPath(second), DocumentFormats::kCompactFormat);
    EXPECT_EQ(fs::current_path(), cwd);  // opening never changes the process's folder
    EXPECT_EQ(DocumentFiles::resolvePath(*one.document, "images/p.png"), (folder_ / "a" / "images" / "p.png").string());
    // The document lies in b, so "../x.sh" leads to the test folder itself. The file does not
    // exist, so the path is worked out from its text.
    EXPECT_EQ(DocumentFiles::resolvePath(*two.document, "../x.sh"), (folder_ / "x.sh").string());
    EXPECT_EQ(DocumentFiles::resolvePath(*one.document, "/etc/hosts"), "/etc/hosts");
    EXPECT_EQ(valueOf(*two.document, "P"), 1.0f);
    one.document->close();
    two.document->close();

    // A file that is not there gives an empty document and a message.
    DocumentFiles::Opened none = DocumentFiles::open((folder_ / "nothing.pft").string());
    EXPECT_FALSE(none.document);
    EXPECT_FALSE(none.result.message.empty());
}

}  // namespace
}  // namespace vxtest
