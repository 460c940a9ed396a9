// A file mapped for one read: pages given back, a file cut short or written meanwhile.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/MappedFile.h"

using namespace vx;

namespace {

namespace fs = std::filesystem;

struct TempFile {
    fs::path path;
    explicit TempFile(const std::vector<uint8_t>& bytes) {
        path = fs::temp_directory_path() / ("vexilo-mapped-" + std::to_string(::getpid()) + "-" +
                                            std::to_string(reinterpret_cast<uintptr_t>(this)));
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    ~TempFile() { fs::remove(path); }
};

std::vector<uint8_t> pattern(size_t n) {
    std::vector<uint8_t> b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 7 + i / 4096);
    return b;
}

// The file pages this process has mapped and resident, in kB (a temporary folder in memory counts
// its files as shared memory).
long residentFileKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    long kb = -1;
    while (std::getline(status, line))
        if (line.rfind("RssFile:", 0) == 0 || line.rfind("RssShmem:", 0) == 0) kb = (kb < 0 ? 0 : kb) + std::stol(line.substr(9));
    return kb;
}

TEST(MappedFile, PagesReadAreGivenBackAndReadAgainFromTheFile) {
    const std::vector<uint8_t> bytes = pattern(32 << 20);
    TempFile file(bytes);
    auto mapped = MappedFile::open(file.path.string());
    ASSERT_TRUE(mapped);
    ASSERT_EQ(mapped->bytes().size(), bytes.size());
    const long before = residentFileKb();
    ASSERT_GE(before, 0);
    EXPECT_TRUE(std::equal(mapped->bytes().begin(), mapped->bytes().end(), bytes.begin()));
    const long read = residentFileKb();
    EXPECT_GE(read - before, 30 << 10);  // the whole file came in

    mapped->readUpTo(mapped->bytes().data() + bytes.size());
    EXPECT_LE(residentFileKb() - before, 1 << 10);
    // What was given back is read again, the same.
    EXPECT_TRUE(std::equal(mapped->bytes().begin(), mapped->bytes().end(), bytes.begin()));
    EXPECT_FALSE(mapped->changed());
}

TEST(MappedFile, AFileCutShortReadsAsZerosAndIsToldChanged) {
    const std::vector<uint8_t> bytes = pattern(256 << 10);
    TempFile file(bytes);
    auto mapped = MappedFile::open(file.path.string());
    ASSERT_TRUE(mapped);
    EXPECT_EQ(mapped->bytes()[1000], bytes[1000]);
    ASSERT_EQ(::truncate(file.path.c_str(), 4096), 0);
    // Past the new end: no fault, zeros; before it, the bytes as they were.
    const uint8_t* data = mapped->bytes().data();
    uint64_t sum = 0;
    for (size_t i = 8192; i < bytes.size(); ++i) sum += data[i];
    EXPECT_EQ(sum, 0u);
    EXPECT_EQ(data[100], bytes[100]);
    EXPECT_TRUE(mapped->changed());
}

TEST(MappedFile, AFileWrittenMeanwhileIsToldChanged) {
    const std::vector<uint8_t> bytes = pattern(64 << 10);
    TempFile file(bytes);
    // An old time, so that the write below gives another whatever the clock's grain.
    const struct timespec old[2] = {{1000, 0}, {1000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.path.c_str(), old, 0), 0);
    auto mapped = MappedFile::open(file.path.string());
    ASSERT_TRUE(mapped);
    EXPECT_FALSE(mapped->changed());
    const int fd = ::open(file.path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    const uint8_t other = static_cast<uint8_t>(bytes[10] + 1);
    ASSERT_EQ(::pwrite(fd, &other, 1, 10), 1);
    ::close(fd);
    EXPECT_TRUE(mapped->changed());
}

TEST(MappedFile, OnlyANonEmptyRegularFileIsMapped) {
    TempFile empty(std::vector<uint8_t>{});
    EXPECT_FALSE(MappedFile::open(empty.path.string()));
    EXPECT_FALSE(MappedFile::open(fs::temp_directory_path().string()));
    EXPECT_FALSE(MappedFile::open("/nonexistent/vexilo/file.pft"));
    EXPECT_FALSE(MappedFile::open("/dev/zero"));
}

}  // namespace
