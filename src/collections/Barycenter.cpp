/*
 * Keeps two parallel operand tables, points and weights, in step with a list of row couples, and
 * computes a weighted mean or a packed container from them. updateDefinition() does the
 * bookkeeping: it resolves the operands into the row couples, drops or adds rows, logs those edits
 * and sets the status. performOperation() works from what that pass left behind (row couples,
 * container_, status), so it has to run after it. Row insertion and removal each register the
 * other as their undo step.
 */
#include "collections/Barycenter.h"

#include "collections/Container.h"
#include "core/Quelcom.h"
#include "core/DocumentHooks.h"
#include "core/UndoRecorder.h"
#include "platform/Array.h"
#include "platform/Class.h"
#include "platform/Log.h"
#include "platform/Number.h"
#include "platform/TypedArchiver.h"
#include "platform/TypedUnarchiver.h"
#include "values/Parameter.h"
#include "values/Vector.h"

namespace vx {

VX_DEFINE_CLASS(Barycenter, Operation, 0)
VX_DEFINE_CLASS(Pack, Barycenter, 0)

namespace {

// Null for an operation without a node, or whose node lies in no document; callers hand the result
// to recordUndo() as it is.
UndoRecorder* undoOf(const Operation& op) {
    Quelcom* node = op.representant();
    return node && node->document() ? node->document()->undoRecorder() : nullptr;
}

}  // namespace

Barycenter::Barycenter() = default;
Barycenter::~Barycenter() = default;

Ref<Quelcom> Barycenter::initWithRepresentant(Quelcom* node) {
    Ref<Quelcom> rep = Operation::initWithRepresentant(node);
    initOperandsWithKeys({kPointTable, kParamTable});
    // Both tables start with a row key and one empty row, the free one for the first connection.
    // updateDefinition() refuses a table that has no row key.
    for (const char* key : {kPointTable, kParamTable}) {
        coupleForKey(key)->makeRowKey();
        insertRow(key, 0);
    }
    initClass();
    return rep;
}

// Virtual, so that a subclass can choose other row classes; updateDefinition() calls it again when
// no point class is set.
void Barycenter::initClass() { setRowClasses(&Vector::staticClass(), &Parameter::staticClass()); }

const Class& Barycenter::expectedResult() const { return Vector::staticClass(); }

size_t Barycenter::tableRows() const noexcept {
    Couple* t = coupleForKey(kPointTable);
    return t ? t->rowCount() : 0;
}

void Barycenter::insertCoupleAtIndex(size_t row) {
    Couple* points = coupleForKey(kPointTable);
    Couple* params = coupleForKey(kParamTable);
    if (!points || !params) return;
    Ref<Couple> p = Couple::couple();
    Ref<Couple> w = Couple::couple();
    insertPointKeyCouple(p.get(), w.get(), row);
}

void Barycenter::insertPointKeyCouple(Couple* point, Couple* param, size_t row) {
    Couple* points = coupleForKey(kPointTable);
    Couple* params = coupleForKey(kParamTable);
    // A row equal to the number of row couples appends; anything beyond is refused before an undo
    // step is recorded.
    if (!points || !params || row > couples_.size()) return;
    recordUndo(undoOf(*this), this, "removeCoupleAtIndex:", Number::withUnsigned(uint32_t(row)).get(),
               [self = Ref<Barycenter>(this), row] { self->removeCoupleAtIndex(row); });
    // The tables keep their own row couples; the ones given stand for their contents.
    Couple* p = insertRow(kPointTable, row);
    // The weight table may be shorter than the point table, so the index is held to its end. With
    // two weight rows and row 3, the new row goes in at 2; the table then has three rows, and the
    // connection below uses min(3, 2) = 2 as well.
    Couple* w = insertRow(kParamTable, std::min(row, params->rowCount()));
    if (point && p) {
        if (Quelcom* n = point->param()) connect(n, row, kPointTable);
    }
    if (param && w) {
        if (Quelcom* n = param->param()) connect(n, std::min(row, params->rowCount() - 1), kParamTable);
    }
    // Left empty here: the next updateDefinition() fills in the point and the weight from the
    // tables.
    couples_.insert(couples_.begin() + std::ptrdiff_t(row), Couple::couple());
}

void Barycenter::removeCoupleAtIndex(size_t row) {
    Couple* points = coupleForKey(kPointTable);
    Couple* params = coupleForKey(kParamTable);
    if (!points || !params || row >= points->rowCount()) return;
    // Couples and nodes are held before the rows go, because the undo step has to connect the same
    // nodes again.
    Ref<Couple> p(points->row(row));
    Ref<Couple> w(params->row(row));
    Ref<Quelcom> pn(p ? p->param() : nullptr), wn(w ? w->param() : nullptr);
    recordUndo(undoOf(*this), this, "insertPointKeyCouple:paramKeyCouple:atIndex:", p.get(),
               [self = Ref<Barycenter>(this), pn, wn, row] {
                   Ref<Couple> a = Couple::couple(), b = Couple::couple();
                   a->setParam(pn.get());
                   b->setParam(wn.get());
                   self->insertPointKeyCouple(a.get(), b.get(), row);
               });
    removeRow(kPointTable, row);
    removeRow(kParamTable, row);
    // The free row at the end of the tables has no row couple, so there may be nothing to erase.
    if (row < couples_.size()) couples_.erase(couples_.begin() + std::ptrdiff_t(row));
}

// A directly connected row stays even when its operand resolves to nothing. An empty row goes only
// if an earlier row already lacked a point and there are more than two row couples: of the rows A,
// empty, empty, the first gap is kept and the second removed.
bool Barycenter::shouldDeleteCoupleAtIndex(size_t row, bool fullSoFar) {
    if (directOperandForKey(kPointTable, row) || directOperandForKey(kParamTable, row)) return false;
    return !fullSoFar && couples_.size() > 2;
}

void Barycenter::updateDefinition() {
    container_ = nullptr;
    uint32_t s = 0;
    if (!pointClass_) initClass();
    Couple* points = coupleForKey(kPointTable);
    Couple* params = coupleForKey(kParamTable);
    if (!points || !params || !points->isRowKey() || !params->isRowKey()) {
        setStatus(1);
        setDefined(false);
        return;
    }
    // The weights follow the points row for row; rows connected before any definition (a
    // description, a file without row couples) get their row couples now.
    while (params->rowCount() < points->rowCount()) insertRow(kParamTable, params->rowCount());
    // One past the last connected row, not the number of connections: a connection in row 2 alone
    // gives 3, so rows 0 and 1 get row couples too.
    size_t connected = 0;
    for (size_t r = 0; r < points->rowCount(); ++r)
        if (directOperandForKey(kPointTable, r) || directOperandForKey(kParamTable, r)) connected = r + 1;
    while (couples_.size() < connected) couples_.push_back(Couple::couple());
    for (size_t i = 0; i < couples_.size(); ++i) {
        couples_[i]->setPoint(operandForKey(kPointTable, i));
        couples_[i]->setParam(operandForKey(kParamTable, i));
    }
    bool full = true;
    // Weights read as numbers must be numbers: anything else there would be taken for one.
    const bool numericWeights = paramClass_ == &Parameter::staticClass();
    // Index of the first wrong weight. The loop deletes rows only behind it, so the index still
    // names the same row when the message is written.
    int64_t wrongWeight = -1;
    for (size_t i = 0; i < couples_.size();) {
        Quelcom* point = couples_[i]->point();
        Quelcom* weight = couples_[i]->param();
        if (point) {
            // A container in place of a point is accepted and kept for performOperation(); of
            // several, the last one counts. The status holds a single code, so a later faulty row
            // overwrites an earlier one.
            if (!point->isKindOf(*pointClass_)) {
                if (point->isKindOf<Container>())
                    container_ = point;
                else
                    s = 1;
            }
            if (numericWeights && weight && !weight->isKindOf(*paramClass_)) {
                s = 2;
                if (wrongWeight < 0) wrongWeight = int64_t(i);
            }
        } else if (!weight) {
            if (shouldDeleteCoupleAtIndex(i, full)) {
                removeCoupleAtIndex(i);
                logDeletion(uint32_t(i));
                logMove(uint32_t(i), kNotFound);
                // The index stays put, because the next row has moved down into it.
                continue;
            }
            full = false;
        } else {
            s = paramClass_ && weight->isKindOf(*paramClass_) ? 3 : 2;
            full = false;
        }
        ++i;
    }
    // Every row has a point, or there are no rows yet, so an empty one is added. For a new table
    // with only row 0 connected, the row couples go from one to two, and the loop below takes the
    // tables from two rows to three.
    if (full) {
        const size_t row = couples_.size();
        insertCoupleAtIndex(row);
        logInsertion(uint32_t(row));
        logMove(kNotFound, uint32_t(row));
    }
    // The tables keep one row more than the row couples.
    while (tableRows() < couples_.size() + 1) {
        insertRow(kPointTable, tableRows());
        insertRow(kParamTable, params->rowCount());
    }
    // Said once for as long as the table keeps a wrong weight, not at every definition.
    if (wrongWeight >= 0 && !wrongWeightLogged_)
        logf("%s weight of row %d is a %s, not a number: not computed", isa().name().c_str(), int(wrongWeight),
             couples_[size_t(wrongWeight)]->param()->isa().name().c_str());
    wrongWeightLogged_ = wrongWeight >= 0;
    setStatus(s);
    setDefined(s == 0);
}

uint32_t Barycenter::performOperation() {
    auto* out = as<Vector>(static_cast<Object*>(representant()));
    if (status() != 0 || !out) return result::kIrregular;
    Vec3f sum{0, 0, 0};
    double w = 0;
    auto add = [&](const Vector& v, float weight) {
        const Vec3f c = v.coords();
        sum.x += c.x * weight;
        sum.y += c.y * weight;
        sum.z += c.z * weight;
        w += weight;
    };
    // A container among the points replaces the whole table: its vectors count 1 each, and the
    // rows and their weights are not looked at.
    if (auto* c = as<Container>(static_cast<Object*>(container_))) {
        for (const Ref<Quelcom>& m : c->content())
            if (auto* v = as<Vector>(static_cast<Object*>(m.get()))) add(*v, 1.0f);
    } else {
        for (const Ref<Couple>& row : couples_) {
            auto* v = as<Vector>(static_cast<Object*>(row->point()));
            if (!v) continue;
            auto* weight = as<Parameter>(static_cast<Object*>(row->param()));
            // Points (0, 0, 0) with weight 1 and (4, 0, 0) with weight 3 give a sum of 12 in x and
            // w = 4, hence x = 3. A missing weight counts as 1.
            add(*v, weight ? weight->value() : 1.0f);
        }
    }
    // Zero when no vector was found or when the weights cancel, such as 1 and -1; the result node
    // then keeps its coordinates.
    if (w == 0) return result::kIrregular;
    out->setX(float(sum.x / w), float(sum.y / w), float(sum.z / w));
    return result::kChanged;
}

void Barycenter::encodeWithCoder(TypedArchiver& coder) const {
    Operation::encodeWithCoder(coder);
    Ref<MutableArray> list = make<MutableArray>();
    for (const Ref<Couple>& c : couples_) list->addObject(c.get());
    coder.encodeObject(list.get());
}

void Barycenter::initWithCoder(TypedUnarchiver& coder) {
    Operation::initWithCoder(coder);
    Ref<Object> list = coder.decodeObject();
    // Row couples belong to rows by position. If there are as many as table rows, the surplus is
    // cut below: three couples for three rows become two, which leaves the last row free.
    couples_.clear();
    if (auto* a = as<Array>(list.get())) {
        for (const Ref<Object>& o : *a) {
            if (auto* c = as<Couple>(o.get()))
                couples_.emplace_back(c);
            else
                vx::log("Table row that is not a couple ignored");
        }
    }
    // More row couples than rows would name rows that do not exist.
    if (couples_.size() >= tableRows() && tableRows() > 0) couples_.resize(tableRows() - 1);
}

// --- Pack -------------------------------------------------------------------------------------------

void Pack::initClass() { setRowClasses(&Quelcom::staticClass(), nullptr); }

const Class& Pack::expectedResult() const { return Container::staticClass(); }

uint32_t Pack::performOperation() {
    auto* out = as<Container>(static_cast<Object*>(representant()));
    if (status() != 0 || !out) return result::kIrregular;
    Container::NodeList members;
    // Rows without a point are passed over, as is the result node, which would otherwise contain
    // itself. A container in a row is a member like the others, since it passes the Quelcom class
    // test.
    for (const Ref<Couple>& row : couples())
        if (Quelcom* p = row->point(); p && p != out) members.emplace_back(p);
    out->setContent(std::move(members));
    return result::kChanged;
}

}  // namespace vx
