/*
 * Converts between UTF-8 and UTF-16, measures and parses text, and builds the string classes on
 * top. The UTF-8 readers other than isUtf8 share one decoder, nextCodePoint, so lengths, offsets
 * and converted text agree even on malformed bytes. isUtf8 applies the same rules but refuses
 * where the decoder substitutes. A string object keeps its bytes untouched and compares and hashes
 * them as they are; repair happens in the results of conversions.
 */
#include "platform/String.h"

#include <functional>
#include <limits>

#include "platform/Class.h"
#include "platform/Numbers.h"
#include "platform/TypedArchiver.h"
#include "platform/TypedUnarchiver.h"

namespace vx {

VX_DEFINE_CLASS_NAMED(String, "NSString", Object, 1)
VX_DEFINE_CLASS_NAMED(MutableString, "NSMutableString", String, 1)

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point at `i` and advances `i`; a malformed sequence (bad lead, bad or missing
// continuation, overlong form, surrogate, beyond U+10FFFF) consumes one byte and gives U+FFFD.
char32_t nextCodePoint(std::string_view s, size_t& i) {
    // The caller must ensure that i is below s.size(). For E2 82 AC the lead gives 2, the next
    // byte 0x82 and the last 0x20AC, and i moves by 3.
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) { ++i; return b0; }
    size_t n;
    char32_t cp;
    // The smallest value that needs n bytes; anything lower is an overlong form, such as C0 80 for
    // 0.
    char32_t min;
    if ((b0 & 0xE0) == 0xC0) { n = 2; cp = b0 & 0x1F; min = 0x80; }
    else if ((b0 & 0xF0) == 0xE0) { n = 3; cp = b0 & 0x0F; min = 0x800; }
    else if ((b0 & 0xF8) == 0xF0) { n = 4; cp = b0 & 0x07; min = 0x10000; }
    else { ++i; return kReplacement; }
    // Consumes one byte and not the whole tail, so a text ending in E2 82 gives two replacements:
    // one for the cut lead, one for the stray continuation byte.
    if (i + n > s.size()) { ++i; return kReplacement; }
    for (size_t k = 1; k < n; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) { ++i; return kReplacement; }
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) { ++i; return kReplacement; }
    i += n;
    return cp;
}

// Does not check cp, which must be at most 0x10FFFF and no surrogate; utf16ToUtf8 replaces lone
// surrogates before calling. For 0xE9 the two-byte branch writes C3 A9.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Compares fixed ASCII characters, so the answer does not depend on the locale and bytes of
// multi-byte characters are not taken for space.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

bool isUtf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        // Counts the continuation bytes here, without the lead, unlike n in nextCodePoint.
        size_t n;
        uint32_t cp;
        if ((c & 0xe0) == 0xc0) {
            n = 1, cp = c & 0x1f;
        } else if ((c & 0xf0) == 0xe0) {
            n = 2, cp = c & 0x0f;
        } else if ((c & 0xf8) == 0xf0) {
            n = 3, cp = c & 0x07;
        } else {
            return false;
        }
        // The last byte of the sequence sits at i + n, so that index must lie inside the text.
        if (i + n >= s.size()) return false;
        for (size_t k = 1; k <= n; ++k) {
            const auto d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xc0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3f);
        }
        // Indexed by the number of continuation bytes; n is at least 1 here, so the first entry is
        // just a filler.
        const uint32_t least[] = {0, 0x80, 0x800, 0x10000};
        if (cp < least[n] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return false;
        i += n + 1;
    }
    return true;
}

