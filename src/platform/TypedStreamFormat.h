#pragma once
// Tags, header constants, integer and real encodings and type strings of the sequential typed
// archive. The writer's and the reader's halves of each encoding sit side by side so that they stay
// symmetric. Internal to the archive, its tools and tests.
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ArchiveError.h"

namespace vx::ts {

// Head bytes, read as signed chars.
enum Tag : int8_t {
    kLong2 = -127,        // a 2-byte integer follows
    kLong4 = -126,        // a 4-byte integer follows
    kReal = -125,         // a float or double follows, its size given by the type code
    kNew = -124,          // a first-time string, C string, class or object follows
    kNull = -123,         // nil
    kEndOfObject = -122,  // end of an object's groups
    kLong8 = -121,        // an 8-byte integer follows ('q' outside int32)
};
inline constexpr int kSmallestLabel = -110;  // reference number of table index 0

inline constexpr int kStreamerVersion = 4;
inline constexpr int kSystemVersion = 1000;
inline constexpr std::string_view kLittleEndianSignature = "streamtyped";
inline constexpr std::string_view kBigEndianSignature = "typedstream";

// The integer a real is written as when it is integral, or false when it takes the 0x83 form.
// Mirrors the platform's FloorOrZero: the cast goes through float even for doubles, so a double
// beyond float precision keeps its IEEE form.
template <class Real>
bool integralForm(Real x, int32_t& out) {
    if (!(x < 2147483646.0 && x >= -2147483646.0)) return false;  // NaN too
    const float f = static_cast<float>(x);
    if (!(f < 2147483648.0f && f >= -2147483648.0f)) return false;
    out = static_cast<int32_t>(f);
    return static_cast<Real>(out) == x;
}

// Appends encodings to a buffer, little-endian (the platform's order on every current host).
class ByteSink {
public:
    explicit ByteSink(std::vector<uint8_t>& out) : out_(out) {}

    size_t size() const noexcept { return out_.size(); }
    void byte(uint8_t b) { out_.push_back(b); }
    void tag(Tag t) { byte(static_cast<uint8_t>(t)); }
    void raw(const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        out_.insert(out_.end(), b, b + n);
    }
    template <class T>
    void fixed(T v) {
        static_assert(std::endian::native == std::endian::little, "writer assumes a little-endian host");
        raw(&v, sizeof v);
    }
    // 'i' and every length, count, version and reference number; 0x87 for values beyond int32.
    void integer(int64_t x) {
        if (x >= kSmallestLabel && x <= 127) {
            byte(static_cast<uint8_t>(static_cast<int8_t>(x)));
        } else if (x >= -32767 && x <= 32767) {
            tag(kLong2);
            fixed(static_cast<int16_t>(x));
        } else if (x >= INT32_MIN && x <= INT32_MAX) {
            tag(kLong4);
            fixed(static_cast<int32_t>(x));
        } else {
            tag(kLong8);
            fixed(x);
        }
    }
    // 's' and 'S': one byte or 0x81 with 2 bytes (-32768 included).
    void shortInteger(int16_t x) {
        if (x >= kSmallestLabel && x <= 127) {
            byte(static_cast<uint8_t>(static_cast<int8_t>(x)));
        } else {
            tag(kLong2);
            fixed(x);
        }
    }
    template <class Real>
    void real(Real x) {
        int32_t i;
        if (integralForm(x, i)) {
            integer(i);
        } else {
            tag(kReal);
            fixed(x);
        }
    }
    void lengthAndBytes(std::string_view s) {
        integer(static_cast<int64_t>(s.size()));
        raw(s.data(), s.size());
    }

private:
    std::vector<uint8_t>& out_;
};

// Reads encodings from a byte span in either byte order. Every read checks what remains; a fault
// throws ArchiveError with the offset of the item and what was expected there.
class ByteSource {
public:
    explicit ByteSource(std::span<const uint8_t> data) : begin_(data.data()), p_(data.data()), end_(data.data() + data.size()) {}

    void setBigEndian(bool big) { swap_ = big != (std::endian::native == std::endian::big); }
    size_t offset() const noexcept { return static_cast<size_t>(p_ - begin_); }
    size_t remaining() const noexcept { return static_cast<size_t>(end_ - p_); }
    bool atEnd() const noexcept { return p_ == end_; }
    // The next byte as a signed head; only when not at end.
    int8_t peek() const noexcept { return static_cast<int8_t>(*p_); }
    void skip(size_t n) noexcept { p_ += n; }

    [[noreturn]] void fail(size_t at, const std::string& what) const { throw ArchiveError(at, what); }

