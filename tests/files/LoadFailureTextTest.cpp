// What a user reads first when a document does not load: the file layer's own message for a
// missing, an empty and a cut-short file, said in plain words, with that message kept after them.
#include "FormatTestSupport.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "files/DocumentFiles.h"
#include "files/LoadFailureText.h"

using namespace vx;
namespace fs = std::filesystem;

namespace vxtest {
namespace {

class LoadFailureTextTest : public FormatTest {
protected:
    void SetUp() override {
        FormatTest::SetUp();
        folder_ = fs::temp_directory_path() / ("vexilo-load-failure-" + std::to_string(::getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override {
        fs::remove_all(folder_);
        FormatTest::TearDown();
    }
    // The message a load of `path` fails with.
    std::string failureOf(const fs::path& path) {
        VXDocument& doc = newDocument();
        const LoadResult r = DocumentFiles::load(doc, path.string(), DocumentFiles::typeForPath(path.string()));
        EXPECT_FALSE(r.loaded);
        return r.message;
    }
    fs::path folder_;
};

TEST_F(LoadFailureTextTest, MissingEmptyAndCutShortFilesAreSaidInPlainWordsWithTheDetailAfter) {
    VXDocument& doc = newDocument();
    for (int i = 0; i < 20; ++i) addParameter(doc, "P" + std::to_string(i), float(i));
    const fs::path whole = folder_ / "whole.pft";
    ASSERT_TRUE(DocumentFiles::save(doc, whole.string(), DocumentFormats::kPimFormat));
    const size_t size = fs::file_size(whole);
    std::ofstream(folder_ / "empty.pft").flush();
    for (const size_t cut : {size / 2, size - 1, size_t(40)}) {
        fs::copy_file(whole, folder_ / ("cut-" + std::to_string(cut) + ".pft"));
        fs::resize_file(folder_ / ("cut-" + std::to_string(cut) + ".pft"), cut);
    }

    struct Case {
        std::string file;
        std::string summary;
        bool detailKept;
    };
    const std::vector<Case> cases = {
        {"missing.pft", "The file cannot be opened: No such file or directory.", false},
        {"empty.pft", "The file is empty.", true},
        {"cut-" + std::to_string(size / 2) + ".pft", "The file is cut short (it may be incomplete or damaged).", true},
        {"cut-" + std::to_string(size - 1) + ".pft", "The file is cut short (it may be incomplete or damaged).", true},
        {"cut-40.pft", "The file is cut short (it may be incomplete or damaged).", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string message = failureOf(folder_ / c.file);
        const LoadFailureText text = describeLoadFailure(message, (folder_ / c.file).string());
        EXPECT_EQ(text.summary, c.summary) << message;
        if (c.detailKept) {
            EXPECT_EQ(text.detail, message);
            EXPECT_EQ(text.line(), c.summary + " " + message);
        } else {
            EXPECT_EQ(text.detail, "");
        }
    }
    // Nothing plainer to say: the message as it is.
    fs::create_directories(folder_ / "folder.pft");
    const std::string folder = failureOf(folder_ / "folder.pft");
    EXPECT_EQ(describeLoadFailure(folder, (folder_ / "folder.pft").string()).line(), folder);
    // Damage inside a whole file is not called a cut.
    const std::string inside = "The file could not be read: at byte 12: unsupported type code in \"x\"";
    EXPECT_EQ(describeLoadFailure(inside, whole.string()).line(), inside);
}

}  // namespace
}  // namespace vxtest
