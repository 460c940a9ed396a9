#pragma once
// Fonts as far as an archive carries them: the name (written as an old-style binary property
// list holding one UTF-16 string), the size, and four flag bytes of unknown meaning. What was read
// and not understood (the name's exact bytes, further groups) is kept so that a font read from an
// archive writes back the same.
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/Object.h"
#include "platform/TypedValue.h"

namespace vx {

class Font : public Object {
    VX_OBJECT(Font)
public:
    Font() = default;
    Font(std::string name, float size) : name_(std::move(name)), size_(size) {}

    const std::string& fontName() const noexcept { return name_; }
    float pointSize() const noexcept { return size_; }
    const std::array<int8_t, 4>& flags() const noexcept { return flags_; }

    // A font read from an archive of another class version writes that version back.
    const Class& classForArchiver() const override;
    void encodeWithCoder(TypedArchiver& coder) const override;
    void initWithCoder(TypedUnarchiver& coder) override;

    bool isEqual(const Object& other) const override;
    size_t hash() const noexcept override;
    std::string description() const override;  // "Helvetica 12pt"

    // The name's property-list form: 06 00 00 00, the length, a byte-order mark and UTF-16LE, then
    // zero bytes to a multiple of four. Both 32-bit fields are little-endian in every stream.
    static std::vector<uint8_t> encodeNamePropertyList(const std::string& name);
    // The string of such a property list; false when the bytes hold something else.
    static bool decodeNamePropertyList(const std::vector<uint8_t>& bytes, std::string& name);

private:
    std::string name_;
    float size_ = 12;
    std::array<int8_t, 4> flags_{0, 1, 0, 0};
    std::vector<uint8_t> nameBytes_;  // as read; written again while the name is the one they hold
    std::string nameOfBytes_;
    bool nameBytesRead_ = false;
    std::vector<std::pair<std::string, std::vector<TypedValue>>> extraGroups_;
    int archivedVersion_ = -1;  // the version of the archive read from, when not ours
};

}  // namespace vx
