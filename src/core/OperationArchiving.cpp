// The operation frame of archives.
#include "core/Operation.h"
#include "core/Quelcom.h"
#include "core/VXResourceInfo.h"
#include "platform/Array.h"
#include "platform/Dictionary.h"
#include "platform/String.h"
#include "platform/TypedArchiver.h"
#include "platform/TypedUnarchiver.h"

namespace vx {

void Operation::encodeWithCoder(TypedArchiver& coder) const {
    // Written operands are the resolved ones of the moment (the first pass of the writer has
    // resolved them already for the second).
    if (!coder.isSecondPass()) const_cast<Operation*>(this)->resolveIndirections();
    coder.encodeObject(representant_);
    coder.encodeObject(nullptr);  // extensions are not written
    if (tableMade_) encodeOperandTable(coder);
    else coder.encodeObject(nullptr);
    coder.encodeUnsigned(flavor_);
    coder.encodeObject(resourceInfo());
    coder.encodeUnsigned(debugState_);
}

namespace {

// Slots that a dictionary holds one for one: each with a couple, no key twice. Longer tables
// are left to the dictionary itself.
template <class Slots>
bool slotsAreDistinct(const Slots& slots) {
    if (slots.size() > 16) return false;
    for (size_t i = 0; i < slots.size(); ++i) {
        if (!slots[i].couple) return false;
        for (size_t j = 0; j < i; ++j)
            if (slots[j].key.str() == slots[i].key.str()) return false;
    }
    return true;
}

}  // namespace

void Operation::encodeOperandTable(TypedArchiver& coder) const {
    const auto& slots = table_->myOperands;
    if (slotsAreDistinct(slots)) {
        // The dictionary a MutableDictionary of these slots would write (a new string for each
        // key), without making it: a save meets every operation twice.
        coder.encodeNewObject(MutableDictionary::staticClass(), [&] {
            coder.encodeInt(static_cast<int32_t>(slots.size()));
            for (const Slot& s : slots) {
                coder.encodeNewString(s.key.str());
                coder.encodeObject(s.couple.get());
            }
        });
        return;
    }
    auto table = make<MutableDictionary>();
    for (const Slot& s : slots) table->setObject(Ref<Object>(s.couple.get()), std::string_view(s.key.str()));
    coder.encodeObject(table.get());
}

void Operation::initWithCoder(TypedUnarchiver& coder) {
    const int v = coder.versionForClassName("Operation");
    // Links where the operation keeps none or takes its own count: the reader holds what it read.
    Object* rep = coder.decodeObjectLink();
    if (auto* node = as<Quelcom>(rep)) {
        representant_ = node;
        node->setOperation(this);
    }
    Object* other = coder.decodeObjectLink();
    if (table_->rare) table_->rare->otherRep.clear();
    if (auto* list = as<Array>(other))
        for (const Ref<Object>& o : list->objects())
            if (auto* q = as<Quelcom>(o.get())) table_->rareFields().otherRep.emplace_back(q);

    // Copied into the slots below; the reader may let the table go once the operation is read.
    Object* table = coder.decodeTransientObjectLink();
    table_->myOperands.clear();
    if (auto* d = as<Dictionary>(table)) {
        tableMade_ = true;
        table_->myOperands.reserve(d->count());
        for (const auto& e : d->entries()) {
            auto* key = as<String>(e.key.get());
            auto* couple = as<Couple>(e.value.get());
            if (key && couple) table_->myOperands.push_back(Slot{KeyText(key->utf8()), Ref<Couple>(couple)});
        }
    }
    flavor_ = coder.decodeUnsigned();
    if (v >= 1) setResourceInfo(as<VXResourceInfo>(coder.decodeObjectLink()));
    debugState_ = v >= 2 ? coder.decodeUnsigned() : 0;
    invalidateOperandsCache();
}

}  // namespace vx
