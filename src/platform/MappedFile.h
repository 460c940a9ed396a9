#pragma once
// A regular file mapped read-only for one read from start to end, so that the pages already read
// can be given back as the reader goes: a large document is never resident whole. A page given
// back and read again comes from the file, so views into it stay valid. A file cut short by
// someone else meanwhile reads as zeros past its new end instead of faulting, and any change to
// the file while it is mapped is told by changed(): what was read from it is then not to be used.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace vx {

class MappedFile {
public:
    // None when the path is not a non-empty regular file that can be mapped (read it another way:
    // that gives the reason).
    static std::unique_ptr<MappedFile> open(const std::string& path);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    std::span<const uint8_t> bytes() const noexcept { return {data_, size_}; }
    // Gives back the whole pages between the previous position told and `position` (a pointer
    // into bytes()); a position before the previous one starts again from there.
    void readUpTo(const uint8_t* position) noexcept;
    // Whether the file was cut short or written since it was mapped, or a page of it could not be
    // read.
    bool changed() const noexcept;

private:
    MappedFile() = default;
    int fd_ = -1;
    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
    size_t mapped_ = 0;  // whole pages
    int slot_ = -1;      // in the guard against faults past the end
    const uint8_t* told_ = nullptr;
    int64_t mtimeNs_ = 0, ctimeNs_ = 0;
    uint64_t inode_ = 0;
};

}  // namespace vx
