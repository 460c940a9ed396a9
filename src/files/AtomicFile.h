#pragma once
// Writing a file so that readers only ever see the old content or the new one: the bytes go to a
// temporary file in the target's folder, are flushed to the disk, and the temporary file is then
// renamed over the target. A failure at any step removes the temporary file and leaves the target
// as it was.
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

    // Process-wide, for tests only; answers the previous injector.
    static FaultInjector setFaultInjector(FaultInjector injector);
};

}  // namespace vx
