#pragma once
// A number of the graph (float32). Factors, angles, triggers, counts and query results are
// parameters.
#include "core/Quelcom.h"

namespace vx {

class Parameter : public Quelcom {
    VX_OBJECT(Parameter)
public:
    Parameter() = default;
    explicit Parameter(float value) { scalar_ = value; }
    // A constant (no operation) holding `value`.
    static Ref<Parameter> withValue(float value) { return make<Parameter>(value); }

    float value() const noexcept { return scalar_; }
    // No undo, no update request.
    void setValue(float v) noexcept { scalar_ = v; }
    // Undoable: registers the inverse change, then sets `to`.
    void commitValueChangedFrom(float from, float to);

    // A constant with the same value; centre, radius and stamp + 1 from the receiver.
    Ref<Object> copy() const override;
    // The value as "%f".
    std::string tagDescription() const override;

    // A parameter is answered as it is; a string gives a new constant of its float value
    // (0 when it is not a number); anything else none.
    static Ref<Parameter> readFromData(Object* object);

    // The node frame, then the value ("f").
    void encodeWithCoder(TypedArchiver& coder) const override;
    void initWithCoder(TypedUnarchiver& coder) override;
    // The explicit value is one "f", inside the node frame of a constant and in data blocks.
    void encodeExplicitlyWithCoder(TypedArchiver& coder) const override;
    void decodeExplicitlyWithCoder(TypedUnarchiver& coder) override;
    void initExplicitlyWithCoder(TypedUnarchiver& coder) override;
};

}  // namespace vx
