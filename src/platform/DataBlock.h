#pragma once
// Blocks of bytes (the platform's data objects). Archived with encodeDataObject: "i" length, then
// the bytes as one "[Nc]" group; the mutable class adds nothing but its name.
//
// A block read by a reader that borrows data objects (TypedUnarchiver::setBorrowsDataObjects)
// points into the archive's bytes instead of holding a copy: the owner of those bytes keeps them
// alive while the block lives (a document file's content, read once while the file is held).
#include <cstddef>
#include <cstdint>
#include <optional>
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

    size_t length() const noexcept { return span().size(); }
    bool empty() const noexcept { return length() == 0; }
    const uint8_t* bytes() const noexcept { return span().data(); }
    // The bytes as a list; a borrowed block has none (its bytes are in span()).
    const std::vector<uint8_t>& vector() const noexcept;
    std::span<const uint8_t> span() const noexcept { return borrowed_ ? *borrowed_ : std::span<const uint8_t>(bytes_); }
    bool isBorrowed() const noexcept { return borrowed_.has_value(); }
    // A borrowed block takes a copy of its bytes, to outlive their owner.
    void ownBytes();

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
    std::optional<std::span<const uint8_t>> borrowed_;
};

class MutableDataBlock : public DataBlock {
    VX_OBJECT(MutableDataBlock)
public:
    MutableDataBlock() = default;
    explicit MutableDataBlock(std::vector<uint8_t> bytes) : DataBlock(std::move(bytes)) {}
    MutableDataBlock(const void* bytes, size_t length) : DataBlock(bytes, length) {}
    // A block that points into `bytes`, which the caller keeps, unchanged, while the block lives.
    static Ref<MutableDataBlock> borrowing(std::span<const uint8_t> bytes) {
        auto block = make<MutableDataBlock>();
        block->borrowed_ = bytes;
        return block;
    }

    // A borrowed block takes a copy of its bytes before it changes them.
    uint8_t* mutableBytes() {
        ownBytes();
        return bytes_.data();
    }
    void appendBytes(const void* bytes, size_t length);
    void appendData(const DataBlock& other) { appendBytes(other.bytes(), other.length()); }
    // Grows with zero bytes or cuts.
    void setLength(size_t length) {
        ownBytes();
        bytes_.resize(length, 0);
    }
    void setData(const DataBlock& other);
};

}  // namespace vx
