#pragma once
// Writing a file so that readers only ever see the old content or the new one: the bytes go to an
// unnamed temporary file in the target's folder (O_TMPFILE), are flushed to the disk, and the file
// is then given a name and renamed over the target. A failure, or a process killed while it
// writes, leaves the target as it was and no other file. The saving thread holds SIGINT and
// SIGTERM for the naming and the rename (a process of one thread then finishes them before it
// stops); a file left by a process stopped between the two, or by a file system without unnamed
// files (a named temporary file is used there), holds the process's id in its name and is removed
// by the next save of the same file once that process has ended.
#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace vx {

class AtomicFile {
public:
    // The steps of a write, for tests that make one of them fail.
    enum class Step { Create, Write, Flush, Rename };
    // Answers true to make the step fail as if the system had refused it. None: no fault.
    using FaultInjector = std::function<bool(Step)>;

    // Answers success; on failure `error` (when given) says which step failed and why.
    static bool write(const std::string& path, std::span<const uint8_t> bytes, std::string* error = nullptr);

    // The name of the temporary files beside `fileName` begin with this (".NAME.vxsave-").
    static std::string leftoverPrefix(const std::string& fileName);

    // Process-wide, for tests only; answers the previous injector.
    static FaultInjector setFaultInjector(FaultInjector injector);
};

}  // namespace vx
