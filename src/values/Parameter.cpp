/*
 * Gives a float node its undoable edit, its copy, its conversion from other objects and two
 * archive forms. The framed form puts the node's own data before the float, while the explicit
 * form is the bare float. Decoding must take the parts in the order encoding wrote them.
 */
#include "values/Parameter.h"

#include "core/UndoRecorder.h"
#include "platform/Class.h"
#include "platform/Numbers.h"
#include "platform/String.h"
#include "platform/TypedArchiver.h"
#include "platform/TypedUnarchiver.h"

namespace vx {

VX_DEFINE_CLASS(Parameter, Quelcom, 0)

void Parameter::commitValueChangedFrom(float from, float to) {
    // The undo closure owns a reference, so the parameter lives as long as the recorded action.
    // Undoing calls this method with the values swapped, which records the opposite change in
    // turn: 2 to 5 registers 5 to 2, and running that registers 2 to 5 again.
    Ref<Parameter> self(this);
    recordUndo(undoRecorder(), this, "commitValueChangedFrom:to:", nullptr,
               [self, from, to] { self->commitValueChangedFrom(to, from); });
    setValue(to);
}

Ref<Object> Parameter::copy() const {
    Ref<Parameter> p = withValue(scalar_);
    p->copyPropertiesFrom(*this);
    return p;
}

std::string Parameter::tagDescription() const { return formatC("%f", double(scalar_)); }

Ref<Parameter> Parameter::readFromData(Object* object) {
    if (auto* p = as<Parameter>(object)) return Ref<Parameter>(p);
    if (auto* s = as<String>(object)) return withValue(s->floatValue());
    return nullptr;
}

void Parameter::encodeWithCoder(TypedArchiver& coder) const {
    Quelcom::encodeWithCoder(coder);
    coder.encodeFloat(scalar_);
}

void Parameter::initWithCoder(TypedUnarchiver& coder) {
    Quelcom::initWithCoder(coder);
    scalar_ = coder.decodeFloat();
}

void Parameter::encodeExplicitlyWithCoder(TypedArchiver& coder) const { coder.encodeFloat(scalar_); }

// When the next group is not an "f", nothing is consumed and scalar_ keeps its present value.
void Parameter::decodeExplicitlyWithCoder(TypedUnarchiver& coder) {
    // Archives that carry no value inside the frame go straight on to the property dictionary.
    if (coder.peekGroupType() == std::optional<std::string>("f")) scalar_ = coder.decodeFloat();
}

void Parameter::initExplicitlyWithCoder(TypedUnarchiver& coder) { scalar_ = coder.decodeFloat(); }

}  // namespace vx
