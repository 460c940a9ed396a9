/*
 * Holds a run of bytes either in its own vector or as a view into memory kept by someone else.
 * Reads go through span(), which picks the view while one is set, so comparing, hashing, printing,
 * archiving and copying work alike in both states. Changing a block first brings its bytes into
 * the vector and drops the view.
 */
#include "platform/DataBlock.h"

#include <algorithm>
#include <functional>
#include <string_view>

#include "platform/Class.h"
#include "platform/Log.h"
#include "platform/TypedArchiver.h"
#include "platform/TypedUnarchiver.h"

namespace vx {

VX_DEFINE_CLASS_NAMED(DataBlock, "NSData", Object, 0)
VX_DEFINE_CLASS_NAMED(MutableDataBlock, "NSMutableData", DataBlock, 0)

const std::vector<uint8_t>& DataBlock::vector() const noexcept {
    VX_ASSERT(!borrowed_, "A borrowed data block has no list of its own: read its span");
    return bytes_;
}

void DataBlock::encodeWithCoder(TypedArchiver& coder) const { coder.encodeDataObject(span()); }

void DataBlock::initWithCoder(TypedUnarchiver& coder) {
    if (coder.borrowsDataObjects()) {
        borrowed_ = coder.decodeDataObjectView();
        coder.noteBorrowed(this);
    } else {
        bytes_ = coder.decodeDataObject();
    }
}

void DataBlock::ownBytes() {
    if (!borrowed_) return;
    // The view goes only after its bytes are copied: from then on span() answers from bytes_. A
    // second call finds no view and does nothing.
    bytes_.assign(borrowed_->begin(), borrowed_->end());
    borrowed_.reset();
}

bool DataBlock::isEqual(const Object& other) const {
    if (this == &other) return true;
    const auto* d = as<DataBlock>(&other);
    if (!d) return false;
    const std::span<const uint8_t> a = span(), b = d->span();
    // The four-iterator form also compares lengths, so a block that is a prefix of the other is
    // unequal.
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

size_t DataBlock::hash() const noexcept {
    // The first bytes and the length are enough to spread keys; long blocks stay cheap to hash.
    const std::span<const uint8_t> b = span();
    // A 200-byte block hashes its first 80 bytes, then mixes in 200. Blocks with equal bytes hash
    // alike, borrowed or not, as isEqual needs.
    const size_t n = b.size() < 80 ? b.size() : 80;
    return std::hash<std::string_view>()(std::string_view(reinterpret_cast<const char*>(b.data()), n)) ^ b.size();
}

std::string DataBlock::description() const {
    static const char hex[] = "0123456789abcdef";
    const std::span<const uint8_t> b = span();
    std::string out = "<";
    for (size_t i = 0; i < b.size(); ++i) {
        if (i && i % 4 == 0) out += ' ';
        out += hex[b[i] >> 4];
        out += hex[b[i] & 15];
    }
    out += '>';
    return out;
}

Ref<Object> DataBlock::copy() const {
    // A borrowed block's copy holds its bytes: it may outlive their owner.
    if (isMemberOf(DataBlock::staticClass()) && !borrowed_) return Ref<Object>(const_cast<DataBlock*>(this));
    const std::span<const uint8_t> b = span();
    return make<DataBlock>(b.data(), b.size());
}

Ref<MutableDataBlock> DataBlock::mutableCopy() const {
    const std::span<const uint8_t> b = span();
    return make<MutableDataBlock>(b.data(), b.size());
}


void MutableDataBlock::setData(const DataBlock& other) {
    if (&other == this) return;
    const std::span<const uint8_t> b = other.span();
    bytes_.assign(b.begin(), b.end());
    // Without this, span() would go on answering the old view instead of the bytes just assigned.
    borrowed_.reset();
}

void MutableDataBlock::appendBytes(const void* bytes, size_t length) {
    ownBytes();
    if (length == 0) return;
    const auto* p = static_cast<const uint8_t*>(bytes);
    // Copy first: `bytes` may point into this block, which insert could move.
    std::vector<uint8_t> add(p, p + length);
    bytes_.insert(bytes_.end(), add.begin(), add.end());
}

}  // namespace vx
