/*
 * Boxes plain values as objects that can be archived, compared and printed. Value holds a type
 * string with a list of TypedValues; Number holds a one-letter code with either an integer or a
 * real. Both archive the type first, because decoding picks how to read the rest from it. Integers
 * are narrowed to the width of their code by setInteger(), while comparison goes by numeric value,
 * so numbers of different codes can be equal. Unsigned 64-bit values sit in int_ as a bit pattern,
 * so code that reads int_ as a quantity has to ask isUnsigned64() first.
 */
#include "platform/Number.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "platform/Class.h"
#include "platform/TypedArchiver.h"
#include "platform/TypedUnarchiver.h"

namespace vx {

VX_DEFINE_CLASS_NAMED(Value, "NSValue", Object, 0)
VX_DEFINE_CLASS_NAMED(Number, "NSNumber", Value, 0)

namespace {

// Declared ahead because lists nest: sameValue() and sameValues() call each other.
bool sameValue(const TypedValue& a, const TypedValue& b);

bool sameValues(const std::vector<TypedValue>& a, const std::vector<TypedValue>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!sameValue(a[i], b[i])) return false;
    return true;
}

bool sameValue(const TypedValue& a, const TypedValue& b) {
    // The kinds must match, or std::get below would throw. An integer 1 and a real 1.0 therefore
    // differ here, unlike in Number::compare().
    if (a.v.index() != b.v.index()) return false;
    return std::visit(
        [&](const auto& x) -> bool {
            using T = std::decay_t<decltype(x)>;
            const auto& y = std::get<T>(b.v);
            if constexpr (std::is_same_v<T, TypedValue::Nil>) return true;
            else if constexpr (std::is_same_v<T, int64_t> || std::is_same_v<T, double>) return x == y;
            else if constexpr (std::is_same_v<T, TypedValue::Bytes>) return x.bytes == y.bytes;
            else if constexpr (std::is_same_v<T, TypedValue::CString>) return x.text == y.text;
            else if constexpr (std::is_same_v<T, TypedValue::Selector>) return x.name == y.name;
            else if constexpr (std::is_same_v<T, Ref<Object>>) return vx::isEqual(x.get(), y.get());
            else if constexpr (std::is_same_v<T, TypedValue::ClassValue>) return x.cls == y.cls;
            else return sameValues(x.items, y.items);
        },
        a.v);
}

std::string formatReal(double v, bool asFloat) {
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
    char buf[64];
    auto r = asFloat ? std::to_chars(buf, buf + sizeof buf, static_cast<float>(v))
                     : std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

void describeValue(std::string& out, const TypedValue& t) {
    std::visit(
        [&](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, TypedValue::Nil>) out += "nil";
            else if constexpr (std::is_same_v<T, int64_t>) out += std::to_string(x);
            else if constexpr (std::is_same_v<T, double>) out += formatReal(x, false);
            else if constexpr (std::is_same_v<T, TypedValue::Bytes>) out += "<" + std::to_string(x.bytes.size()) + " bytes>";
            else if constexpr (std::is_same_v<T, TypedValue::CString>) out += x.text ? "\"" + *x.text + "\"" : "nil";
            else if constexpr (std::is_same_v<T, TypedValue::Selector>) out += x.name ? *x.name : "nil";
            else if constexpr (std::is_same_v<T, Ref<Object>>) out += x ? x->description() : "nil";
            else if constexpr (std::is_same_v<T, TypedValue::ClassValue>) out += x.cls ? "class" : "nil";
            else {
                out += "{";
                for (size_t i = 0; i < x.items.size(); ++i) {
                    if (i) out += ", ";
                    describeValue(out, x.items[i]);
                }
                out += "}";
            }
        },
        t.v);
}

size_t hashInteger(int64_t v) noexcept { return std::hash<int64_t>()(v); }

}  // namespace

// ---- Value

Ref<Value> Value::withPoint(float x, float y) {
    // The braces make one struct, so the outer vector holds a single list of two reals, not two
    // values.
    return make<Value>("{_NSPoint=ff}",
                       std::vector<TypedValue>{TypedValue::list({TypedValue::real(x), TypedValue::real(y)})});
}

Ref<Value> Value::withSize(float w, float h) {
    return make<Value>("{_NSSize=ff}",
                       std::vector<TypedValue>{TypedValue::list({TypedValue::real(w), TypedValue::real(h)})});
}

Ref<Value> Value::withRect(float x, float y, float w, float h) {
    auto point = TypedValue::list({TypedValue::real(x), TypedValue::real(y)});
    auto size = TypedValue::list({TypedValue::real(w), TypedValue::real(h)});
    // The nesting follows the type string: one list holding the lists {x, y} and {w, h}.
    return make<Value>("{_NSRect={_NSPoint=ff}{_NSSize=ff}}",
                       std::vector<TypedValue>{TypedValue::list({point, size})});
}

void Value::encodeWithCoder(TypedArchiver& coder) const {
    coder.encodeCString(&type_);
    coder.encodeValues(type_, values_);
}

