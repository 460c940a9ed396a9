/*
 * Implements float32 vector algebra and the archive forms of a vector. Operations that answer a
 * vector build a new constant and leave their operands alone, while selfAdd, normalize and the
 * decoders change the receiver. Both encoders write the coordinates through one method, and all
 * decoding ends in readCoordinates, which accepts two layouts.
 */
#include "values/Vector.h"

#include <cmath>

#include "platform/Class.h"
#include "platform/Log.h"
#include "platform/Numbers.h"
#include "platform/TypedArchiver.h"
#include "platform/TypedUnarchiver.h"

namespace vx {

VX_DEFINE_CLASS(Vector, Quelcom, 1)

Ref<Vector> Vector::substract(const Vector& v) const { return with(x_ - v.x_, y_ - v.y_, z_ - v.z_); }

Ref<Vector> Vector::add(const Vector& v) const { return with(x_ + v.x_, y_ + v.y_, z_ + v.z_); }

Ref<Vector> Vector::scaleBy(float s) const { return with(x_ * s, y_ * s, z_ * s); }

void Vector::selfAdd(const Vector& v) noexcept {
    x_ += v.x_;
    y_ += v.y_;
    z_ += v.z_;
}

float Vector::dot(const Vector& v) const noexcept { return x_ * v.x_ + y_ * v.y_ + z_ * v.z_; }

Ref<Vector> Vector::cross(const Vector& v, bool normalizeIt) const {
    // The order of the operands sets the sign: (1, 0, 0) cross (0, 1, 0) is (0, 0, 1), and swapped
    // it is (0, 0, -1).
    Ref<Vector> c = with(y_ * v.z_ - z_ * v.y_, z_ * v.x_ - x_ * v.z_, x_ * v.y_ - y_ * v.x_);
    // The answer of normalize is ignored, so nearly parallel operands can give a short vector that
    // is not of unit length.
    if (normalizeIt) c->normalize();
    return c;
}

float Vector::length() const noexcept { return std::sqrt(x_ * x_ + y_ * y_ + z_ * z_); }

float Vector::distanceTo(const Vector& v) const noexcept { return substract(v)->length(); }

bool Vector::normalize() noexcept {
    float l = length();
    // The negated comparison also refuses a NaN length, which a plain "less or equal" test would
    // let through to the divisions.
    if (!(std::fabs(double(l)) > 0.0001)) return false;
    x_ /= l;
    y_ /= l;
    z_ /= l;
    return true;
}

Ref<Vector> Vector::orientWithOrigin(const Vector& o, const Vector& X, const Vector& Y, const Vector& Z,
                                     float s) const {
    // The axes are used as given, without normalising, so their lengths scale the result too. With
    // X = (0, 1, 0), o = (10, 0, 0) and s = 2, the receiver (1, 0, 0) gives p = (0, 1, 0) and the
    // point (10, 2, 0).
    float px = x_ * X.x_ + y_ * Y.x_ + z_ * Z.x_;
    float py = x_ * X.y_ + y_ * Y.y_ + z_ * Z.y_;
    float pz = x_ * X.z_ + y_ * Y.z_ + z_ * Z.z_;
    return with(o.x_ + s * px, o.y_ + s * py, o.z_ + s * pz);
}

void Vector::convertToFloatArray(float out[4]) const noexcept {
    out[0] = x_;
    out[1] = y_;
    out[2] = z_;
    out[3] = 1.0f;
}

Ref<Vector> Vector::scramble(Object*) { return with(0, 0, 0); }

bool Vector::center(Vec3f& out) const {
    out = coords();
    return true;
}

Ref<Object> Vector::copy() const {
    Ref<Vector> v = with(x_, y_, z_);
    v->copyPropertiesFrom(*this);
    return v;
}

std::string Vector::tagDescription() const {
    return formatC("X=%#2.2f Y=%#2.2f Z=%#2.2f", double(x_), double(y_), double(z_));
}

// Answers the same object, not a copy.
Ref<Vector> Vector::readFromData(Object* object) { return Ref<Vector>(as<Vector>(object)); }

Quelcom* Vector::exploreStack(std::span<const uint32_t>, uint32_t depth) {
    // A depth above 0 is only logged; the vector still answers itself.
    if (depth != 0) vx::log("Picking returns Vector with depth > 0");
    return this;
}

void Vector::encodeWithCoder(TypedArchiver& coder) const {
    Quelcom::encodeWithCoder(coder);
    encodeExplicitlyWithCoder(coder);
}

void Vector::initWithCoder(TypedUnarchiver& coder) {
    Quelcom::initWithCoder(coder);
    // Reading coordinates for version 0 would consume whatever follows the frame.
    if (coder.versionForClassName("Vector") >= 1) readCoordinates(coder);
}

void Vector::encodeExplicitlyWithCoder(TypedArchiver& coder) const {
    coder.encodeFloat(x_);
    coder.encodeFloat(y_);
    coder.encodeFloat(z_);
}

void Vector::decodeExplicitlyWithCoder(TypedUnarchiver& coder) {
    // Frames without an explicit part go straight on to the property dictionary.
    auto type = coder.peekGroupType();
    // The type is tested for presence before it is compared. A leading "f" announces three
    // separate groups, "fff" a single one; with anything else the coordinates stay as they are.
    if (type && (*type == "f" || *type == "fff")) readCoordinates(coder);
}

void Vector::initExplicitlyWithCoder(TypedUnarchiver& coder) { readCoordinates(coder); }

void Vector::readCoordinates(TypedUnarchiver& coder) {
    // Three groups as this system writes them; one "fff" group is read as well.
    if (coder.peekGroupType() == std::optional<std::string>("fff")) {
        auto v = coder.decodeValues("fff");
        x_ = float(v.at(0).asReal());
        y_ = float(v.at(1).asReal());
        z_ = float(v.at(2).asReal());
        return;
    }
    // The order must match encodeExplicitlyWithCoder, since the groups carry no names.
    x_ = coder.decodeFloat();
    y_ = coder.decodeFloat();
    z_ = coder.decodeFloat();
}

}  // namespace vx
