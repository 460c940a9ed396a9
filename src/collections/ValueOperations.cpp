/*
 * Lets a document compute with a property of a node, draw random numbers and ask for its own
 * closing. The operations declare their operands by key when they get their representant;
 * updateDefinition then checks the operands and condenses what it finds into a status, where 0
 * means defined. performOperation relies on that verdict: it answers irregular for another status,
 * so a definition must come before it. Query and VXRandom write their result into the
 * representant, which has to be a Parameter, while Return posts a close request for the
 * representant's document.
 */
#include "collections/ValueOperations.h"

#include <cmath>

#include "core/CloseRequest.h"
#include "core/NamedQuery.h"
#include "core/Quelcom.h"
#include "core/UndoRecorder.h"
#include "core/VXDocument.h"
#include "platform/Class.h"
#include "platform/Clock.h"
#include "platform/Dictionary.h"
#include "platform/Log.h"
#include "platform/Number.h"
#include "platform/String.h"
#include "platform/TypedArchiver.h"
#include "platform/TypedUnarchiver.h"
#include "values/Data.h"
#include "values/Parameter.h"

namespace vx {

VX_DEFINE_CLASS(Query, Operation, 0)
VX_DEFINE_CLASS(VXRandom, Operation, 0)
VX_DEFINE_CLASS(Return, Operation, 0)

namespace {

Parameter* numberOf(Quelcom* q) { return as<Parameter>(static_cast<Object*>(q)); }

// A number held by a dictionary value: a number node or a platform number.
bool numberIn(Object* value, float& out) {
    if (auto* p = as<Parameter>(value)) {
        out = p->value();
        return true;
    }
    if (auto* n = as<Number>(value)) {
        out = static_cast<float>(n->doubleValue());
        return true;
    }
    return false;
}

}  // namespace

// --- Query ------------------------------------------------------------------------------------------

Ref<Quelcom> Query::initWithRepresentant(Quelcom* node) {
    Ref<Quelcom> rep = Operation::initWithRepresentant(node);
    initOperandsWithKeys({"Reference"});
    return rep;
}

const Class& Query::expectedResult() const { return Parameter::staticClass(); }

void Query::setQueryKey(const std::string& key) {
    // An unchanged key returns here, so it records no undo step.
    if (key == queryKey_) return;
    const std::string old = queryKey_;
    Ref<Query> self(this);
    Quelcom* node = representant();
    // Recorded before the fields change. Undoing goes through this setter again, which derives the
    // selector and the direct flag anew and records the reverse change; self keeps the operation
    // alive as long as the recorded step.
    recordUndo(node && node->document() ? node->document()->undoRecorder() : nullptr, this, "setQueryKey:",
               make<String>(old).get(), [self, old] { self->setQueryKey(old); });
    directQuery_ = !key.empty() && key.back() == '!';
    // With the key "Width!" the flag is set and the selector is built from "Width", but queryKey_
    // keeps the mark, so that an archived key restores the flag too. The vx:: is needed because
    // the member querySelector hides the free function.
    querySelector_ = key.empty() ? std::string() : vx::querySelector(directQuery_ ? key.substr(0, key.size() - 1) : key);
    queryKey_ = key;
}

Quelcom* Query::reference() const { return directQuery_ ? directOperandForKey("Reference") : operandForKey("Reference"); }

void Query::updateDefinition() {
    uint32_t s = 0;
    uint32_t flavor = 3;
    if (querySelector_.empty()) {
        s = 2;
    } else if (Quelcom* r = reference(); !r) {
        s = 1;
    } else {
        float ignored = 0;
        // The dictionary is tried first but ranks last: a query method of the node (0) or of its
        // operation (1) replaces flavour 2 below. Status 2 is left for a reference where none of
        // the three answers, and for an empty key; status 1 means no reference.
        if (auto* d = as<Data>(static_cast<Object*>(r)); d && numberIn(d->valueForKey(queryKey_), ignored)) flavor = 2;
        if (findQuery(*r, querySelector_)) {
            flavor = 0;
        } else if (r->operation() && findQuery(*r->operation(), querySelector_)) {
            flavor = 1;
        } else if (flavor == 3) {
            s = 2;
        }
    }
    queryFlavor_ = flavor;
    setStatus(s);
    setDefined(s == 0);
}

uint32_t Query::performOperation() {
    Parameter* out = numberOf(representant());
    Quelcom* r = reference();
    if (status() != 0 || !out || !r) return result::kIrregular;
    // The definition kept only who answers, not the method, so the answer is looked up again here.
    // If it is gone since then, the result is 0 rather than irregular.
    float v = 0;
    switch (queryFlavor_) {
        case 2: {
            auto* d = as<Data>(static_cast<Object*>(r));
            if (!d || !numberIn(d->valueForKey(queryKey_), v)) v = 0;
            break;
        }
        case 0:
            if (const QueryMethod* q = findQuery(*r, querySelector_)) v = (*q)(*r);
            break;
        case 1:
            if (Operation* op = r->operation())
                if (const QueryMethod* q = findQuery(*op, querySelector_)) v = (*q)(*op);
            break;
        default: return result::kIrregular;
    }
    out->setValue(v);
    return result::kChanged;
}

void Query::encodeWithCoder(TypedArchiver& coder) const {
    Operation::encodeWithCoder(coder);
    Ref<String> key = make<String>(queryKey_);
    // An empty key is written as a null object, which initWithCoder passes over in silence. The
    // key follows the base class's data, and reading must keep that order.
    coder.encodeObject(queryKey_.empty() ? nullptr : key.get());
}

void Query::initWithCoder(TypedUnarchiver& coder) {
    Operation::initWithCoder(coder);
    Ref<Object> key = coder.decodeObject();
    if (auto* s = as<String>(key.get())) {
        setQueryKey(s->utf8());
    } else if (key) {
        vx::log("Query key that is not a text ignored");
    }
}

// --- VXRandom ---------------------------------------------------------------------------------------

VXRandom::VXRandom() { initRnd(); }

Ref<Quelcom> VXRandom::initWithRepresentant(Quelcom* node) {
    Ref<Quelcom> rep = Operation::initWithRepresentant(node);
    initOperandsWithKeys({"Min", "Max", "Trigger", "Serie"});
    setFlavor(1);
    initRnd();
    return rep;
}

const Class& VXRandom::expectedResult() const { return Parameter::staticClass(); }

void VXRandom::initRnd() { rnd_ = static_cast<double>(microsecondStamp()); }

const Class* VXRandom::vignetteClass() const { return Class::named("VRandom"); }

void VXRandom::updateDefinition() {
    Quelcom* minNode = operandForKey("Min");
    Quelcom* maxNode = operandForKey("Max");
    Quelcom* serie = operandForKey("Serie");
    Parameter* lo = numberOf(minNode);
    Parameter* hi = numberOf(maxNode);
    // The codes are distinct powers of two, so their sum tells the faults apart: a Min that is no
    // number together with a Max of -1 gives 256 + 1.
    uint32_t s = minNode && !lo ? 256 : 0;
    if (hi) {
        // Without a Min the lower bound is 0, so Max must be above 0. The negated comparison also
        // refuses NaN.
        if (!(hi->value() > (lo ? lo->value() : 0.0f))) s += 1;
    } else if (maxNode) {
        s += 512;
    } else if (lo) {
        s += 1;
    }
    if (serie && !numberOf(serie)) s += 2048;
    setStatus(s);
    setDefined(s == 0);
}

uint32_t VXRandom::performOperation() {
    Parameter* out = numberOf(representant());
    if (status() != 0 || !out) return result::kIrregular;
    Parameter* lo = numberOf(operandForKey("Min"));
    Parameter* hi = numberOf(operandForKey("Max"));
    const double w = lo ? double(hi->value()) - double(lo->value()) : (hi ? double(hi->value()) : 1.0);
    const double b = lo ? double(lo->value()) : 0.0;
    // The date is compared on the declared node, the seed read from the resolved one. An unchanged
    // date leaves the state running, so later draws continue the series instead of repeating its
    // first number.
    if (Quelcom* serie = directOperandForKey("Serie"); serie && serie->dateOfBirth() != currentDoB_) {
        currentDoB_ = serie->dateOfBirth();
        if (Parameter* seed = numberOf(operandForKey("Serie"))) rnd_ = seed->value();
    }
    rnd_ = std::fmod(kMultiplier * rnd_, kModulus);
    // The last eight digits of the state become a fraction of the width. From state 1 with Min 10
    // and Max 20, the state becomes 16807 and the draw 16807 * (10 / 100000000) + 10 = 10.0016807.
    const double draw = std::fmod(std::trunc(rnd_), 100000000.0) * (w / 100000000.0) + b;
    // Flavour 0 gives the lower bound itself, though the state has still moved on.
    out->setValue(static_cast<float>(flavor() != 0 ? draw : b));
    return result::kChanged;
}

void VXRandom::initWithCoder(TypedUnarchiver& coder) {
    Operation::initWithCoder(coder);
    initRnd();
    // Forgets the date last seen, so that a Serie with a date other than 0 seeds the generator
    // again at the next run.
    currentDoB_ = 0;
}

// --- Return -----------------------------------------------------------------------------------------

Ref<Quelcom> Return::initWithRepresentant(Quelcom* node) {
    Ref<Quelcom> rep = Operation::initWithRepresentant(node);
    initOperandsWithKeys({"Trigger", "Value"});
    return rep;
}

void Return::updateDefinition() {
    Quelcom* trigger = operandForKey("Trigger");
    const uint32_t s = !trigger ? 1 : (numberOf(trigger) ? 0 : 256);
    setStatus(s);
    setDefined(s == 0);
}

uint32_t Return::performOperation() {
    Parameter* trigger = numberOf(operandForKey("Trigger"));
    if (status() != 0 || !trigger) return result::kIrregular;
    // Zero, a negative number and NaN all stop here without a request. Above 0, a request is
    // posted at each run, not only at the first.
    if (!(trigger->value() > 0)) return 0;
    Quelcom* node = representant();
    if (auto* doc = node ? dynamic_cast<VXDocument*>(node->document()) : nullptr) postCloseRequest(doc);
    return result::kChanged;
}

}  // namespace vx
