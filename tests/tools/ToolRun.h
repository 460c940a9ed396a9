#pragma once
// Running vexilo-tool from the tests: its exit status, its standard output and its standard error.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace vxtest {

struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

// A path as one shell word.
inline std::string shellWord(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

// Runs the tool with `arguments` (shell words); standard error goes through a temporary file of
// its own, read back and removed.
inline ToolRun runTool(const std::string& arguments) {
    static int runs = 0;
    const std::filesystem::path err = std::filesystem::temp_directory_path() /
        ("vexilo-tool-stderr-" + std::to_string(::getpid()) + "-" + std::to_string(runs++));
    ToolRun r;
    std::string command = VX_TOOL_PATH;  // appended to, not concatenated: g++ 12 warns wrongly on the latter
    command.append(" ").append(arguments).append(" 2>").append(shellWord(err));
    FILE* p = popen(command.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) r.out.append(buf, n);
    const int s = pclose(p);
    r.status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
    std::ifstream in(err, std::ios::binary);
    r.err.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    std::error_code ec;
    std::filesystem::remove(err, ec);
    return r;
}

}  // namespace vxtest
