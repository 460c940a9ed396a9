/*
 * Builds colours, compares and describes them, and moves them to and from the typed archive. The
 * kind decides how the five-float array is read: factories, archive code and conversions share one
 * slot order, with alpha last among the used slots and zeros after it. A named colour keeps its
 * array at zero and holds two strings and an optional fallback instead, to which alpha and RGB
 * requests are passed on. The kind is written before the values because the reader needs it to
 * choose the group types.
 */
#include "platform/Color.h"

#include <algorithm>
#include <charconv>
#include <functional>

#include "platform/Class.h"
#include "platform/ElementDecoding.h"
#include "platform/TypedArchiver.h"
#include "platform/TypedUnarchiver.h"

namespace vx {

VX_DEFINE_CLASS_NAMED(Color, "NSColor", Object, 0)

namespace {

// Encoding and decoding both take their type string from here, so the two layouts stay in step.
// For a colour with components the string must be as long as componentCount says: CMYK has five
// letters for five floats.
const char* groupTypes(Color::Kind k) {
    switch (k) {
    case Color::Kind::CalibratedRGB:
    case Color::Kind::DeviceRGB: return "ffff";
    case Color::Kind::CalibratedWhite:
    case Color::Kind::DeviceWhite: return "ff";
    case Color::Kind::DeviceCMYK: return "fffff";
    case Color::Kind::Named: return "@@@";
    }
    return "";
}

// The name accessors return references, so a missing string needs an object that outlives the
// call.
const std::string& emptyString() {
    static const std::string e;
    return e;
}

}  // namespace

// Alpha is included in the count. components() uses it as a span length and alpha() as an index,
// so it must not exceed the five slots of c_.
size_t Color::componentCount(Kind k) noexcept {
    switch (k) {
    case Kind::CalibratedRGB:
    case Kind::DeviceRGB: return 4;
    case Kind::CalibratedWhite:
    case Kind::DeviceWhite: return 2;
    case Kind::DeviceCMYK: return 5;
    case Kind::Named: return 0;
    }
    return 0;
}

Ref<Color> Color::deviceRGB(float r, float g, float b, float a) {
    auto c = make<Color>();
    c->kind_ = Kind::DeviceRGB;
    c->c_ = {r, g, b, a, 0};
    return c;
}

Ref<Color> Color::calibratedRGB(float r, float g, float b, float a) {
    // Both RGB kinds use the same slots, so only the tag changes and the numbers are not
    // converted.
    auto c = deviceRGB(r, g, b, a);
    c->kind_ = Kind::CalibratedRGB;
    return c;
}

Ref<Color> Color::deviceWhite(float w, float a) {
    auto c = make<Color>();
    c->kind_ = Kind::DeviceWhite;
    c->c_ = {w, a, 0, 0, 0};
    return c;
}

Ref<Color> Color::calibratedWhite(float w, float a) {
    auto c = deviceWhite(w, a);
    c->kind_ = Kind::CalibratedWhite;
    return c;
}

Ref<Color> Color::deviceCMYK(float cy, float m, float y, float k, float a) {
    auto c = make<Color>();
    c->kind_ = Kind::DeviceCMYK;
    c->c_ = {cy, m, y, k, a};
    return c;
}

Ref<Color> Color::named(std::string catalog, std::string name, Ref<Color> fallback) {
    auto c = make<Color>();
    c->kind_ = Kind::Named;
    c->c_ = {0, 0, 0, 0, 0};
    c->catalog_ = make<String>(std::move(catalog));
    c->name_ = make<String>(std::move(name));
    c->fallback_ = std::move(fallback);
    return c;
}

float Color::alpha() const noexcept {
    // This must come before the index below: the count of a named colour is 0, and subtracting 1
    // from it would wrap round to a huge index.
    if (kind_ == Kind::Named) return fallback_ ? fallback_->alpha() : 1.0f;
    return c_[componentCount(kind_) - 1];
}

const std::string& Color::catalogName() const { return catalog_ ? catalog_->utf8() : emptyString(); }
const std::string& Color::colorName() const { return name_ ? name_->utf8() : emptyString(); }

std::array<float, 4> Color::rgba() const {
    switch (kind_) {
    case Kind::CalibratedRGB:
    case Kind::DeviceRGB: return {c_[0], c_[1], c_[2], c_[3]};
    case Kind::CalibratedWhite:
    case Kind::DeviceWhite: return {c_[0], c_[0], c_[0], c_[1]};
    case Kind::DeviceCMYK:
        // Black is added to each ink and the sum is capped at 1, which keeps the result from going
        // negative. Cyan 0.7 with black 0.5 sums to 1.2, is cut to 1 and gives red 0.
        return {1 - std::min(1.0f, c_[0] + c_[3]), 1 - std::min(1.0f, c_[1] + c_[3]),
                1 - std::min(1.0f, c_[2] + c_[3]), c_[4]};
    case Kind::Named: break;
    }
    // A fallback may itself be named, so this can pass through several colours before it reaches
    // components or a missing fallback.
    return fallback_ ? fallback_->rgba() : std::array<float, 4>{0, 0, 0, 1};
}

void Color::encodeWithCoder(TypedArchiver& coder) const {
    coder.encodeChar(static_cast<int8_t>(kind_));
    std::vector<TypedValue> values;
    if (kind_ == Kind::Named) {
        // The order must match the indexes used in initWithCoder. A missing fallback still takes
        // its place, so the group has three values.
        values = {TypedValue::object(catalog_), TypedValue::object(name_), TypedValue::object(fallback_)};
    } else {
        for (float f : components()) values.push_back(TypedValue::real(f));
    }
    coder.encodeValues(groupTypes(kind_), values);
}

void Color::initWithCoder(TypedUnarchiver& coder) {
    // Taken before the read, so that an error points at the start of the kind and not past it.
    size_t at = coder.offset();
    const int8_t k = coder.decodeChar();
    // The range is checked before the cast because the kind later indexes the table in
    // description(), which ends at 6.
    if (k < 1 || k > 6) throw ArchiveError(at, "a colour of unknown kind " + std::to_string(k));
    kind_ = static_cast<Kind>(k);
    at = coder.offset();
    const std::vector<TypedValue> values = coder.decodeValues(groupTypes(kind_));
    if (kind_ == Kind::Named) {
        if (values.size() != 3) throw ArchiveError(at, "a named colour needs three objects");
        // A nil name is accepted and stays null, which the accessors show as an empty string; an
        // object of another class is refused.
        const auto str = [&](const TypedValue& v) {
            checkedElement(coder, Ref<Object>(v.asObject()), at, true);
            if (v.asObject() && !as<String>(v.asObject())) throw ArchiveError(at, "a colour name is not a string");
            return Ref<String>(as<String>(v.asObject()));
        };
        catalog_ = str(values[0]);
        name_ = str(values[1]);
        Object* fb = values[2].asObject();
        // A colour that is still being read is refused as a fallback. If one became its own
        // fallback, alpha() and rgba() would call themselves without end.
        checkedElement(coder, Ref<Object>(fb), at, true);
        if (fb && !as<Color>(fb)) throw ArchiveError(at, "the fallback of a named colour is not a colour");
        fallback_ = Ref<Color>(as<Color>(fb));
        c_ = {0, 0, 0, 0, 0};
        return;
    }
    // This check also keeps the loop below inside the five slots.
    if (values.size() != componentCount(kind_)) throw ArchiveError(at, "a colour with the wrong component count");
    // Slots the kind does not use must be zero, since isEqual and hash go through all five.
    c_ = {0, 0, 0, 0, 0};
    for (size_t i = 0; i < values.size(); ++i) c_[i] = static_cast<float>(values[i].asReal());
}

bool Color::isEqual(const Object& other) const {
    if (this == &other) return true;
    const auto* c = as<Color>(&other);
    if (!c || c->kind_ != kind_) return false;
    // Comparing through the accessors makes a null name equal to an empty one.
    if (kind_ == Kind::Named)
        return c->catalogName() == catalogName() && c->colorName() == colorName() &&
               vx::isEqual(c->fallback_.get(), fallback_.get());
    return std::equal(c_.begin(), c_.end(), c->c_.begin());
}

size_t Color::hash() const noexcept {
    size_t h = static_cast<size_t>(kind_);
    // The catalog and fallback are left out, so colours that differ only there share a hash and
    // isEqual tells them apart.
    if (kind_ == Kind::Named) return h ^ std::hash<std::string>()(colorName());
    // Zero and negative zero compare equal, so both are hashed as positive zero.
    for (float f : c_) h = h * 31 + std::hash<float>()(f == 0 ? 0.0f : f);
    return h;
}

std::string Color::description() const {
    // Indexed by the numeric kind, so the order must follow the enum; the empty entry fills index
    // 0 because kinds start at 1.
    static const char* const spaces[] = {"", "NSCalibratedRGBColorSpace", "NSDeviceRGBColorSpace",
                                         "NSCalibratedWhiteColorSpace", "NSDeviceWhiteColorSpace",
                                         "NSDeviceCMYKColorSpace", "NSNamedColorSpace"};
    std::string out = spaces[static_cast<int>(kind_)];
    if (kind_ == Kind::Named) return out + " " + catalogName() + " " + colorName();
    for (float f : components()) {
        char buf[32];
        // to_chars gives the shortest text that reads back as the same float and adds no
        // terminator, hence the append up to r.ptr.
        auto r = std::to_chars(buf, buf + sizeof buf, f);
        out += ' ';
        out.append(buf, r.ptr);
    }
    return out;
}

}  // namespace vx
