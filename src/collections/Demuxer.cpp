/*
 * Splits one value into a list of output nodes that is grown, renamed and shortened during the
 * run. Both performOperation methods walk their source in order, call insertCoupleAtIndex when the
 * list is too short, and point each output at its value through an indirection. They finish in
 * trimAndQueue, which drops the surplus and hands the remaining outputs to the document.
 * updateDefinition has to come first, since it links the outputs to the node and sets the status
 * that a run tests. Insertions and removals both pass through logMove.
 */
#include "collections/Demuxer.h"

#include <cstdlib>

#include "collections/Container.h"
#include "core/Quelcom.h"
#include "core/VXDocument.h"
#include "core/VXUndoManager.h"
#include "platform/Array.h"
#include "platform/Class.h"
#include "platform/Dictionary.h"
#include "platform/Log.h"
#include "platform/String.h"
#include "platform/TypedArchiver.h"
#include "platform/TypedUnarchiver.h"
#include "values/Data.h"
#include "values/Parameter.h"
#include "values/VXText.h"

namespace vx {

VX_DEFINE_CLASS(Demuxer, Operation, 0)
VX_DEFINE_CLASS(Unpack, Demuxer, 0)

namespace {

VXDocument* documentOf(const Quelcom* node) { return node ? dynamic_cast<VXDocument*>(node->document()) : nullptr; }
Data* dataOf(Quelcom* q) { return as<Data>(static_cast<Object*>(q)); }
Container* containerOf(Quelcom* q) { return as<Container>(static_cast<Object*>(q)); }

// A text stands for a number when nothing but digits, points and minus signs remain of it.
bool readsAsNumber(const std::string& text) {
    if (text.empty()) return false;
    // Only the characters are looked at: "-12.5" passes, while "1e3" and "+4" stay text.
    return text.find_first_not_of("0123456789.-") == std::string::npos;
}

}  // namespace

Demuxer::Demuxer() = default;
Demuxer::~Demuxer() = default;

Ref<Quelcom> Demuxer::initWithRepresentant(Quelcom* node) {
    Ref<Quelcom> rep = Operation::initWithRepresentant(node);
    initOperandsWithKeys({"Data", "Keys"});
    return rep;
}

// The pointers are borrowed: results_ holds the references, so they must not be kept across a
// removal.
std::vector<Quelcom*> Demuxer::outputs() const {
    std::vector<Quelcom*> out;
    out.reserve(results_.size());
    for (const Ref<Quelcom>& r : results_) out.push_back(r.get());
    return out;
}

void Demuxer::logMove(uint32_t from, uint32_t to) {
    VXDocument* doc = documentOf(representant());
    VXUndoManager* undo = doc ? doc->undoManager() : nullptr;
    // Edits made while an undo or redo is running are left out of the move log.
    if (undo && (undo->isUndoing() || undo->isRedoing())) {
        log("BubbleOp jumping over movedOp++");
        return;
    }
    // Both lists grow together, because one index reads a move from the two. An insertion has
    // kNotFound as its origin and a removal has it as its destination.
    movResFrom_.push_back(from);
    movResTo_.push_back(to);
}

void Demuxer::insertCoupleAtIndex(uint32_t index, const std::string& name) {
    Quelcom* node = representant();
    Ref<Quelcom> out = make<Quelcom>();
    Ref<Operation> op = make<Operation>();
    op->initWithRepresentant(out.get());
    out->setOperation(op.get());
    // This back link marks the output as belonging to the node; removal and willDie compare it
    // before clearing it.
    out->setSpecialLink(node);
    out->setName(name);
    if (node) {
        if (node->bubble()) out->setBubble(node->bubble());
        if (node->document()) out->setDocument(node->document());
    }
    // The operand key is declared before connect uses it.
    op->initOperandsWithKeys({kOutputKey});
    if (node) op->connect(node, kOutputKey);
    // An index past the end is clamped, and the clamped value is what gets logged: index 9 with
    // two outputs inserts and logs 2.
    const size_t at = std::min<size_t>(index, results_.size());
    results_.insert(results_.begin() + std::ptrdiff_t(at), out);
    logMove(kNotFound, static_cast<uint32_t>(at));
}

void Demuxer::removeCoupleAtIndex(uint32_t index) {
    if (index >= results_.size()) return;
    // This reference keeps the output alive after the erase, for the steps below.
    Ref<Quelcom> out = results_[index];
    results_.erase(results_.begin() + std::ptrdiff_t(index));
    // A link that now names another node is left untouched.
    if (out->specialLink() == representant()) out->setSpecialLink(nullptr);
    if (out->document()) out->deleteQuelcom();
    logMove(index, kNotFound);
}

// Removing from the end keeps the indices of the remaining outputs: with five outputs and a count
// of three, 4 goes first, then 3. The outputs that stay are queued whether or not they changed,
// but only if the node has a document.
void Demuxer::trimAndQueue(size_t count) {
    while (results_.size() > count) removeCoupleAtIndex(static_cast<uint32_t>(results_.size() - 1));
    if (VXDocument* doc = documentOf(representant())) {
        std::vector<Quelcom*> outs = outputs();
        doc->addToPendingUpdate(outs, true);
    }
}

// Brings the outputs in line with the node's present document and bubble, which may differ from
// those at insertion. A decoded list is also linked here, since initWithCoder only restores the
// nodes.
void Demuxer::attachOutputs() {
    Quelcom* node = representant();
    if (!node) return;
    for (const Ref<Quelcom>& out : results_) {
        out->setSpecialLink(node);
        if (node->document() && out->document() != node->document()) out->setDocument(node->document());
        if (node->bubble() && out->bubble() != node->bubble()) out->setBubble(node->bubble());
    }
}

void Demuxer::updateDefinition() {
    attachOutputs();
    Quelcom* data = operandForKey("Data");
    Quelcom* keys = operandForKey("Keys");
    // A missing operand and one of the wrong kind are kept apart. Two missing operands still give
    // 1 because that bit is combined with OR, while two wrong ones give 256 + 512 = 768.
    uint32_t s = !data ? 1 : (dataOf(data) ? 0 : 256);
    if (!keys) s |= 1;
    else if (!dataOf(keys)) s += 512;
    setStatus(s);
    setDefined(s == 0);
}

uint32_t Demuxer::performOperation() {
    Data* data = dataOf(operandForKey("Data"));
    Data* keys = dataOf(operandForKey("Keys"));
    if (status() != 0 || !data || !keys) return result::kIrregular;
    Ref<Data> keyDic = Data::readFromData(keys->valueForKey("KEYS"));
    // If "KEYS" cannot be read as a dictionary, there are no names, n stays 0 and the trim at the
    // end removes the outputs.
    Array* names = keyDic ? Data::keysOf(keyDic->myDic()) : nullptr;
    size_t n = 0;
    if (names) {
        for (const Ref<Object>& k : *names) {
            auto* key = as<String>(k.get());
            if (!key) continue;  // a key that is no text names no output
            // Counts text keys only, so the outputs stay contiguous: the keys "a", a number and
            // "b" fill outputs 0 and 1.
            const uint32_t i = static_cast<uint32_t>(n++);
            if (results_.size() < i + 1) insertCoupleAtIndex(i, key->utf8());
            Quelcom* out = results_[i].get();
            // Outputs are reused by position, not by name, so a changed key order renames them.
            if (out->nameText() != key->utf8()) out->setName(key->utf8());
            Object* v = data->valueForKey(key->utf8());
            // The value stored in the key dictionary serves as the default when the data lacks the
            // key.
            if (!v) v = keyDic->valueForKey(key->utf8());
            // A node is aliased directly, whereas a dictionary or a text is first wrapped in a new
            // value node. The text "12.5" becomes a parameter and "abc" becomes a text node.
            if (auto* node = as<Quelcom>(v)) {
                out->setIndirection(node);
            } else if (auto* dic = as<Dictionary>(v)) {
                Ref<Data> d = Data::dataWithDictionary(*dic);
                out->setIndirection(d.get());
            } else if (auto* text = as<String>(v)) {
                if (readsAsNumber(text->utf8())) {
                    Ref<Parameter> p = Parameter::withValue(text->floatValue());
                    out->setIndirection(p.get());
                } else {
                    Ref<VXText> t = VXText::withString(text->utf8());
                    out->setIndirection(t.get());
                }
            }
            out->setForcedUpdate();
        }
    }
    trimAndQueue(n);
    return result::kChanged;
}

void Demuxer::willDie() {
    // The outputs drop their link to the dying node, except those already linked elsewhere.
    for (const Ref<Quelcom>& r : results_)
        if (r->specialLink() == representant()) r->setSpecialLink(nullptr);
}

void Demuxer::encodeWithCoder(TypedArchiver& coder) const {
    Operation::encodeWithCoder(coder);
    Ref<MutableArray> list = make<MutableArray>();
    for (const Ref<Quelcom>& r : results_) list->addObject(r.get());
    // The list follows the base operation's data, and initWithCoder must read in the same order.
    coder.encodeObject(list.get());
}

void Demuxer::initWithCoder(TypedUnarchiver& coder) {
    Operation::initWithCoder(coder);
    Ref<Object> list = coder.decodeObject();
    results_.clear();
    // Anything but a list leaves no outputs, and entries that are not nodes are dropped.
    if (auto* a = as<Array>(list.get()))
        for (const Ref<Object>& o : *a)
            if (auto* q = as<Quelcom>(o.get())) results_.emplace_back(q);
    if (Quelcom* node = representant(); node && node->bubble()) node->setBubble(node->bubble());
}

// --- Unpack -----------------------------------------------------------------------------------------

void Unpack::updateDefinition() {
    attachOutputs();
    Quelcom* data = operandForKey("Data");
    Quelcom* keys = operandForKey("Keys");
    uint32_t s = !data ? 1 : (containerOf(data) ? 0 : 256);
    // "Keys" is optional here: only one of the wrong kind counts against the status.
    if (keys && !containerOf(keys)) s += 512;
    setStatus(s);
    setDefined(s == 0);
}

uint32_t Unpack::performOperation() {
    Container* data = containerOf(operandForKey("Data"));
    Container* keys = containerOf(operandForKey("Keys"));
    if (status() != 0 || !data) return result::kIrregular;
    // Widened to 64 bits before the absolute value is taken, as the lowest 32-bit mode has no
    // positive counterpart in 32 bits.
    int64_t n = unpackMode_ == 0 ? int64_t(data->count()) : std::llabs(int64_t(unpackMode_));
    // Cut before the loop, since each missing output would create a node and an operation.
    if (n > kMaxOutputs) {
        log("Unpack of " + std::to_string(n) + " outputs cut to " + std::to_string(kMaxOutputs));
        n = kMaxOutputs;
    }
    const bool fromEnd = unpackMode_ < 0;
    auto memberOf = [&](Container* c, size_t i) -> Quelcom* {
        // The bounds test also protects the subtraction below from wrapping. Counting from the end
        // of five members, i = 0 gives index 4 and i = 1 gives index 3.
        if (!c || i >= c->count()) return nullptr;
        return c->objertAtIndex(fromEnd ? c->count() - i - 1 : i);
    };
    for (size_t i = 0; i < size_t(n); ++i) {
        const std::string name = !fromEnd ? "Item #" + std::to_string(i) : (i == 0 ? "Item n" : "Item n-" + std::to_string(i));
        if (outputCount() < i + 1) insertCoupleAtIndex(static_cast<uint32_t>(i), name);
        Quelcom* out = outputAt(i);
        if (out->nameText() != name) out->setName(name);
        // Past the end of the data, the fallback uses the same i and does not start again at 0:
        // with two data members and mode 3, output 2 takes member 2 of "Keys".
        Quelcom* member = i < data->count() ? memberOf(data, i) : memberOf(keys, i);
        if (!member) {
            // An output without a member stays in the list, marked not regular, so the later
            // outputs keep their positions.
            out->setRegular(false);
            continue;
        }
        out->setIndirection(member);
        out->setForcedUpdate();
    }
    trimAndQueue(size_t(n));
    return result::kChanged;
}

void Unpack::encodeWithCoder(TypedArchiver& coder) const {
    Demuxer::encodeWithCoder(coder);
    // Written after the Demuxer data, and read back in that order.
    coder.encodeInt(unpackMode_);
}

void Unpack::initWithCoder(TypedUnarchiver& coder) {
    Demuxer::initWithCoder(coder);
    unpackMode_ = coder.decodeInt();
}

}  // namespace vx
