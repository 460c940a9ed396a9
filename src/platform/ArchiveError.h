#pragma once
// The error of a malformed, truncated or mismatched archive: where it happened and what was
// expected there.
#include <cstddef>
#include <stdexcept>
#include <string>

namespace vx {

class ArchiveError : public std::runtime_error {
public:
    ArchiveError(size_t offset, const std::string& what)
        : std::runtime_error("at byte " + std::to_string(offset) + ": " + what), offset_(offset) {}
    size_t offset() const noexcept { return offset_; }

private:
    size_t offset_;
};

// Per-archive state of higher layers (node tables, format flavour) carried by a coder, so that
// two archives read or written at once on different threads never share it.
class CoderContext {
public:
    virtual ~CoderContext() = default;
    // Told now and then how far a reader has come in its data (the position past what it has
    // read): whoever holds bytes that are read once may give their memory back.
    virtual void readUpTo(const unsigned char* position) noexcept { (void)position; }
};

}  // namespace vx
