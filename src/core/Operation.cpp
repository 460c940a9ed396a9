/*
 * Keeps an operation's named slots, each holding a couple with a declared node (param) and the
 * node it currently resolves to (point), and keeps those nodes' user links to the representant in
 * step. Edits to the slots mark one shared operand cache stale, and the next reader rebuilds it,
 * together with the small inline mirror and the generation count that subclasses compare. Keys
 * must be declared before anything is connected to them. Connecting then records undo, moves the
 * user links, writes the couple and resolves indirections again, in that order.
 */
#include "core/Operation.h"

#include <algorithm>
#include <cstdio>

#include "core/DocumentHooks.h"
#include "core/Quelcom.h"
#include "core/UndoRecorder.h"
#include "core/VXResourceInfo.h"
#include "platform/Array.h"
#include "platform/Blocks.h"
#include "platform/Class.h"
#include "platform/Log.h"

namespace vx {

VX_DEFINE_CLASS(Operation, Object, 2)

namespace {
// Operations with more declared slots than this keep a multiplicity table with their cache.
constexpr size_t kMultiplicityLimit = 8;
}  // namespace

// The table exists from construction on, so the other methods dereference table_ without a test;
// only its rare part may be absent.
Operation::Operation() : table_(new Table) {}

void* Operation::Table::operator new(std::size_t bytes) { return allocateBlock(bytes, BlockKind::objects); }
void Operation::Table::operator delete(void* p, std::size_t bytes) noexcept { releaseBlock(p, bytes, BlockKind::objects); }

// Allocates on first use, so code that only reads tests table_->rare instead of calling this.
Operation::Rare& Operation::Table::rareFields() {
    if (!rare) rare = std::make_unique<Rare>();
    return *rare;
}

Operation::~Operation() = default;

// A given node is only recorded here. Without one, the node is created from expectedResult(), with
// a plain Quelcom as fallback when the created object is not a Quelcom, and initWithOperation ties
// it to this operation. representant_ is a raw pointer, so the caller has to hold the returned
// Ref.
Ref<Quelcom> Operation::initWithRepresentant(Quelcom* node) {
    invalidateOperandsCache();
    debugState_ = 0;
    if (node) {
        setRepresentant(node);
        return Ref<Quelcom>(node);
    }
    Ref<Object> made = expectedResult().create();
    Ref<Quelcom> rep(as<Quelcom>(made.get()));
    if (!rep) rep = make<Quelcom>();
    rep->initWithOperation(this);
    return rep;
}

void Operation::initOperandsWithKeys(std::initializer_list<std::string_view> keys) {
    // addOperandWithKey also sets tableMade_, so a key added beforehand trips this assertion,
    // while keys may still be added one by one afterwards.
    VX_ASSERT(!tableMade_, "Operation already has its operands defined !");
    tableMade_ = true;
    for (std::string_view k : keys) addOperandWithKey(k);
    invalidateOperandsCache();
}

void Operation::initOperandsWithKeys(const std::vector<std::string>& keys) {
    VX_ASSERT(!tableMade_, "Operation already has its operands defined !");
    tableMade_ = true;
    for (const std::string& k : keys) addOperandWithKey(k);
    invalidateOperandsCache();
}

// A new key goes to the end of the declaration order; a known key keeps its position but gets a
// fresh, empty couple. No undo is recorded for either.
void Operation::addOperandWithKey(std::string_view key) {
    tableMade_ = true;
    for (Slot& s : table_->myOperands)
        if (s.key == key) {
            // The platform's dictionary replaces the value of an existing key.
            connectCouple(s.couple.get(), nullptr);
            s.couple = make<Couple>();
            invalidateOperandsCache();
            return;
        }
    table_->myOperands.push_back(Slot{KeyText(key), make<Couple>()});
    invalidateOperandsCache();
}

void Operation::removeOperandWithKey(std::string_view key) {
    for (auto it = table_->myOperands.begin(); it != table_->myOperands.end(); ++it)
        if (it->key == key) {
            // The nodes of the dropped slots no longer count the representant.
            connectCouple(it->couple.get(), nullptr);
            // Erasing invalidates the iterator, hence the immediate break.
            table_->myOperands.erase(it);
            break;
        }
    invalidateOperandsCache();
}

// Drops every node of a couple (single or rows) from the user links, without undo.
void Operation::connectCouple(Couple* couple, Quelcom* node) {
    if (!couple || !representant_) return;
    // A node declared in two rows is released twice, matching the one isOperandOf made for each
    // connection.
    if (couple->isRowKey()) {
        for (size_t r = 0; r < couple->rowCount(); ++r)
            if (Quelcom* old = couple->row(r)->param()) old->isNoLongerOperandOf(representant_);
    } else if (Quelcom* old = couple->param()) {
        old->isNoLongerOperandOf(representant_);
    }
}

// The answer points into the myOperands vector, so it is good only until a slot is added or
// removed.
const Operation::Slot* Operation::slotFor(std::string_view key) const noexcept {
    for (const Slot& s : table_->myOperands)
        if (s.key == key) return &s;
    return nullptr;
}

Couple* Operation::coupleForKey(std::string_view key) const {
    const Slot* s = slotFor(key);
    return s ? s->couple.get() : nullptr;
}

// A row key answers null here, because its couple stands for a list and has no single node to
// give.
Quelcom* Operation::operandForKey(std::string_view key) const {
    Couple* c = coupleForKey(key);
    return c && !c->isRowKey() ? c->point() : nullptr;
}

Quelcom* Operation::operandForKey(std::string_view key, size_t row) const {
    Couple* c = coupleForKey(key);
    Couple* r = c ? c->row(row) : nullptr;
    return r ? r->point() : nullptr;
}

Quelcom* Operation::directOperandForKey(std::string_view key) const {
    Couple* c = coupleForKey(key);
    return c && !c->isRowKey() ? c->param() : nullptr;
}

Quelcom* Operation::directOperandForKey(std::string_view key, size_t row) const {
    Couple* c = coupleForKey(key);
    Couple* r = c ? c->row(row) : nullptr;
    return r ? r->param() : nullptr;
}

std::vector<std::string> Operation::keys() const {
    std::vector<std::string> out;
    out.reserve(table_->myOperands.size());
    for (const Slot& s : table_->myOperands) out.push_back(s.key.str());
    return out;
}

// A node declared under "x" and in rows 0 and 2 of "list" gives "x", "list #0" and "list #2". The
// row names are labels: slotFor would not find them as keys.
std::vector<std::string> Operation::keysForOperandsIdenticalTo(const Quelcom* node) const {
    std::vector<std::string> out;
    if (!node) return out;
    for (const Slot& s : table_->myOperands) {
        const Couple* c = s.couple.get();
        if (c->isRowKey()) {
            for (size_t r = 0; r < c->rowCount(); ++r)
                if (c->row(r)->param() == node) out.push_back(s.key.str() + " #" + std::to_string(r));
        } else if (c->param() == node) {
            out.push_back(s.key.str());
        }
    }
    return out;
}

// Fills two parallel lists, so operandCouples[i] is the couple that declares operandsCache[i].
// Empty slots are skipped, which means an index here is not a slot index: with x = A, y empty and
// rows B, empty, A, the operands are A, B, A.
void Operation::rebuildOperandsCache() {
    table_->operandsCache.clear();
    table_->operandCouples.clear();
    table_->operandsCache.reserve(table_->myOperands.size());  // one slot each for most tables (rows add more)
    table_->operandCouples.reserve(table_->myOperands.size());
    for (const Slot& s : table_->myOperands) {
        Couple* c = s.couple.get();
        if (c->isRowKey()) {
            for (size_t r = 0; r < c->rowCount(); ++r) {
                Couple* row = c->row(r);
                if (row->param()) {
                    table_->operandsCache.push_back(row->param());
                    table_->operandCouples.push_back(row);
                }
            }
        } else if (c->param()) {
            table_->operandsCache.push_back(c->param());
            table_->operandCouples.push_back(c);
        }
    }
    // Two operands give a count of 2 and a mirror of A, B, null; five give a count of 4, which
    // marks the mirror as incomplete. Unused entries must be null because occurrencesOf compares
    // all three without looking at the count.
    mirrorCount_ = table_->operandsCache.size() <= kMirror ? uint32_t(table_->operandsCache.size()) : kMirror + 1;
    for (uint32_t i = 0; i < kMirror; ++i) mirror_[i] = i < table_->operandsCache.size() ? table_->operandsCache[i] : nullptr;
    if (table_->rare) table_->rare->multiplicity.clear();
    // The size compared is the number of non-empty entries, with rows counted singly, not the
    // number of keys.
    if (table_->operandsCache.size() > kMultiplicityLimit) {
        // Sorting by address puts equal nodes side by side, so one walk can count each run, and
        // occurrencesInList can search the result by bisection.
        std::vector<const Quelcom*> sorted(table_->operandsCache.begin(), table_->operandsCache.end());
        std::sort(sorted.begin(), sorted.end());
        for (const Quelcom* q : sorted) {
            auto& multiplicity = table_->rareFields().multiplicity;
            if (!multiplicity.empty() && multiplicity.back().first == q)
                ++multiplicity.back().second;
            else
                multiplicity.emplace_back(q, 1);
        }
    }
    ++table_->tableGeneration;
    linkEpoch::bump();
    operandsCacheUpdated_ = true;
    // A subclass with its own operands() may answer another list, so its mirror must not be used
    // in place of that call.
    mirrored_ = !ownOperands_ && mirrorCount_ <= kMirror;
}

const std::vector<Quelcom*>& Operation::operands() {
    if (!operandsCacheUpdated_) rebuildOperandsCache();
    return table_->operandsCache;
}

const std::vector<Couple*>& Operation::operandCouples() {
    if (!operandsCacheUpdated_) rebuildOperandsCache();
    return table_->operandCouples;
}

// Picks the cheapest count for the list at hand: the mirror up to 3 entries, a plain scan from 4
// to 8, the sorted table above that. The address comparison notices an override that answers a
// different list, which is scanned.
uint32_t Operation::occurrencesInList(const Quelcom* node) {
    const std::vector<Quelcom*>& ops = operands();
    if (&ops == &table_->operandsCache && mirrorCount_ <= kMirror) {
        uint32_t n = 0;
        // Stopping at mirrorCount_ keeps the null padding out, so a null node counts 0.
        for (uint32_t i = 0; i < mirrorCount_; ++i) n += mirror_[i] == node;
        return n;
    }
    if (&ops == &table_->operandsCache && table_->rare && !table_->rare->multiplicity.empty()) {
        const auto& multiplicity = table_->rare->multiplicity;
        auto it = std::lower_bound(multiplicity.begin(), multiplicity.end(), node,
                                   [](const auto& e, const Quelcom* q) { return e.first < q; });
        return it != multiplicity.end() && it->first == node ? it->second : 0;
    }
    return static_cast<uint32_t>(std::count(ops.begin(), ops.end(), node));
}

UndoRecorder* Operation::undoRecorder() const {
    DocumentHooks* doc = representant_ ? representant_->document() : nullptr;
    return doc ? doc->undoRecorder() : nullptr;
}

void Operation::connect(Quelcom* node, std::string_view key) {
    const Slot* s = slotFor(key);
    VX_ASSERT(s, "Tries to connect to unknown key !");
    Couple* c = s->couple.get();
    // Holds the previous node while its links are removed and the couple lets go of it.
    Ref<Quelcom> old(c->isRowKey() ? nullptr : c->param());
    // Recorded before anything changes. The closure owns its key text, since the view may not
    // outlive this call, and undoing goes through the virtual connect again, so a subclass's
    // override runs then too.
    recordUndo(undoRecorder(), this, "connect:toKey:", old.get(),
               [self = Ref<Operation>(this), old, k = std::string(key)] { self->connect(old.get(), k); });
    if (c->isRowKey()) {
        // A single node replaces the whole list: the rows' nodes forget the representant.
        connectCouple(c, nullptr);
        Ref<Couple> fresh = make<Couple>();
        // From here on the key is no longer a row key, and connecting to one of its rows would
        // assert.
        const_cast<Slot*>(s)->couple = fresh;
        c = fresh.get();
    }
    connect(node, old.get());
    c->setParam(node);
    // Needed for a null node above all: the slot then drops out of the cache, so
    // detectIndirections does not visit it and would leave the former point in place.
    c->setPoint(node);
    detectIndirections();
}

void Operation::connect(Quelcom* node, size_t row, std::string_view key) {
    Couple* c = coupleForKey(key);
    VX_ASSERT(c && c->isRowKey(), "Attempt to call connect:atRow:toKey: with non-array key");
    VX_ASSERT(row < c->rowCount(), "Row out of bounds in connect:atRow:toKey: ");
    Couple* r = c->row(row);
    // A row without a declared node falls back to its resolved one.
    Ref<Quelcom> old(r->param() ? r->param() : r->point());
    recordUndo(undoRecorder(), this, "connect:atRow:toKey:", old.get(),
               [self = Ref<Operation>(this), old, row, k = std::string(key)] { self->connect(old.get(), row, k); });
    connect(node, old.get());
    r->setPoint(node);
    r->setParam(node);
    detectIndirections();
}

// Moves the user links and marks the cache stale, but writes no couple; the keyed overloads do
// that right after.
void Operation::connect(Quelcom* node, Quelcom* old) {
    if (representant_) {
        // Recording first keeps the user's place in the set when node is old.
        if (node) node->isOperandOf(representant_);
        if (old) old->isNoLongerOperandOf(representant_);
    }
    invalidateOperandsCache();
}

uint32_t Operation::redirectOperandIdenticalTo(Quelcom* old, Quelcom* towards) {
    if (!old) return 0;
    // connect may drop the last other reference to old, which is still compared in the following
    // slots.
    Ref<Quelcom> keep(old);
    uint32_t n = 0;
    for (size_t i = 0; i < table_->myOperands.size(); ++i) {
        Ref<Couple> c = table_->myOperands[i].couple;
        // Couple and key are copied because connect may replace the slot's couple, and an override
        // could alter the table. A node declared under one key and in two rows leads to three
        // connects, each with its own undo record, and the answer 3.
        const std::string key = table_->myOperands[i].key.str();
        if (c->isRowKey()) {
            for (size_t r = 0; r < c->rowCount(); ++r)
                if (c->row(r)->param() == old) {
                    connect(towards, r, key);
                    ++n;
                }
        } else if (c->param() == old) {
            connect(towards, key);
            ++n;
        }
    }
    return n;
}

uint32_t Operation::detachOperandIdenticalTo(Quelcom* node) {
    if (node) return redirectOperandIdenticalTo(node, nullptr);
    willDie();
    return 0;
}

Couple* Operation::insertRow(std::string_view key, size_t index) {
    Couple* c = coupleForKey(key);
    VX_ASSERT(c && c->isRowKey(), "Attempt to call connect:atRow:toKey: with non-array key");
    invalidateOperandsCache();
    return c->insertRow(index);
}

void Operation::removeRow(std::string_view key, size_t index) {
    Couple* c = coupleForKey(key);
    VX_ASSERT(c && c->isRowKey(), "Attempt to call connect:atRow:toKey: with non-array key");
    // An index past the end is ignored, unlike in the row form of connect, which asserts.
    if (index >= c->rowCount()) return;
    if (Quelcom* old = c->row(index)->param(); old && representant_) old->isNoLongerOperandOf(representant_);
    c->removeRow(index);
    invalidateOperandsCache();
}

// indirected_ becomes true as soon as one declared operand's operation allows indirection, even if
// that operand resolves to itself at present. A couple whose node resolves to an InvisibleId
// interface node gets a null point.
void Operation::detectIndirections() {
    indirected_ = false;
    // Called for its rebuild only; the loop needs fresh couples, and those listed have a non-null
    // param.
    operands();
    for (Couple* c : table_->operandCouples) {
        Quelcom* declared = c->param();
        if (declared->operation() && declared->operation()->indirection()) indirected_ = true;
        Quelcom* r = declared->resolveIndirection();
        Quelcom* point = r && r->operation() && r->operation()->isInvisibleId() ? nullptr : r;
        if (c->point() != point) c->setPoint(point);
    }
}

// Refreshes the points but leaves indirected_ alone. The operand cache stays valid, as it holds
// declared nodes and couples, not points.
void Operation::resolveIndirections() {
    operands();
    for (Couple* c : table_->operandCouples) {
        Quelcom* r = c->param()->resolveIndirection();
        Quelcom* point = r && r->operation() && r->operation()->isInvisibleId() ? nullptr : r;
        // Most passes find the same nodes: skip the reference count then.
        if (c->point() != point) c->setPoint(point);
    }
}

uint32_t Operation::performOperation() {
    static const Class* const control = Class::named("NIBControl");
    // The static keeps the result of the first lookup; if the class was not found then, it is
    // looked up again on each call.
    const Class* nibControl = control ? control : Class::named("NIBControl");
    if (representant_ && nibControl && representant_->isKindOf(*nibControl)) vx::log("NIBControl with Operation !");
    return result::kChanged;
}

const Class& Operation::expectedResult() const { return Quelcom::staticClass(); }

std::vector<Quelcom*> Operation::outputs() const {
    if (!representant_) return {};
    return {representant_};
}

const Class* Operation::vignetteClass() const {
    if (&isa() == &Operation::staticClass()) return Class::named("Vignette");
    return Class::named("V" + isa().name());
}

Ref<Array> Operation::contextMenuItems() const { return make<Array>(); }

Quelcom* Operation::extensionAtIndex(uint32_t i) const noexcept {
    // The count is 0 without rare fields, so this test also guards the dereference.
    return i < currentExtensionCount() ? table_->rare->otherRep[i].get() : nullptr;
}

// n is the position offered and the answer is the next position, or 0 for a refusal. With
// extensions A, B and a maximum of 3, a null at 1 leaves only A and answers 2, while C at 2 is
// appended and answers 3.
uint32_t Operation::accepts(Quelcom* node, uint32_t n) {
    const uint32_t count = currentExtensionCount();
    // Refusing n beyond the count keeps the list free of gaps.
    if (n >= maxExtensionCount() || n > count) return 0;
    if (n == count) {
        // Nothing to append and nothing after n to drop.
        if (!node) return n + 1;
        table_->rareFields().otherRep.emplace_back(node);
    } else if (table_->rare->otherRep[n].get() == node) {
        return n + 1;
    } else if (!node) {
        table_->rare->otherRep.resize(n);
        return n + 1;
    } else {
        table_->rare->otherRep[n] = node;
    }
    // Reached only when a node was appended or replaced; an unchanged node or a cut list returns
    // earlier without computing.
    performOperation();
    return n + 1;
}

void Operation::setResourceInfo(VXResourceInfo* info) {
    // Clearing information that was never set does not allocate the rare fields.
    if (info || table_->rare) table_->rareFields().resourceInfo = info;
}

std::string Operation::description() const {
    char buf[96];
    // Output is cut at 95 characters, so a very long class name loses the end of the text.
    std::snprintf(buf, sizeof buf, "<%s: 0x%llx>", isa().name().c_str(),
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(this)));
    return buf;
}

}  // namespace vx