void Value::initWithCoder(TypedUnarchiver& coder) {
    // Taken before reading, so that the error points at the type and not past it.
    const size_t at = coder.offset();
    auto type = coder.decodeCString();
    if (!type || type->empty()) throw ArchiveError(at, "a value without a type");
    type_ = std::move(*type);
    values_ = coder.decodeValues(type_);
}

bool Value::isEqual(const Object& other) const {
    if (this == &other) return true;
    const auto* v = as<Value>(&other);
    // A Number is a Value too. Refusing it here keeps equality symmetric, as Number::isEqual()
    // refuses a plain Value.
    if (!v || as<Number>(v)) return false;
    return v->type_ == type_ && sameValues(v->values_, values_);
}

// Uses just the type and the count, so equal values hash alike, but all points share one hash and
// are told apart by isEqual().
size_t Value::hash() const noexcept { return std::hash<std::string>()(type_) ^ values_.size(); }

std::string Value::description() const {
    std::string out = type_ + ": ";
    for (size_t i = 0; i < values_.size(); ++i) {
        if (i) out += ", ";
        describeValue(out, values_[i]);
    }
    return out;
}

// ---- Number

bool Number::isIntegerCode(char c) noexcept {
    switch (c) {
    case 'c': case 'C': case 's': case 'S': case 'i': case 'I':
    case 'l': case 'L': case 'q': case 'Q': case 'B':
        return true;
    default:
        return false;
    }
}

Number::Number(char code, int64_t value) {
    if (isRealCode(code)) {
        type_.assign(1, code);
        // Passing through float drops digits a float cannot hold: 16777217 with code 'f' becomes
        // 16777216.
        real_ = code == 'f' ? static_cast<double>(static_cast<float>(value)) : static_cast<double>(value);
        return;
    }
    // An unknown code falls back to 'i'. The code must be stored before setInteger(), which reads
    // it to choose the width.
    type_.assign(1, isIntegerCode(code) ? code : 'i');
    setInteger(value);
}

Number::Number(char code, double value) {
    if (isIntegerCode(code)) {
        type_.assign(1, code);
        // Out-of-range and NaN conversions are undefined in C++; clamp them first.
        if (std::isnan(value)) value = 0;
        // This literal has no exact double and rounds up to 2^63. The >= below therefore catches
        // 2^63 itself, and what reaches the cast fits in int64_t.
        const double lim = 9223372036854775807.0;
        setInteger(value >= lim ? std::numeric_limits<int64_t>::max()
                   : value <= -lim ? std::numeric_limits<int64_t>::min()
                                   : static_cast<int64_t>(value));
        return;
    }
    // Any remaining code but 'f' is stored as 'd'.
    type_.assign(1, code == 'f' ? 'f' : 'd');
    real_ = code == 'f' ? static_cast<double>(static_cast<float>(value)) : value;
}

void Number::setInteger(int64_t v) {
    // Values wrap to the width of the code: 300 becomes 44 under 'c', and -1 becomes 255 under
    // 'C'. The codes 'l' and 'L' are 32 bits wide here, whatever the platform's long is.
    switch (typeCode()) {
    case 'c': int_ = static_cast<int8_t>(v); break;
    case 'C': int_ = static_cast<uint8_t>(v); break;
    case 'B': int_ = v != 0; break;
    case 's': int_ = static_cast<int16_t>(v); break;
    case 'S': int_ = static_cast<uint16_t>(v); break;
    case 'i': case 'l': int_ = static_cast<int32_t>(v); break;
    case 'I': case 'L': int_ = static_cast<uint32_t>(v); break;
    // The 64-bit codes keep every bit, so a large unsigned value is stored as a negative int_.
    default: int_ = v; break;
    }
}

