/*
 * Stands for one node and presents it as the single operand of its operation. The constructor
 * gives each vignette its own VignetteProtocol, whose operands() goes from the operation to the
 * vignette and on to the node. Changing or decoding the representant therefore drops the operands
 * cache.
 */
#include "core/Vignette.h"

#include "platform/Class.h"
#include "platform/TypedArchiver.h"
#include "platform/TypedUnarchiver.h"

namespace vx {

VX_DEFINE_CLASS(Vignette, Quelcom, 0)
VX_DEFINE_CLASS(UnknownVignette, Vignette, 0)
// Never made by name: only a vignette makes its own.
VX_DEFINE_ABSTRACT_CLASS_NAMED(VignetteProtocol, "VignetteProtocol", Operation, 0)

Vignette::Vignette() { initWithOperation(make<VignetteProtocol>().get()); }

void Vignette::setRepresentant(Quelcom* node) {
    representant_ = node;
    operation()->invalidateOperandsCache();
}

void Vignette::encodeWithCoder(TypedArchiver& coder) const {
    Quelcom::encodeWithCoder(coder);
    coder.encodeObject(representant_.get());
    coder.encodePoint(0.0f, 0.0f);
    coder.encodeChar(0);
}

void Vignette::initWithCoder(TypedUnarchiver& coder) {
    Quelcom::initWithCoder(coder);
    representant_ = Ref<Quelcom>(as<Quelcom>(coder.decodeObject().get()));
    float x = 0, y = 0;
    coder.decodePoint(x, y);  // the diagram position is not kept
    // The extra object is decoded only to move the stream past it, so that what follows is read
    // from the right place.
    if (coder.decodeChar() != 0) coder.decodeObject();
    operation()->invalidateOperandsCache();
}

void UnknownVignette::initWithCoder(TypedUnarchiver& coder) {
    Vignette::initWithCoder(coder);
    coder.skipToEndOfObject();
}

const std::vector<Quelcom*>& VignetteProtocol::operands() {
    // Rebuilt on every call, so a reference returned earlier shows the new list; without a node it
    // is empty.
    list_.clear();
    auto* v = dynamic_cast<Vignette*>(representant());
    if (v && v->representant()) list_.push_back(v->representant());
    return list_;
}

const Class& VignetteProtocol::expectedResult() const { return Quelcom::staticClass(); }

}  // namespace vx