    int8_t head(const char* what) {
        if (p_ == end_) [[unlikely]]
            endOfData(what);
        return static_cast<int8_t>(*p_++);
    }
    [[noreturn, gnu::noinline]] void endOfData(const char* what) const {
        fail(offset(), std::string("expected ") + what + ", found the end of the data");
    }
    uint8_t rawByte(const char* what) { return static_cast<uint8_t>(head(what)); }

    std::string_view take(size_t n, const char* what) {
        if (n > remaining()) [[unlikely]]
            pastTheEnd(n, what);
        std::string_view s(reinterpret_cast<const char*>(p_), n);
        p_ += n;
        return s;
    }

    [[noreturn, gnu::noinline]] void pastTheEnd(size_t n, const char* what) const {
        fail(offset(), std::string(what) + " of " + std::to_string(n) + " bytes runs past the end of the data (" +
                           std::to_string(remaining()) + " bytes remain)");
    }

    template <class T>
    T fixed(const char* what) {
        T v;
        std::memcpy(&v, take(sizeof v, what).data(), sizeof v);
        if (swap_) v = swapped(v);
        return v;
    }

    // The rest of an integer whose head byte was read at `at`.
    int64_t integerAfter(int8_t h, size_t at, const char* what) {
        if (h >= kSmallestLabel) [[likely]]
            return h;
        // Two bytes in this host's order: the references of most objects of a large archive.
        if (h == kLong2 && !swap_ && remaining() >= 2) {
            int16_t v;
            std::memcpy(&v, p_, sizeof v);
            p_ += sizeof v;
            return v;
        }
        return longInteger(h, at, what);
    }
    int64_t integer(const char* what) {
        const size_t at = offset();
        return integerAfter(head(what), at, what);
    }
    template <class Real>
    Real real(const char* what) {
        const size_t at = offset();
        const int8_t h = head(what);
        if (h == kReal) return fixed<Real>(what);
        return static_cast<Real>(integerAfter(h, at, what));
    }
    // A length or count that must fit in what remains.
    size_t length(const char* what) {
        const size_t at = offset();
        const int64_t n = integer(what);
        if (n < 0 || static_cast<uint64_t>(n) > remaining()) [[unlikely]]
            fail(at, std::string(what) + " " + std::to_string(n) + " exceeds the " + std::to_string(remaining()) +
                         " bytes that remain");
        return static_cast<size_t>(n);
    }

    [[gnu::noinline]] int64_t longInteger(int8_t h, size_t at, const char* what) {
        switch (h) {
            case kLong2: return fixed<int16_t>(what);
            case kLong4: return fixed<int32_t>(what);
            case kLong8: return fixed<int64_t>(what);
            default: fail(at, std::string("expected ") + what + ", found tag " + hexByte(h));
        }
    }

    static std::string hexByte(int8_t h) {
        static const char digits[] = "0123456789abcdef";
        const auto b = static_cast<uint8_t>(h);
        return std::string("0x") + digits[b >> 4] + digits[b & 15];
    }

private:
    template <class T>
    static T swapped(T v) {
        unsigned char b[sizeof v];
        std::memcpy(b, &v, sizeof v);
        for (size_t i = 0; i < sizeof v / 2; ++i) std::swap(b[i], b[sizeof v - 1 - i]);
        std::memcpy(&v, b, sizeof v);
        return v;
    }

    const uint8_t* begin_;
    const uint8_t* p_;
    const uint8_t* end_;
    bool swap_ = false;
};

// Type strings. An element is one code ("i"), an array ("[16d]") or a structure
// ("{_NSPoint=ff}", name optional). Element parsing never reads past the string and bounds nesting.
struct TypeElement {
    size_t end = 0;             // index just past the element; 0 when malformed
    uint64_t minBytes = 0;      // fewest bytes its value can occupy (saturating)
};
TypeElement parseTypeElement(std::string_view types, size_t pos, int depth = 0);

// "[N t]": the count and the element type; false when `element` is not an array.
bool splitArray(std::string_view element, uint64_t& count, std::string_view& item);
// "{name=fields}" or "{fields}": the fields; empty when `element` is not a structure.
std::string_view structFields(std::string_view element);

// Splits a whole type string into its elements; false when any is malformed.
bool splitTypes(std::string_view types, std::vector<std::string_view>& elements, uint64_t* minBytes = nullptr);

// Whether a type costs too much parsing for the bytes it consumes (a guard against tiny streams
// that make the reader walk a long type string again and again).
inline bool typeTooCostly(size_t length, uint64_t minBytes) { return length > 64 * (minBytes + 1); }

}  // namespace vx::ts
