/*
 * Keeps a run of bytes in one vector and archives, compares, hashes, prints and copies it. The
 * mutable class works on the same inherited vector and adds ways to change it.
 */
#include "platform/DataBlock.h"

#include <functional>
#include <string_view>

#include "platform/Class.h"
#include "platform/TypedArchiver.h"
#include "platform/TypedUnarchiver.h"

namespace vx {

VX_DEFINE_CLASS_NAMED(DataBlock, "NSData", Object, 0)
VX_DEFINE_CLASS_NAMED(MutableDataBlock, "NSMutableData", DataBlock, 0)

void DataBlock::encodeWithCoder(TypedArchiver& coder) const { coder.encodeDataObject(bytes_); }

void DataBlock::initWithCoder(TypedUnarchiver& coder) { bytes_ = coder.decodeDataObject(); }

bool DataBlock::isEqual(const Object& other) const {
    if (this == &other) return true;
    const auto* d = as<DataBlock>(&other);
    return d && d->bytes_ == bytes_;
}

// Two 200-byte blocks that differ only at byte 100 get the same hash, so a match must still be
// confirmed with isEqual.
size_t DataBlock::hash() const noexcept {
    // The first bytes and the length are enough to spread keys; long blocks stay cheap to hash.
    const size_t n = bytes_.size() < 80 ? bytes_.size() : 80;
    return std::hash<std::string_view>()(std::string_view(reinterpret_cast<const char*>(bytes_.data()), n)) ^
           bytes_.size();
}

std::string DataBlock::description() const {
    static const char hex[] = "0123456789abcdef";
    std::string out = "<";
    for (size_t i = 0; i < bytes_.size(); ++i) {
        // The test on i keeps a space from following the opening bracket.
        if (i && i % 4 == 0) out += ' ';
        out += hex[bytes_[i] >> 4];
        out += hex[bytes_[i] & 15];
    }
    out += '>';
    return out;
}

Ref<Object> DataBlock::copy() const {
    // Only an instance of exactly this class is shared. A mutable block could change later, so it
    // gets a new block with its own bytes.
    if (isMemberOf(DataBlock::staticClass())) return Ref<Object>(const_cast<DataBlock*>(this));
    return make<DataBlock>(bytes_);
}

Ref<MutableDataBlock> DataBlock::mutableCopy() const { return make<MutableDataBlock>(bytes_); }

void MutableDataBlock::appendBytes(const void* bytes, size_t length) {
    // Returning here means the pointer is not touched for a zero length, so an empty block, whose
    // bytes() may be null, can be appended.
    if (length == 0) return;
    const auto* p = static_cast<const uint8_t*>(bytes);
    // Copy first: `bytes` may point into this block, which insert could move.
    std::vector<uint8_t> add(p, p + length);
    bytes_.insert(bytes_.end(), add.begin(), add.end());
}

}  // namespace vx
