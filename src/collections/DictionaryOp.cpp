/*
 * Builds a dictionary value from a template whose slots are filled by connected nodes, preceded by
 * the entries of an optional merge dictionary. The template keeps keys and values as parallel
 * lists, and each slot in params_ names a dictionary of the template, a position in its values and
 * the row couple that feeds it. Slot i, couple i and row i of both tables must stay aligned, which
 * recomputeCouples restores after the slots change. updateDefinition then copies the connected
 * nodes into the couples, and performOperation writes them into the template and copies the
 * outcome to the result.
 */
#include "collections/DictionaryOp.h"

#include <functional>

#include "core/DocumentHooks.h"
#include "core/Quelcom.h"
#include "core/UndoRecorder.h"
#include "platform/Array.h"
#include "platform/Class.h"
#include "platform/Dictionary.h"
#include "platform/Log.h"
#include "platform/Number.h"
#include "platform/String.h"
#include "platform/TypedArchiver.h"
#include "platform/TypedUnarchiver.h"
#include "values/Data.h"

namespace vx {

// Archived under the name documents give it; the platform's dictionaries are "NSDictionary".
VX_DEFINE_CLASS_NAMED(DictionaryOp, "Dictionary", Barycenter, 1)

namespace {

UndoRecorder* undoOf(const Operation& op) {
    Quelcom* node = op.representant();
    // Null when the operation has no node or the node has no document.
    return node && node->document() ? node->document()->undoRecorder() : nullptr;
}

// A copy of a template dictionary: new dictionaries and lists at every level, nodes and other
// values shared; the "Parent" back-links of files are left out.
Ref<MutableDictionary> structuralCopy(const Dictionary& dic, int depth = 0) {
    // Only "Keys" and "Values" are carried over, in their order, so a position in the source is
    // valid in the copy. An empty source still gives both lists. Dictionaries deeper than
    // Data::kMaxNesting are shared instead of copied, which also ends the recursion on a
    // dictionary that contains itself.
    auto out = make<MutableDictionary>();
    Array* keys = Data::keysOf(&dic);
    Array* values = Data::valuesOf(&dic);
    auto k = make<MutableArray>();
    auto v = make<MutableArray>();
    if (keys) k->setArray(*keys);
    if (values) {
        for (const Ref<Object>& value : *values) {
            if (auto* nested = as<Dictionary>(value.get()); nested && depth < Data::kMaxNesting)
                v->addObject(structuralCopy(*nested, depth + 1));
            else
                v->addObject(value);
        }
    }
    out->setObject(k, "Keys");
    out->setObject(v, "Values");
    return out;
}

Number* numberOf(Object* o) { return as<Number>(o); }

}  // namespace

Ref<Quelcom> DictionaryOp::initWithRepresentant(Quelcom* node) {
    Ref<Quelcom> rep = Barycenter::initWithRepresentant(node);
    addOperandWithKey(kMergeKey);
    // No free row: one row per slot.
    removeRow(kPointTable, 0);
    removeRow(kParamTable, 0);
    // Copying an empty dictionary is a short way to get one that already has its "Keys" and
    // "Values" lists.
    staticDic_ = structuralCopy(MutableDictionary());
    params_ = make<MutableArray>();
    return rep;
}

// updateDefinition calls this before it compares the connected nodes with pointClass().
void DictionaryOp::initClass() { setRowClasses(&Quelcom::staticClass(), nullptr); }

const Class& DictionaryOp::expectedResult() const { return Data::staticClass(); }

void DictionaryOp::setStaticDic(MutableDictionary* dic) {
    Ref<MutableDictionary> old = staticDic_;
    // Recorded before the assignment, while the old template is still at hand. The closure holds
    // references to the operation and the old dictionary, and it goes through this same setter, so
    // undoing calls recordUndo for the way back as well.
    recordUndo(undoOf(*this), this, "setStaticDic:", old.get(), [self = Ref<DictionaryOp>(this), old] { self->setStaticDic(old.get()); });
    staticDic_ = dic;
}

void DictionaryOp::setParams(MutableArray* params) {
    Ref<MutableArray> old = params_;
    recordUndo(undoOf(*this), this, "setParams:", old.get(), [self = Ref<DictionaryOp>(this), old] { self->setParams(old.get()); });
    // Null becomes an empty list, and the following call then removes the remaining rows.
    params_ = params ? Ref<MutableArray>(params) : make<MutableArray>();
    recomputeCouples();
}

// Finds the value list and position that slot i stands for. It returns false when the slot, its
// dictionary, its list or its number is missing or out of range; index is set only on success, so
// callers must test the result first.
bool DictionaryOp::slotAt(size_t i, MutableArray*& values, size_t& index) const {
    auto* slot = params_ ? as<Dictionary>(params_->objertAtIndex(i)) : nullptr;
    auto* parent = slot ? as<Dictionary>(slot->objectForKey("parentDic")) : nullptr;
    Number* at = slot ? numberOf(slot->objectForKey("Enumerator")) : nullptr;
    values = parent ? as<MutableArray>(Data::valuesOf(parent)) : nullptr;
    if (!values || !at) return false;
    const double v = at->doubleValue();
    // Compared as a double before the conversion, and written as a negated test so that NaN fails
    // too. With three values, 0 to 2 pass while -1 and 3 are refused.
    if (!(v >= 0) || v >= double(values->count())) return false;  // an index from a file
    index = size_t(v);
    return true;
}

// Exchanges two rows in the couples and in both tables, because the same index must mean the same
// slot in each of them. Indices out of range return before an undo step is recorded. The swap is
// its own inverse, so undo simply calls it again.
void DictionaryOp::swapCouplesAtIndex(size_t a, size_t b) {
    std::vector<Ref<Couple>>& rows = mutableCouples();
    Couple* points = coupleForKey(kPointTable);
    Couple* params = coupleForKey(kParamTable);
    if (a >= rows.size() || b >= rows.size() || !points || !params) return;
    recordUndo(undoOf(*this), this, "swapCouplesAtIndex:and:", nullptr, [self = Ref<DictionaryOp>(this), a, b] { self->swapCouplesAtIndex(b, a); });
    std::swap(rows[a], rows[b]);
    for (Couple* table : {points, params}) {
        MutableArray* list = table->rows();
        if (!list || a >= list->count() || b >= list->count()) continue;
        // Both objects are held here, as the first replacement overwrites one of them in the list.
        Ref<Object> first(list->objectAtIndex(a)), second(list->objectAtIndex(b));
        list->replaceObjectAtIndex(a, second);
        list->replaceObjectAtIndex(b, first);
    }
    // The rows were exchanged directly in the lists, so cached operands could still show the old
    // order.
    invalidateOperandsCache();
}

// Rearranges the rows to follow the slots, going from the front and settling one position at a
// time. With rows A, B, C and slots naming C then A, the first swap gives C, B, A, the second
// gives C, A, B, and B is removed as surplus. Each step is logged as a move.
void DictionaryOp::recomputeCouples() {
    std::vector<Ref<Couple>>& rows = mutableCouples();
    const size_t slots = params_ ? params_->count() : 0;
    for (size_t i = 0; i < slots; ++i) {
        auto* slot = as<MutableDictionary>(params_->objertAtIndex(i));
        if (!slot) continue;
        auto* param = as<Couple>(slot->objectForKey("Param"));
        // The row count stands for "not found", which is also the outcome for a slot without a
        // "Param".
        size_t k = rows.size();
        for (size_t j = 0; param && j < rows.size(); ++j)
            if (rows[j].get() == param) k = j;
        if (k == rows.size()) {
            insertCoupleAtIndex(i);
            logMove(kNotFound, uint32_t(i));
            // The new couple is stored in the slot so that the next pass finds it instead of
            // inserting another.
            slot->setObject(rows[i], "Param");
        } else if (k != i) {
            // Positions below i are already settled, so a couple found there would mean that two
            // slots name the same one.
            VX_ASSERT(k > i, kBrokenParams);
            swapCouplesAtIndex(i, k);
            logMove(uint32_t(k), uint32_t(i));
        }
    }
    while (rows.size() > slots) {
        // The index stays the same throughout the loop, because each removal moves the next
        // surplus row down to it.
        const size_t i = slots;
        // Both operands are disconnected before their row goes away.
        if (directOperandForKey(kPointTable, i)) connect(nullptr, i, kPointTable);
        if (directOperandForKey(kParamTable, i)) connect(nullptr, i, kParamTable);
        removeCoupleAtIndex(i);
        logDeletion(uint32_t(i));
        logMove(uint32_t(i), kNotFound);
    }
    // A pair without origin or destination closes the batch in the log, even when nothing moved.
    logMove(kNotFound, kNotFound);
}

void DictionaryOp::updateDefinition() {
    uint32_t s = 0;
    initClass();
    std::vector<Ref<Couple>>& rows = mutableCouples();
    Couple* points = coupleForKey(kPointTable);
    Couple* params = coupleForKey(kParamTable);
    // Without the two tables there are no rows to match, so the definition stops here with status
    // 1.
    if (!points || !params) {
        setStatus(1);
        setDefined(false);
        return;
    }
    // One row couple per row (rows connected before any definition get theirs now).
    while (params->rowCount() < points->rowCount()) insertRow(kParamTable, params->rowCount());
    while (rows.size() < points->rowCount()) rows.push_back(Couple::couple());
    for (size_t i = 0; i < rows.size(); ++i) {
        Quelcom* p = operandForKey(kPointTable, i);
        // An unconnected row stores null, which makeStaticDic later takes as a reason to write a
        // placeholder.
        rows[i]->setPoint(p);
        // Assigned, not added, so several unsuitable rows still count as 1.
        if (p && pointClass() && !p->isKindOf(*pointClass())) s = 1;
    }
    Quelcom* merge = operandForKey(kMergeKey);
    // The merge operand may be absent. One of the wrong kind adds its own bit, giving 257 together
    // with an unsuitable row.
    if (merge && !merge->isKindOf<Data>()) s += 256;
    setStatus(s);
    setDefined(s == 0);
}

// Writes the connected nodes into the live template, at the places the slots describe. It reads
// the points stored by updateDefinition, so that must have run after the last change of
// connections.
void DictionaryOp::makeStaticDic() {
    const std::vector<Ref<Couple>>& rows = couples();
    const size_t slots = params_ ? params_->count() : 0;
    for (size_t i = 0; i < slots; ++i) {
        MutableArray* values = nullptr;
        size_t index = 0;
        if (!slotAt(i, values, index)) continue;
        Quelcom* node = i < rows.size() ? rows[i]->point() : nullptr;
        if (node) {
            values->replaceObjectAtIndex(index, Ref<Object>(node));
        } else {
            auto* slot = as<Dictionary>(params_->objertAtIndex(i));
            // An empty slot holds its own position as a number: the slot for index 2 holds 2.
            // unmakeStaticDic writes the same placeholder.
            values->replaceObjectAtIndex(index, Ref<Object>(slot->objectForKey("Enumerator")));
        }
    }
}

// Puts the placeholders back in the slots, so the template no longer refers to the nodes that
// filled them.
void DictionaryOp::unmakeStaticDic() {
    const size_t slots = params_ ? params_->count() : 0;
    for (size_t i = 0; i < slots; ++i) {
        MutableArray* values = nullptr;
        size_t index = 0;
        if (!slotAt(i, values, index)) continue;
        auto* slot = as<Dictionary>(params_->objertAtIndex(i));
        values->replaceObjectAtIndex(index, Ref<Object>(slot->objectForKey("Enumerator")));
    }
}

uint32_t DictionaryOp::performOperation() {
    auto* out = as<Data>(static_cast<Object*>(representant()));
    if (status() != 0 || !out || !staticDic_) return result::kIrregular;
    // Has to precede the copy, which takes over whatever the slots hold at that moment.
    makeStaticDic();
    // The result gets its own nested dictionaries, so filling the template again later does not
    // alter them.
    Ref<MutableDictionary> filled = structuralCopy(*staticDic_);
    MutableDictionary* dic = out->myDic();
    auto keys = make<MutableArray>();
    auto values = make<MutableArray>();
    // Merge entries go first. Repeated keys are not removed here: merging a, b with a template of
    // b, c gives the list a, b, b, c.
    if (auto* merge = as<Data>(static_cast<Object*>(operandForKey(kMergeKey)))) {
        if (Array* k = Data::keysOf(merge->myDic())) keys->addObjectsFromArray(*k);
        if (Array* v = Data::valuesOf(merge->myDic())) values->addObjectsFromArray(*v);
    }
    if (Array* k = Data::keysOf(filled.get())) keys->addObjectsFromArray(*k);
    if (Array* v = Data::valuesOf(filled.get())) values->addObjectsFromArray(*v);
    dic->setObject(keys, "Keys");
    dic->setObject(values, "Values");
    // Called after both lists are in place, so that the reduced dictionary is rebuilt from the new
    // content.
    out->recacheReducedDic();
    return result::kChanged;
}

// --- archive ----------------------------------------------------------------------------------------

void DictionaryOp::encodeWithCoder(TypedArchiver& coder) const {
    // The order is base data, row couples, template, slots; initWithCoder depends on it.
    Barycenter::encodeWithCoder(coder);
    Ref<MutableArray> rows = make<MutableArray>();
    for (const Ref<Couple>& c : couples()) rows->addObject(c);
    coder.encodeObject(rows.get());
    // The template with placeholders in every slot, written from a copy: the live one may be
    // read by a pass meanwhile.
    Ref<MutableDictionary> placeholders = staticDic_ ? structuralCopy(*staticDic_) : nullptr;
    Ref<MutableArray> slots = make<MutableArray>();
    if (params_ && placeholders) {
        // The slot descriptions must name the copied dictionaries: they are rebuilt against it.
        std::function<void(Dictionary&, Dictionary&)> map;
        // Links each live dictionary with its copy, so that a slot's parent can be found again by
        // pointer.
        std::vector<std::pair<Dictionary*, Dictionary*>> pairs;
        map = [&](Dictionary& live, Dictionary& copied) {
            pairs.emplace_back(&live, &copied);
            Array* lv = Data::valuesOf(&live);
            Array* cv = Data::valuesOf(&copied);
            if (!lv || !cv) return;
            // Walking both lists by index works because structuralCopy keeps the order of the
            // values.
            for (size_t i = 0; i < lv->count() && i < cv->count(); ++i) {
                auto* a = as<Dictionary>(lv->objertAtIndex(i));
                auto* b = as<Dictionary>(cv->objertAtIndex(i));
                if (a && b) map(*a, *b);
            }
        };
        map(*staticDic_, *placeholders);
        for (const Ref<Object>& o : *params_) {
            auto* slot = as<Dictionary>(o.get());
            if (!slot) continue;
            auto* parent = as<Dictionary>(slot->objectForKey("parentDic"));
            Dictionary* copied = nullptr;
            for (const auto& [live, c] : pairs)
                if (live == parent) copied = c;
            // A separate entry is written, leaving the live slot with its live parent.
            auto entry = make<MutableDictionary>();
            if (Object* param = slot->objectForKey("Param")) entry->setObject(Ref<Object>(param), "Param");
            // A parent outside the template gets no entry, and slotAt will refuse such a slot once
            // it is read back.
            if (copied) entry->setObject(Ref<Object>(copied), "parentDic");
            if (Object* n = slot->objectForKey("Enumerator")) {
                entry->setObject(Ref<Object>(n), "Enumerator");
                if (auto* values = copied ? as<MutableArray>(Data::valuesOf(copied)) : nullptr) {
                    // An "Enumerator" that is no number becomes -1, which the range test below
                    // rejects.
                    const double at = numberOf(n) ? numberOf(n)->doubleValue() : -1;
                    if (at >= 0 && at < double(values->count())) values->replaceObjectAtIndex(size_t(at), Ref<Object>(n));
                }
            }
            slots->addObject(entry);
        }
    }
    coder.encodeObject(placeholders.get());
    coder.encodeObject(slots.get());
}

void DictionaryOp::initWithCoder(TypedUnarchiver& coder) {
    Barycenter::initWithCoder(coder);
    // Archives with a class version below 1 carry the merge node as an extra object ahead of the
    // rows. It is decoded even if it cannot be connected, or the reads that follow would each be
    // one object off.
    if (coder.versionForClassName("Dictionary") < 1) {
        Ref<Object> merge = coder.decodeObject();
        if (auto* node = as<Quelcom>(merge.get()); node && coupleForKey(kMergeKey)) connect(node, kMergeKey);
    }
    Ref<Object> rows = coder.decodeObject();
    Ref<Object> dic = coder.decodeObject();
    Ref<Object> params = coder.decodeObject();
    std::vector<Ref<Couple>>& own = mutableCouples();
    // The rows the base class made are replaced only when a list was really read; entries that are
    // not couples are dropped.
    if (auto* list = as<Array>(rows.get())) {
        own.clear();
        for (const Ref<Object>& o : *list)
            if (auto* c = as<Couple>(o.get())) own.emplace_back(c);
    }
    // An unusable template or slot list becomes an empty one, so that the steps below have
    // something to work on.
    staticDic_ = as<MutableDictionary>(dic.get()) ? Ref<MutableDictionary>(as<MutableDictionary>(dic.get())) : structuralCopy(MutableDictionary());
    params_ = as<MutableArray>(params.get()) ? Ref<MutableArray>(as<MutableArray>(params.get())) : make<MutableArray>();
    // The "Parent" links of other tools' files would make each nested dictionary hold its holder.
    std::function<void(Dictionary&, int)> dropParents = [&](Dictionary& d, int depth) {
        if (auto* m = as<MutableDictionary>(&d)) m->removeObjectForKey("Parent");
        // The walk has the same nesting limit as structuralCopy, which stops it on a dictionary
        // that reaches itself.
        if (Array* values = Data::valuesOf(&d))
            for (const Ref<Object>& v : *values)
                if (auto* nested = as<Dictionary>(v.get()); nested && depth < Data::kMaxNesting) dropParents(*nested, depth + 1);
    };
    dropParents(*staticDic_, 0);
}

// Installs a template together with the places its rows feed: place i belongs to row i. The
// dictionaries named in places should be those inside dic itself, as the nodes are later written
// straight into them.
void DictionaryOp::setTemplate(MutableDictionary* dic, const std::vector<std::pair<MutableDictionary*, size_t>>& places) {
    updateDefinition();  // one row couple per row
    Ref<MutableArray> slots = make<MutableArray>();
    for (size_t i = 0; i < places.size(); ++i) {
        auto slot = make<MutableDictionary>();
        // A place beyond the existing rows gets no "Param" here; recomputeCouples then inserts a
        // row and fills it in.
        if (i < couples().size()) slot->setObject(couples()[i], "Param");
        slot->setObject(Ref<Object>(places[i].first), "parentDic");
        slot->setObject(Number::withUnsigned(uint32_t(places[i].second)), "Enumerator");
        slots->addObject(slot);
    }
    // The template and the slots are set one after the other, and each setter records its own undo
    // step.
    setStaticDic(dic);
    setParams(slots.get());
    // Runs last because it finds the places through the new slots. A place at position 1 then
    // holds the number 1 until a run puts a node there.
    unmakeStaticDic();
}

}  // namespace vx