std::u16string utf8ToUtf16(std::string_view utf8) {
    std::u16string out;
    // Enough for the whole result: a character never takes more UTF-16 units than it had bytes,
    // and a malformed byte gives one unit.
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        const char32_t cp = nextCodePoint(utf8, i);
        if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600 after the subtraction; its upper bits give D83D and its low
            // ten bits DE00.
            out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

std::string utf16ToUtf8(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    for (size_t i = 0; i < utf16.size(); ++i) {
        char32_t u = utf16[i];
        // The bounds test comes before the look at the next unit, so a high surrogate at the very
        // end falls to the branch below and is replaced.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
            u = 0x10000 + ((u - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
            // Skips the low half, which would otherwise be read again as an unpaired surrogate.
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            u = kReplacement;
        }
        appendUtf8(out, u);
    }
    return out;
}

size_t utf16Length(std::string_view utf8) {
    size_t n = 0;
    for (size_t i = 0; i < utf8.size();) n += nextCodePoint(utf8, i) >= 0x10000 ? 2 : 1;
    return n;
}

// Steps over whole characters while they fit in the index. In "a", U+1F600, "b", index 2 falls
// inside the pair and answers byte 1, while index 3 answers byte 5.
size_t utf8OffsetOfUtf16Index(std::string_view utf8, size_t utf16Index) {
    size_t units = 0;
    size_t i = 0;
    while (i < utf8.size()) {
        size_t next = i;
        const size_t w = nextCodePoint(utf8, next) >= 0x10000 ? 2 : 1;
        if (units + w > utf16Index) break;
        units += w;
        i = next;
    }
    return i;
}

size_t codePointCount(std::string_view utf8) {
    size_t n = 0;
    for (size_t i = 0; i < utf8.size(); ++n) nextCodePoint(utf8, i);
    return n;
}

int64_t parseLeadingInteger(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && isSpace(text[i])) ++i;
    bool negative = false;
    // A sign with no digits after it leaves the value at 0.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // Accumulate as a negative number so that INT64_MIN is reachable.
    int64_t value = 0;
    bool saturated = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const int d = text[i] - '0';
        if (saturated) continue;
        // Tests whether value * 10 - d would pass the minimum without computing it. At
        // -922337203685477580 a digit 8 still fits and reaches INT64_MIN exactly, while a 9
        // saturates.
        if (value < (std::numeric_limits<int64_t>::min() + d) / 10) {
            saturated = true;
            continue;
        }
        value = value * 10 - d;
    }
    if (saturated) return negative ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
    if (negative) return value;
    // INT64_MIN has no positive counterpart, so 9223372036854775808 without a minus sign becomes
    // INT64_MAX instead of overflowing on negation.
    return value == std::numeric_limits<int64_t>::min() ? std::numeric_limits<int64_t>::max() : -value;
}

// The vx:: is needed: a bare floatValue would find the member of that name, which takes no
// argument and itself calls doubleValue.
double String::doubleValue() const { return vx::floatValue(utf8_); }

int32_t String::intValue() const {
    const int64_t v = parseLeadingInteger(utf8_);
    // Clamps before narrowing, so "3000000000" gives 2147483647 and not a wrapped value.
    if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

void String::encodeWithCoder(TypedArchiver& coder) const { coder.encodeBytes(utf8_); }

// The bytes are kept as read, even when they are not valid UTF-8, so that the string writes back
// the same; conversions replace what is malformed.
void String::initWithCoder(TypedUnarchiver& coder) { utf8_.assign(coder.decodeBytesView()); }

bool String::isEqual(const Object& other) const {
    if (this == &other) return true;
    const auto* s = as<String>(&other);
    // Compares bytes without Unicode normalization, so é as one code point differs from e followed
    // by a combining accent.
    return s && s->utf8_ == utf8_;
}

// std::hash promises the same result just within one run of the program, so the value must not be
// stored in files.
size_t String::hashOf(std::string_view utf8) noexcept { return std::hash<std::string_view>()(utf8); }

size_t String::hash() const noexcept { return hashOf(utf8_); }

Ref<Object> String::copy() const {
    // An exact class test, so a mutable string gets a separate immutable copy that later edits
    // cannot reach.
    if (isMemberOf(String::staticClass())) return Ref<Object>(const_cast<String*>(this));
    return make<String>(utf8_);
}

Ref<MutableString> String::mutableCopy() const { return make<MutableString>(utf8_); }

}  // namespace vx
