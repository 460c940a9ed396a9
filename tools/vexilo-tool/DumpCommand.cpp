// dump [--json] FILE: shows a typed archive whatever classes it names.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "Commands.h"
#include "DumpModel.h"
#include "core/VXDocument.h"
#include "files/DocumentFiles.h"
#include "platform/ArchiveError.h"

namespace vxtool {
namespace {

// "-" reads the standard input to its end (a pipe, most often), up to a bound.
bool readStandardInput(std::vector<uint8_t>& data, std::string& error) {
    // The bound is 2^30 bytes: input of exactly that size still passes, one byte more is refused.
    constexpr size_t kMostBytes = size_t(1) << 30;
    char buf[65536];
    for (ssize_t n; (n = ::read(0, buf, sizeof buf)) != 0;) {
        if (n < 0) {
            // A signal that interrupts the read is no failure: the read is tried again and what
            // was gathered so far stays.
            if (errno == EINTR) continue;
            error = std::string("standard input: read error (") + std::strerror(errno) + ")";
            return false;
        }
        // Tested before the chunk is appended, so the buffer never holds more than the bound.
        if (data.size() + size_t(n) > kMostBytes) {
            error = "standard input: more than 1 GB";
            return false;
        }
        data.insert(data.end(), buf, buf + n);
    }
    return true;
}

}  // namespace

int dumpCommand(const std::vector<std::string>& args) {
    bool json = false;
    std::string path;
    for (const std::string& a : args) {
        if (a == "--json") {
            // The flag may stand before or after the path. A lone "-" counts as a path; other
            // words with a leading dash, and a second path, end in the usage text.
            json = true;
        } else if (path.empty() && (a.empty() || a[0] != '-' || a == "-")) {
            path = a;
        } else {
            std::fputs("usage: vexilo-tool dump [--json] FILE\n", stderr);
            return 2;
        }
    }
    if (path.empty()) {
        std::fputs("usage: vexilo-tool dump [--json] FILE\n", stderr);
        return 2;
    }
    std::vector<uint8_t> data;
    std::string error;
    if (path == "-" ? !readStandardInput(data, error) : !vx::DocumentFiles::readFile(path, data, error)) {
        std::fprintf(stderr, "vexilo-tool: %s\n", error.c_str());
        return 1;
    }
    std::string text;
    // The whole text is built before a byte is printed, so a malformed archive leaves stdout empty
    // and puts only the error on stderr.
    try {
        const DumpArchive archive = readDumpArchive(data);
        text = json ? formatDumpJson(archive) : formatDumpText(archive);
    } catch (const vx::ArchiveError& e) {
        std::fprintf(stderr, "vexilo-tool: %s: %s\n", path.c_str(), e.what());
        return 1;
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    // Output is buffered, so a failed write may show only at the flush; it then becomes exit
    // status 1.
    return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace vxtool