int64_t Number::longLongValue() const noexcept {
    if (!isReal()) return int_;
    if (std::isnan(real_)) return 0;
    // The same clamping as in the constructor, needed because casting an out-of-range double is
    // undefined.
    if (real_ >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
    if (real_ <= -9223372036854775807.0) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(real_);
}

uint64_t Number::unsignedLongLongValue() const noexcept {
    if (isReal()) return static_cast<uint64_t>(longLongValue());
    return static_cast<uint64_t>(int_);
}

double Number::doubleValue() const noexcept {
    if (isReal()) return real_;
    return isUnsigned64() ? static_cast<double>(static_cast<uint64_t>(int_)) : static_cast<double>(int_);
}

int Number::compare(const Number& other) const noexcept {
    if (!isReal() && !other.isReal()) {
        // True for an unsigned value above INT64_MAX, which int_ shows as negative: a stored -1
        // stands for 18446744073709551615.
        const bool au = isUnsigned64() && int_ < 0, bu = other.isUnsigned64() && other.int_ < 0;
        if (au || bu) {
            if (au && bu) {
                const auto a = static_cast<uint64_t>(int_), b = static_cast<uint64_t>(other.int_);
                return a < b ? -1 : a > b ? 1 : 0;
            }
            return au ? 1 : -1;  // above INT64_MAX against a signed value
        }
        return int_ < other.int_ ? -1 : int_ > other.int_ ? 1 : 0;
    }
    // A real against an integer: compare exactly when the real is integral and in range, so that
    // large integers do not collapse through double rounding.
    const auto exact = [](const Number& real, const Number& integer) -> int {
        const double r = real.real_;
        // NaN sorts below every integer; the negated call further down keeps that order when the
        // integer is on the left.
        if (std::isnan(r)) return -1;
        // Such an integer looks negative in int_, so the floor comparison below would misjudge it.
        if (integer.isUnsigned64() && integer.int_ < 0) {
            const double b = static_cast<double>(static_cast<uint64_t>(integer.int_));
            return r < b ? -1 : r > b ? 1 : 0;
        }
        // Both bounds are exact powers of two. Past these tests the floor fits in int64_t,
        // including -2^63 itself.
        if (r >= 9223372036854775808.0) return 1;
        if (r < -9223372036854775808.0) return -1;
        const double fl = std::floor(r);
        const auto i = static_cast<int64_t>(fl);
        // Comparing floors first settles most cases: 2.5 against 3 gives 2 < 3, so -1. Against 2
        // the floors agree, and the lost fraction makes the real larger, so 1. For -2.5 against -2
        // the floor is -3, so -1.
        if (i != integer.int_) return i < integer.int_ ? -1 : 1;
        return fl == r ? 0 : 1;
    };
    if (isReal() && !other.isReal()) return exact(*this, other);
    if (!isReal() && other.isReal()) return -exact(other, *this);
    const double a = real_, b = other.real_;
    // Two NaNs compare as 0 and one NaN sorts first, which keeps the order consistent for sorting.
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) ? (std::isnan(b) ? 0 : -1) : 1;
    return a < b ? -1 : a > b ? 1 : 0;
}

void Number::encodeWithCoder(TypedArchiver& coder) const {
    coder.encodeCString(&type_);
    switch (typeCode()) {
    case 'c': coder.encodeChar(static_cast<int8_t>(int_)); break;
    case 'i': coder.encodeInt(static_cast<int32_t>(int_)); break;
    case 'I': coder.encodeUnsigned(static_cast<uint32_t>(int_)); break;
    case 'q': coder.encodeLongLong(int_); break;
    case 'f': coder.encodeFloat(static_cast<float>(real_)); break;
    case 'd': coder.encodeDouble(real_); break;
    // The remaining codes go through the general value path under the same type string.
    // initWithCoder() has the matching cases, so a code moved between the two paths must move in
    // both methods.
    default: {
        const TypedValue v = TypedValue::integer(int_);
        coder.encodeValues(type_, std::span<const TypedValue>(&v, 1));
    }
    }
}

void Number::initWithCoder(TypedUnarchiver& coder) {
    const size_t at = coder.offset();
    const auto type = coder.decodeCStringView();
    // Letting just one known letter through means the switch below never meets a struct or an
    // empty type.
    if (!type || type->size() != 1 || !(isIntegerCode((*type)[0]) || isRealCode((*type)[0])))
        throw ArchiveError(at, "a number of type '" + (type ? std::string(*type) : std::string("nil")) + "'");
    // Stored before the switch, since typeCode() and setInteger() depend on it.
    type_.assign(*type);
    switch (typeCode()) {
    case 'c': int_ = coder.decodeChar(); break;
    case 'i': int_ = coder.decodeInt(); break;
    case 'I': int_ = coder.decodeUnsigned(); break;
    case 'q': int_ = coder.decodeLongLong(); break;
    case 'f': real_ = coder.decodeFloat(); break;
    case 'd': real_ = coder.decodeDouble(); break;
    default: {
        const size_t groupAt = coder.offset();
        auto values = coder.decodeValues(type_);
        if (values.size() != 1) throw ArchiveError(groupAt, "one value of type '" + type_ + "'");
        // Narrows what was read to the code's width, as the constructors do: a 'B' archived as 5
        // becomes 1.
        setInteger(values[0].asInt());
    }
    }
}

bool Number::isEqual(const Object& other) const {
    if (this == &other) return true;
    const auto* n = as<Number>(&other);
    // compare() answers 0 for two NaNs, so they are excluded here; a NaN number equals only
    // itself, by the identity test above.
    return n && compare(*n) == 0 && !(isReal() && std::isnan(real_));
}

size_t Number::hash() const noexcept {
    // Equal numbers of different codes (1, 1.0f, 1.0) must hash alike.
    if (!isReal()) return hashInteger(int_);
    // The limit lies just under 2^63, so the cast is defined. Negative zero becomes integer 0 and
    // hashes like it.
    if (std::isfinite(real_) && real_ == std::floor(real_) && std::fabs(real_) < 9.2e18)
        return hashInteger(static_cast<int64_t>(real_));
    // A real with a fraction equals no integer, and floats are held widened to double, so 0.5f and
    // 0.5 hash alike.
    return std::hash<double>()(real_);
}

std::string Number::description() const {
    // Code 'f' prints with float digits, because real_ holds the widened value.
    if (isReal()) return formatReal(real_, typeCode() == 'f');
    if (isUnsigned64()) return std::to_string(static_cast<uint64_t>(int_));
    return std::to_string(int_);
}

}  // namespace vx
