#pragma once
// Blocks of bytes (the platform's data objects). Archived with encodeDataObject: "i" length, then
// the bytes as one "[Nc]" group; the mutable class adds nothing but its name.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "platform/Object.h"

namespace vx {

class MutableDataBlock;

class DataBlock : public Object {
    VX_OBJECT(DataBlock)
public:
    DataBlock() = default;
    explicit DataBlock(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    DataBlock(const void* bytes, size_t length)
        : bytes_(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + length) {}

    size_t length() const noexcept { return bytes_.size(); }
    bool empty() const noexcept { return bytes_.empty(); }
    const uint8_t* bytes() const noexcept { return bytes_.data(); }
    const std::vector<uint8_t>& vector() const noexcept { return bytes_; }
    std::span<const uint8_t> span() const noexcept { return bytes_; }

    void encodeWithCoder(TypedArchiver& coder) const override;
    void initWithCoder(TypedUnarchiver& coder) override;

    bool isEqual(const Object& other) const override;
    size_t hash() const noexcept override;
    // Hexadecimal bytes in angle brackets, in groups of four: <deadbeef 007f>.
    std::string description() const override;
    Ref<Object> copy() const override;
    Ref<MutableDataBlock> mutableCopy() const;

protected:
    std::vector<uint8_t> bytes_;
};

class MutableDataBlock : public DataBlock {
    VX_OBJECT(MutableDataBlock)
public:
    MutableDataBlock() = default;
    explicit MutableDataBlock(std::vector<uint8_t> bytes) : DataBlock(std::move(bytes)) {}
    MutableDataBlock(const void* bytes, size_t length) : DataBlock(bytes, length) {}

    uint8_t* mutableBytes() noexcept { return bytes_.data(); }
    void appendBytes(const void* bytes, size_t length);
    void appendData(const DataBlock& other) { appendBytes(other.bytes(), other.length()); }
    // Grows with zero bytes or cuts.
    void setLength(size_t length) { bytes_.resize(length, 0); }
    void setData(const DataBlock& other) { bytes_ = other.vector(); }
};

}  // namespace vx
