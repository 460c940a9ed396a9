#pragma once
// Strings: UTF-8 inside, converted to UTF-16 where the platform counts UTF-16 units (attributed
// string runs, lengths shown to users of the platform API). Archived as one "+" group of UTF-8 bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Object.h"

namespace vx {

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool isUtf8(std::string_view s);

// UTF-8 <-> UTF-16. Malformed input never fails: a bad UTF-8 byte or an unpaired surrogate
// becomes U+FFFD, so lengths and conversions always agree.
std::u16string utf8ToUtf16(std::string_view utf8);
std::string utf16ToUtf8(std::u16string_view utf16);
size_t utf16Length(std::string_view utf8);
// The byte offset in `utf8` of the UTF-16 unit index `utf16Index` (clamped to the end). An index
// inside a surrogate pair answers the start of the pair.
size_t utf8OffsetOfUtf16Index(std::string_view utf8, size_t utf16Index);
// Number of code points (what a reader calls characters); a malformed byte counts as one.
size_t codePointCount(std::string_view utf8);

// The leading integer of a text: white space, an optional sign, digits; 0 when there are none,
// saturated at the int64 range. (Reals: floatValue in Numbers.h.)
int64_t parseLeadingInteger(std::string_view text);

class MutableString;

class String : public Object {
    VX_OBJECT(String)
public:
    String() = default;
    explicit String(std::string utf8) : utf8_(std::move(utf8)) {}
    static Ref<String> fromUtf16(std::u16string_view utf16) { return make<String>(utf16ToUtf8(utf16)); }

    const std::string& utf8() const noexcept { return utf8_; }
    std::u16string utf16() const { return utf8ToUtf16(utf8_); }
    // Length in UTF-16 units, the platform's notion of a string's length.
    size_t utf16Length() const { return vx::utf16Length(utf8_); }
    size_t length() const { return utf16Length(); }
    bool empty() const noexcept { return utf8_.empty(); }

    double doubleValue() const;
    float floatValue() const { return static_cast<float>(doubleValue()); }
    int32_t intValue() const;
    int64_t longLongValue() const { return parseLeadingInteger(utf8_); }

    bool isEqualToString(std::string_view utf8) const noexcept { return utf8_ == utf8; }

    void encodeWithCoder(TypedArchiver& coder) const override;
    void initWithCoder(TypedUnarchiver& coder) override;

    bool isEqual(const Object& other) const override;
    size_t hash() const noexcept override;
    // The text itself, as the platform's strings describe themselves.
    std::string description() const override { return utf8_; }
    // An immutable string (the receiver itself when it is one).
    Ref<Object> copy() const override;
    Ref<MutableString> mutableCopy() const;

    // The hash a string of these bytes has (dictionary lookups by text use it).
    static size_t hashOf(std::string_view utf8) noexcept;

protected:
    std::string utf8_;
};

class MutableString : public String {
    VX_OBJECT(MutableString)
public:
    MutableString() = default;
    explicit MutableString(std::string utf8) : String(std::move(utf8)) {}

    void setString(std::string utf8) { utf8_ = std::move(utf8); }
    void append(std::string_view utf8) { utf8_.append(utf8); }
    void appendString(const String& s) { utf8_.append(s.utf8()); }
    void clear() noexcept { utf8_.clear(); }
};

// Convenience for the many places that need a fresh immutable string.
inline Ref<String> str(std::string utf8) { return make<String>(std::move(utf8)); }

}  // namespace vx
