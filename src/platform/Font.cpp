#include "platform/Font.h"

#include <charconv>
#include <functional>

#include "platform/Class.h"
#include "platform/String.h"
#include "platform/TypedArchiver.h"
#include "platform/TypedUnarchiver.h"

namespace vx {

// Version 21 is what the fonts of files from the era of this system's documents carry; the layout
// read and written is the same for the later version 30.
VX_DEFINE_CLASS_NAMED(Font, "NSFont", Object, 21)

namespace {

uint32_t readLE32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

void appendLE32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

std::vector<uint8_t> Font::encodeNamePropertyList(const std::string& name) {
    const std::u16string units = utf8ToUtf16(name);
    std::vector<uint8_t> out;
    appendLE32(out, 6);
    // Whether the length counts the byte-order mark is a guess; the reader accepts both.
    appendLE32(out, static_cast<uint32_t>(units.size() + 1));
    out.push_back(0xFF);
    out.push_back(0xFE);
    for (char16_t u : units) {
        out.push_back(static_cast<uint8_t>(u & 0xFF));
        out.push_back(static_cast<uint8_t>(u >> 8));
    }
    while (out.size() % 4) out.push_back(0);
    return out;
}

bool Font::decodeNamePropertyList(const std::vector<uint8_t>& bytes, std::string& name) {
    if (bytes.size() < 8 || readLE32(bytes, 0) != 6) return false;
    const uint64_t len = readLE32(bytes, 4);
    const size_t avail = bytes.size() - 8;
    // The length may count UTF-16 units with or without the byte-order mark; the zero padding
    // after the string tells which.
    for (const uint64_t payload : {2 * len, 2 * (len + 1)}) {
        if (payload > avail || avail - payload >= 4) continue;
        bool zeroPad = true;
        for (size_t i = 8 + payload; i < bytes.size(); ++i) zeroPad = zeroPad && bytes[i] == 0;
        if (!zeroPad) continue;
        size_t p = 8;
        const size_t end = 8 + payload;
        bool little = true;
        if (payload >= 2 && bytes[8] == 0xFF && bytes[9] == 0xFE) p = 10;
        else if (payload >= 2 && bytes[8] == 0xFE && bytes[9] == 0xFF) { p = 10; little = false; }
        std::u16string units;
        for (; p + 1 < end; p += 2)
            units.push_back(static_cast<char16_t>(little ? bytes[p] | bytes[p + 1] << 8 : bytes[p] << 8 | bytes[p + 1]));
        name = utf16ToUtf8(units);
        return true;
    }
    return false;
}

const Class& Font::classForArchiver() const {
    if (archivedVersion_ < 0) return staticClass();
    return Class::placeholder("NSFont", archivedVersion_, &Object::staticClass());
}

void Font::encodeWithCoder(TypedArchiver& coder) const {
    if (nameBytesRead_ && nameOfBytes_ == name_) coder.encodeDataObject(nameBytes_);
    else coder.encodeDataObject(encodeNamePropertyList(name_));
    coder.encodeFloat(size_);
    for (int8_t f : flags_) coder.encodeChar(f);
    for (const auto& [types, values] : extraGroups_) coder.encodeValues(types, values);
}

void Font::initWithCoder(TypedUnarchiver& coder) {
    const int version = coder.versionForClassName("NSFont");
    archivedVersion_ = version == staticClass().version() || version == TypedUnarchiver::kNotFound ? -1 : version;
    nameBytes_ = coder.decodeDataObject();
    // A property list of another form leaves the name empty; its bytes still write back.
    if (!decodeNamePropertyList(nameBytes_, name_)) name_.clear();
    nameOfBytes_ = name_;
    nameBytesRead_ = true;
    size_ = coder.decodeFloat();
    for (int8_t& f : flags_) f = coder.decodeChar();
    extraGroups_.clear();
    while (!coder.atEndOfObject()) {
        std::string types;
        auto values = coder.decodeAnyGroup(&types);
        extraGroups_.emplace_back(std::move(types), std::move(values));
    }
}

bool Font::isEqual(const Object& other) const {
    if (this == &other) return true;
    const auto* f = as<Font>(&other);
    return f && f->name_ == name_ && f->size_ == size_ && f->flags_ == flags_;
}

size_t Font::hash() const noexcept { return std::hash<std::string>()(name_) ^ std::hash<float>()(size_); }

std::string Font::description() const {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, size_);
    return name_ + " " + std::string(buf, r.ptr) + "pt";
}

}  // namespace vx
