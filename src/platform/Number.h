#pragma once
// Boxed values. Value holds any ObjC type string with its values (structures such as
// "{_NSPoint=ff}"); Number holds one scalar and keeps its type code, because the code decides the
// group written ("c" one raw byte, "i" an integer, "f" a float, ...). Both archive as a "*" C string
// with the type, then one group of that type.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Object.h"
#include "platform/TypedValue.h"

namespace vx {

class Value : public Object {
    VX_OBJECT(Value)
public:
    Value() = default;
    Value(std::string objCType, std::vector<TypedValue> values)
        : type_(std::move(objCType)), values_(std::move(values)) {}
    static Ref<Value> withPoint(float x, float y);
    static Ref<Value> withSize(float w, float h);
    static Ref<Value> withRect(float x, float y, float w, float h);

    const std::string& objCType() const noexcept { return type_; }
    // The values as the group of the type holds them (a structure is one list).
    const std::vector<TypedValue>& values() const noexcept { return values_; }

    void encodeWithCoder(TypedArchiver& coder) const override;
    void initWithCoder(TypedUnarchiver& coder) override;

    bool isEqual(const Object& other) const override;
    size_t hash() const noexcept override;
    std::string description() const override;

protected:
    std::string type_;

private:
    std::vector<TypedValue> values_;
};

class Number : public Value {
    VX_OBJECT(Number)
public:
    Number() { type_ = "i"; }
    // `code` is one of c C s S i I l L q Q B (integers) or f d (reals); others become "i".
    Number(char code, int64_t value);
    Number(char code, double value);

    static Ref<Number> withBool(bool v) { return make<Number>('c', int64_t(v ? 1 : 0)); }
    static Ref<Number> withChar(int8_t v) { return make<Number>('c', int64_t(v)); }
    static Ref<Number> withShort(int16_t v) { return make<Number>('s', int64_t(v)); }
    static Ref<Number> withInt(int32_t v) { return make<Number>('i', int64_t(v)); }
    static Ref<Number> withUnsigned(uint32_t v) { return make<Number>('I', int64_t(v)); }
    static Ref<Number> withLongLong(int64_t v) { return make<Number>('q', v); }
    static Ref<Number> withFloat(float v) { return make<Number>('f', double(v)); }
    static Ref<Number> withDouble(double v) { return make<Number>('d', v); }

    char typeCode() const noexcept { return type_[0]; }
    bool isReal() const noexcept { return isRealCode(typeCode()); }

    bool boolValue() const noexcept { return isReal() ? real_ != 0.0 : int_ != 0; }
    int32_t intValue() const noexcept { return static_cast<int32_t>(longLongValue()); }
    uint32_t unsignedIntValue() const noexcept { return static_cast<uint32_t>(longLongValue()); }
    int64_t longLongValue() const noexcept;
    uint64_t unsignedLongLongValue() const noexcept;
    float floatValue() const noexcept { return static_cast<float>(doubleValue()); }
    double doubleValue() const noexcept;
    std::string stringValue() const { return description(); }

    // Numeric order across type codes (1 == 1.0); -1, 0 or 1. NaN compares below everything.
    int compare(const Number& other) const noexcept;

    void encodeWithCoder(TypedArchiver& coder) const override;
    void initWithCoder(TypedUnarchiver& coder) override;

    bool isEqual(const Object& other) const override;
    size_t hash() const noexcept override;
    std::string description() const override;

    static bool isIntegerCode(char c) noexcept;
    static bool isRealCode(char c) noexcept { return c == 'f' || c == 'd'; }

private:
    // Stores `v` narrowed to the width and sign of the type code, as the platform would.
    void setInteger(int64_t v);
    bool isUnsigned64() const noexcept { return typeCode() == 'Q'; }

    int64_t int_ = 0;   // integer codes ('Q' keeps its bit pattern)
    double real_ = 0;   // 'f' (already rounded to float) and 'd'
};

}  // namespace vx
