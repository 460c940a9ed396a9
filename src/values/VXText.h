#pragma once
// A text value: a plain string and, optionally, a styled version of it. Setting either keeps the
// two consistent: a new plain string drops the styled one, a new styled string gives its text.
#include <string>

#include "core/Quelcom.h"

namespace vx {

class AttributedString;
class String;

class VXText : public Quelcom {
    VX_OBJECT(VXText)
public:
    VXText();
    ~VXText() override;
    // A constant holding `text`.
    static Ref<VXText> withString(std::string text);

    // Never none: a text without value reads as the empty string.
    Ref<String> value() const;
    const std::string& text() const noexcept;
    // When different from the current value: keeps a copy and drops the styled version.
    void setValue(String* value);
    void setValue(std::string text);
    AttributedString* attributedValue() const noexcept { return attributedValue_.get(); }
    // When different: keeps a copy, and the value becomes a copy of its plain text.
    void setAttributedValue(AttributedString* value);
    // Undoable setValue.
    void commitValueChangedFrom(String* from, String* to);

    // The text when it is a VXText; a new constant when it is a string; else none.
    static Ref<VXText> readFromData(Object* object);

    // Value and styled value; centre, radius and stamp + 1 from the receiver.
    Ref<Object> copy() const override;
    // The value only.
    Ref<Quelcom> deepCopy() const override;
    // The text when shorter than 21 characters, else its first 19 and an ellipsis.
    std::string tagDescription() const override;

    // The node frame, then the value (one object); the styled value is not archived.
    void encodeWithCoder(TypedArchiver& coder) const override;
    void initWithCoder(TypedUnarchiver& coder) override;
    // The explicit value is the value (one object), inside the node frame of a constant and in
    // data blocks.
    void encodeExplicitlyWithCoder(TypedArchiver& coder) const override;
    void decodeExplicitlyWithCoder(TypedUnarchiver& coder) override;
    bool decodeExplicitlyOrProperties(TypedUnarchiver& coder, Object*& properties) override;
    void initExplicitlyWithCoder(TypedUnarchiver& coder) override;

private:
    // Any object read where the value stands; what is not a string reads as none.
    void readValue(TypedUnarchiver& coder);
    void setValueRead(Object* object);

    Ref<String> value_;
    Ref<AttributedString> attributedValue_;
};

}  // namespace vx
