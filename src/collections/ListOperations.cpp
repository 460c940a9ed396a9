/*
 * Implements five list and number operations on one pattern: initWithRepresentant names the
 * operands, updateDefinition adds up a status from missing or wrongly typed ones, and
 * performOperation gives up unless that status is 0. The definition step must therefore come
 * first. Results go to the representant, as an indirection, new content or a value. Accumulator is
 * the one that builds on the result of its earlier computations; the others work from their
 * operands afresh.
 */
#include "collections/ListOperations.h"

#include <cstdint>
#include <limits>

#include "collections/Container.h"
#include "core/IntegerBounds.h"
#include "core/Quelcom.h"
#include "platform/Class.h"
#include "values/Parameter.h"

namespace vx {

VX_DEFINE_CLASS(Select, Operation, 0)
VX_DEFINE_CLASS(Flatten, Operation, 0)
VX_DEFINE_CLASS(Permute, Operation, 0)
VX_DEFINE_CLASS(Clamp, Operation, 0)
VX_DEFINE_CLASS(Accumulator, Operation, 0)

namespace {

Container* containerOf(Quelcom* q) { return as<Container>(static_cast<Object*>(q)); }
Parameter* numberOf(Quelcom* q) { return as<Parameter>(static_cast<Object*>(q)); }

// 0 when absent or of the class, `code` when present and of another.
uint32_t wrongClass(Quelcom* q, bool ok, uint32_t code) { return q && !ok ? code : 0; }


}  // namespace

// --- Select -----------------------------------------------------------------------------------------

Ref<Quelcom> Select::initWithRepresentant(Quelcom* node) {
    Ref<Quelcom> rep = Operation::initWithRepresentant(node);
    initOperandsWithKeys({"Container", "Index"});
    return rep;
}

void Select::updateDefinition() {
    Quelcom* c = operandForKey("Container");
    Quelcom* i = operandForKey("Index");
    // The codes are separate bits, so their sum keeps every cause readable: no "Container" and a
    // wrongly typed "Index" give 1 + 512 = 513. A missing "Index" adds nothing and is read as 0
    // later.
    uint32_t s = !c ? 1 : wrongClass(c, containerOf(c) != nullptr, 256);
    s += wrongClass(i, numberOf(i) != nullptr, 512);
    setStatus(s);
    setDefined(s == 0);
}

uint32_t Select::performOperation() {
    Container* c = containerOf(operandForKey("Container"));
    if (status() != 0 || !c) return result::kIrregular;
    Parameter* i = numberOf(operandForKey("Index"));
    const double v = i ? i->value() : 0.0;
    // Negative values are refused before truncation, which would turn -0.5 into the valid index 0.
    // The empty container is refused here as well, as its range would run from 0 to -1.
    if (v < 0 || c->count() == 0) return result::kIrregular;
    // With three members, 2.7 selects index 2 and 3.0 selects nothing.
    const std::optional<int64_t> index = truncatedInRange(v, 0, int64_t(c->count()) - 1);
    if (!index) return result::kIrregular;
    representant()->setIndirection(c->objertAtIndex(size_t(*index)));
    return result::kChanged;
}

// --- Flatten ----------------------------------------------------------------------------------------

Ref<Quelcom> Flatten::initWithRepresentant(Quelcom* node) {
    Ref<Quelcom> rep = Operation::initWithRepresentant(node);
    initOperandsWithKeys({"Source"});
    return rep;
}

const Class& Flatten::expectedResult() const { return Container::staticClass(); }

void Flatten::updateDefinition() {
    Quelcom* src = operandForKey("Source");
    const uint32_t s = !src ? 1 : wrongClass(src, containerOf(src) != nullptr, 256);
    setStatus(s);
    setDefined(s == 0);
}

uint32_t Flatten::performOperation() {
    Container* src = containerOf(operandForKey("Source"));
    Container* out = containerOf(representant());
    if (status() != 0 || !src || !out) return result::kIrregular;
    // Gathered apart and handed over at the end, so that no content changes while the source is
    // walked. Only one level is opened: [a, [b, [c]]] gives [a, b, [c]].
    Container::NodeList members;
    for (const Ref<Quelcom>& m : src->content()) {
        // The result container, when it is itself a direct member of the source, is neither opened
        // nor added: it fails this test and the next one.
        if (Container* inner = containerOf(m.get()); inner && inner != out) {
            for (const Ref<Quelcom>& n : inner->content()) members.push_back(n);
        } else if (m.get() != out) {
            members.push_back(m);
        }
    }
    out->setContent(std::move(members));
    return result::kChanged;
}

// --- Permute ----------------------------------------------------------------------------------------

Ref<Quelcom> Permute::initWithRepresentant(Quelcom* node) {
    Ref<Quelcom> rep = Operation::initWithRepresentant(node);
    initOperandsWithKeys({"Source", "Table"});
    return rep;
}

const Class& Permute::expectedResult() const { return Container::staticClass(); }

void Permute::updateDefinition() {
    Quelcom* src = operandForKey("Source");
    Quelcom* table = operandForKey("Table");
    uint32_t s = !src ? 1 : wrongClass(src, containerOf(src) != nullptr, 256);
    // A missing "Table" is no error; the members then pass through in their order.
    s += wrongClass(table, containerOf(table) != nullptr, 512);
    setStatus(s);
    setDefined(s == 0);
}

uint32_t Permute::performOperation() {
    Container* src = containerOf(operandForKey("Source"));
    Container* out = containerOf(representant());
    if (status() != 0 || !src || !out) return result::kIrregular;
    // A working copy, so the moves leave "Source" as it is.
    Container::NodeList members(src->content().begin(), src->content().end());
    if (Container* table = containerOf(operandForKey("Table"))) {
        constexpr int64_t kMax = std::numeric_limits<uint32_t>::max();
        for (const Ref<Quelcom>& entry : table->content()) {
            Container* pair = containerOf(entry.get());
            // An entry that is no pair of numbers, or whose indices do not fit, is skipped without
            // making the result irregular.
            if (!pair || pair->count() != 2) continue;
            Parameter* from = numberOf(pair->objertAtIndex(0));
            Parameter* to = numberOf(pair->objertAtIndex(1));
            if (!from || !to) continue;
            const std::optional<int64_t> f = truncatedInRange(from->value(), 0, kMax);
            const std::optional<int64_t> t = truncatedInRange(to->value(), 0, kMax);
            // "to" may equal the size, which moves the member to the end; "from" must name an
            // existing member. Both are tested against the list as earlier entries left it.
            if (!f || !t || size_t(*f) >= members.size() || size_t(*t) > members.size()) continue;
            Ref<Quelcom> moved = members[size_t(*f)];
            members.insert(members.begin() + std::ptrdiff_t(*t), moved);
            // "to" counts positions before the member is taken out. In [a, b, c, d], (0, 3)
            // inserts a before d and erases index 0, giving [b, c, a, d]. For (3, 1) the insertion
            // pushes the old d to index 4, hence the + 1, giving [a, d, b, c]. Equal indices
            // change nothing.
            members.erase(members.begin() + std::ptrdiff_t(*t < *f ? *f + 1 : *f));
        }
    }
    out->setContent(std::move(members));
    return result::kChanged;
}

// --- Clamp ------------------------------------------------------------------------------------------

Ref<Quelcom> Clamp::initWithRepresentant(Quelcom* node) {
    Ref<Quelcom> rep = Operation::initWithRepresentant(node);
    initOperandsWithKeys({"Reference parameter", "Lower Limit", "Upper Limit"});
    return rep;
}

const Class& Clamp::expectedResult() const { return Parameter::staticClass(); }

void Clamp::updateDefinition() {
    Quelcom* ref = operandForKey("Reference parameter");
    Quelcom* lowNode = operandForKey("Lower Limit");
    Quelcom* highNode = operandForKey("Upper Limit");
    Parameter* low = numberOf(lowNode);
    Parameter* high = numberOf(highNode);
    uint32_t s = wrongClass(lowNode, low != nullptr, 512);
    if (high) {
        // The upper limit must be strictly above the lower one, or above 0 when there is no lower
        // number, so an upper limit of -1 alone is refused. Written as a negated comparison, it
        // refuses NaN too.
        if (!(high->value() > (low ? low->value() : 0.0f))) s += 2;
    } else if (highNode) {
        s += 1024;
    }
    // At least one limit has to be a number. This cannot add 2 a second time, since the test above
    // needs an upper number and this one needs none.
    if (!high && !low) s += 2;
    s += !ref ? 1 : wrongClass(ref, numberOf(ref) != nullptr, 256);
    setStatus(s);
    setDefined(s == 0);
}

uint32_t Clamp::performOperation() {
    Parameter* ref = numberOf(operandForKey("Reference parameter"));
    Parameter* out = numberOf(representant());
    if (status() != 0 || !ref || !out) return result::kIrregular;
    float x = ref->value();
    if (Parameter* low = numberOf(operandForKey("Lower Limit")); low && x < low->value()) x = low->value();
    if (Parameter* high = numberOf(operandForKey("Upper Limit")); high && x > high->value()) x = high->value();
    // An unchanged value answers 0 and leaves the result node unwritten.
    if (x == out->value()) return 0;
    out->setValue(x);
    return result::kChanged;
}

// --- Accumulator ------------------------------------------------------------------------------------

Ref<Quelcom> Accumulator::initWithRepresentant(Quelcom* node) {
    Ref<Quelcom> rep = Operation::initWithRepresentant(node);
    initOperandsWithKeys({"Source", "Minimun", "Maximun", "Trigger", "Reset"});
    return rep;
}

const Class& Accumulator::expectedResult() const { return Container::staticClass(); }

void Accumulator::updateDefinition() {
    uint32_t s = operandForKey("Source") ? 0 : 1;
    struct {
        const char* key;
        uint32_t code;
    } const numbers[] = {{"Minimun", 512}, {"Maximun", 1024}, {"Trigger", 4096}, {"Reset", 2048}};
    // Each operand has its own bit and all may be missing. A wrongly typed "Minimun" and "Trigger"
    // together give 512 + 4096 = 4608.
    for (const auto& n : numbers) {
        Quelcom* q = operandForKey(n.key);
        s += wrongClass(q, numberOf(q) != nullptr, n.code);
    }
    setStatus(s);
    setDefined(s == 0);
}

uint32_t Accumulator::performOperation() {
    Container* out = containerOf(representant());
    Quelcom* src = operandForKey("Source");
    if (status() != 0 || !out || !src) return result::kIrregular;
    // A trigger at or below 0 skips the whole step, including a pending reset; without a trigger
    // every computation goes on.
    if (Parameter* trigger = numberOf(operandForKey("Trigger")); trigger && trigger->value() <= 0) return 0;
    // A reset takes the place of the append, so that computation adds no copy.
    if (Parameter* reset = numberOf(operandForKey("Reset")); reset && reset->value() > 0) {
        out->removeAllObjects();
    } else {
        // A copy is stored so that each member keeps the value of its own moment, not the later
        // ones of "Source".
        Ref<Quelcom> copy = src->copyNode();
        out->addObject(copy.get());
    }
    // One removal balances the one append: with a maximum of 3, [a, b, c] becomes [a, b, c, d] and
    // then [b, c, d].
    if (Parameter* most = numberOf(operandForKey("Maximun")); most && double(most->value()) < double(out->count()))
        out->removeObjectAtIndex(0);
    // The list keeps what was added even when this answers irregular, so it can fill up: with a
    // minimum of 3 and an empty start, the first two computations are irregular and the third is
    // not.
    if (Parameter* least = numberOf(operandForKey("Minimun")); least && double(least->value()) > double(out->count()))
        return result::kIrregular;
    return result::kChanged;
}

}  // namespace vx
