/*
 * Keeps two lists in step: the rows of the operand table and couples_, whose entry i holds the
 * weight and the resolved point of table row i. Row edits go through insertKeyCouple and
 * removeCoupleAtIndex, which change both lists and record each other as undo. updateDefinition
 * copies the points from the table into the couples, and performOperation builds the contour from
 * the couples alone, so a definition has to run between connecting a point and computing.
 */
#include "geometry/Join.h"

#include "collections/Container.h"
#include "core/Couple.h"
#include "core/DocumentHooks.h"
#include "core/LinkEpoch.h"
#include "core/Quelcom.h"
#include "core/UndoRecorder.h"
#include "geometry/Contour.h"
#include "platform/Class.h"
#include "platform/TypedArchiver.h"
#include "platform/TypedUnarchiver.h"
#include "values/Parameter.h"
#include "values/Vector.h"

namespace vx {

VX_DEFINE_CLASS(Join, Operation, 0)

namespace {

// The couple starts with a weight and no point; updateDefinition fills the point in from the table
// row.
Ref<Couple> weightCouple(Parameter* weight) {
    Ref<Couple> c = make<Couple>();
    c->setParam(weight);
    return c;
}

}  // namespace

Join::Join() : couples_(make<MutableArray>()) {}

Ref<Quelcom> Join::initWithRepresentant(Quelcom* node) {
    Ref<Quelcom> rep = Operation::initWithRepresentant(node);
    initOperandsWithKeys({kListOfPoints});
    // Without the row key, insertKeyCouple does nothing and updateDefinition stops with status 1.
    table()->makeRowKey();
    for (size_t i = 0; i < 2; ++i) {
        table()->insertRow(i);
        couples_->addObject(weightCouple(Parameter::withValue(1).get()));
    }
    invalidateOperandsCache();
    return rep;
}

const Class& Join::expectedResult() const { return Contour::staticClass(); }

UndoRecorder* Join::undo() const {
    DocumentHooks* doc = representant() ? representant()->document() : nullptr;
    return doc ? doc->undoRecorder() : nullptr;
}

// Does no range check of its own, so callers compare the row with couples_->count() first.
Couple* Join::rowCouple(size_t row) const { return as<Couple>(couples_->objectAtIndex(row)); }

// Answers from the couple, not the table: a point connected since the last updateDefinition does
// not show here yet.
Quelcom* Join::pointAtIndex(size_t row) const {
    Couple* c = row < couples_->count() ? rowCouple(row) : nullptr;
    return c ? c->point() : nullptr;
}

Parameter* Join::paramAtIndex(size_t row) const {
    Couple* c = row < couples_->count() ? rowCouple(row) : nullptr;
    return c ? as<Parameter>(c->param()) : nullptr;
}

void Join::insertKeyCouple(Couple* tableRow, Parameter* weight, size_t row) {
    Couple* t = table();
    if (!t || !t->isRowKey() || !tableRow) return;
    // Clamped before the undo is recorded, because the closure keeps this number: with 2 rows, a
    // request for row 9 appends at 2, and the undo removes row 2.
    row = std::min(row, couples_->count());
    recordUndo(undo(), this, "removeCoupleAtIndex:", nullptr, [self = Ref<Join>(this), row] { self->removeCoupleAtIndex(row); });
    MutableArray& rows = *t->rows();
    rows.insertObject(Ref<Object>(tableRow), std::min(row, rows.count()));
    // A row given back (an undo, a turn of the table) brings its connection with it.
    if (Quelcom* declared = tableRow->param(); declared && representant()) declared->isOperandOf(representant());
    couples_->insertObject(weightCouple(weight), row);
    linkEpoch::bump();
    invalidateOperandsCache();
}

void Join::removeCoupleAtIndex(size_t row) {
    Couple* t = table();
    if (!t || row >= couples_->count()) return;
    // The row and its weight are held here because both leave their lists below, while the undo
    // needs the same objects to put them back.
    Ref<Couple> tableRow(t->row(row));
    Ref<Parameter> weight(paramAtIndex(row));
    if (tableRow)
        recordUndo(undo(), this, "insertKeyCouple:withParam:atIndex:", nullptr,
                   [self = Ref<Join>(this), tableRow, weight, row] { self->insertKeyCouple(tableRow.get(), weight.get(), row); });
    if (tableRow) removeRow(kListOfPoints, row);
    couples_->removeObjectAtIndex(row);
}

void Join::setParamAtIndex(size_t row, float value) {
    Parameter* w = paramAtIndex(row);
    if (!w) return;
    // The undo runs this same method with the old value, so undoing records the value it replaces
    // in turn.
    const float old = w->value();
    recordUndo(undo(), this, "setParamAtIndex:withValue:", nullptr,
               [self = Ref<Join>(this), row, old] { self->setParamAtIndex(row, old); });
    w->setValue(value);
}

void Join::setClosed(bool flag) {
    const bool old = closed_;
    recordUndo(undo(), this, "setClosed:", nullptr, [self = Ref<Join>(this), old] { self->setClosed(old); });
    closed_ = flag;
}

void Join::insertPointAtIndex(size_t row) {
    row = std::min(row, couples_->count());
    insertKeyCouple(make<Couple>().get(), Parameter::withValue(1).get(), row);
    log_.logInsertion(uint32_t(row));
}

void Join::deleteUnlinked() {
    for (size_t i = 0; i < couples_->count() && couples_->count() > 2;) {
        if (pointAtIndex(i)) {
            ++i;
            continue;
        }
        // i stays put, since the next row has moved into its place. Points A, none, none, B lose
        // index 1 twice and end as A, B; A, none, none, none stops at two rows and keeps one
        // empty.
        removeCoupleAtIndex(i);
        log_.logDeletion(uint32_t(i));
    }
}

void Join::close() {
    if (couples_->count() > 0) setParamAtIndex(couples_->count() - 1, 1);
    setClosed(true);
}

// Each step moves row 0 to the end, and there are n + 1 steps: A, B, C becomes B, C, A for n = 0
// and C, A, B for n = 1.
void Join::openAtIndex(size_t n) {
    Couple* t = table();
    const size_t count = couples_->count();
    if (t && count > 0)
        for (size_t step = 0; step <= n; ++step) {
            Ref<Couple> first(t->row(0));
            Ref<Parameter> weight(paramAtIndex(0));
            Ref<Couple> resolved(rowCouple(0));
            // Inserting before removing keeps count valid as the end index in each step: with 3
            // rows the copy goes in at 3, and the removal of row 0 brings the count back to 3.
            insertKeyCouple(first.get(), weight.get(), count);
            // The point goes round with its row until the next definition reads it again.
            rowCouple(count)->setPoint(resolved->point());
            removeCoupleAtIndex(0);
        }
    setClosed(false);
}

void Join::updateDefinition() {
    container_ = nullptr;
    Couple* t = table();
    if (!t || !t->isRowKey()) {
        setStatus(1);
        return;
    }
    bool bad = false, full = true;
    for (size_t i = 0; i < couples_->count(); ++i) {
        Couple* c = rowCouple(i);
        Couple* r = t->row(i);
        Quelcom* point = r ? r->point() : nullptr;
        // Set even when null, so that a point disconnected from the table also leaves the couple.
        c->setPoint(point);
        if (!point)
            full = false;
        else if (auto* k = as<Container>(point))
            container_ = k;
        else if (!point->isKindOf<Vector>())
            bad = true;
        // A weight can be missing after decoding or an insertion without one; it becomes 1 here.
        if (!as<Parameter>(c->param())) c->setParam(Parameter::withValue(1).get());
    }
    if (full)
        setStatus(bad ? 2 : 4);
    else if (couples_->count() >= 3)
        setStatus(1);
    // Defined even with gaps or unsuitable points, since performOperation passes over a row that
    // holds neither a vector nor a container.
    setDefined(true);
}

uint32_t Join::performOperation() {
    auto* contour = as<Contour>(representant());
    if (!contour) return 1;
    // Vertices are appended below, so those of the previous computation have to go first.
    contour->reset();
    for (size_t i = 0; i < couples_->count(); ++i) {
        Quelcom* point = rowCouple(i)->point();
        if (auto* v = as<Vector>(point)) {
            contour->addVertex(v);
        } else if (auto* k = as<Container>(point)) {
            for (size_t m = 0; m < k->count(); ++m)
                if (auto* mv = as<Vector>(k->objertAtIndex(m))) contour->addVertex(mv);
        }
    }
    // The test of segment() keeps vertex(0) from being asked of an empty contour. Closed, A, B, C
    // gives A, B, C, A.
    if (closed_ && contour->segment() != 0) contour->addVertex(contour->vertex(0));
    return 2;
}

void Join::encodeWithCoder(TypedArchiver& coder) const {
    Operation::encodeWithCoder(coder);
    coder.encodeObject(couples_.get());
    coder.encodeChar(closed_ ? 1 : 0);
}

void Join::initWithCoder(TypedUnarchiver& coder) {
    Operation::initWithCoder(coder);
    // A new array first, so that an archive without a list leaves no rows rather than a null
    // couples_.
    couples_ = make<MutableArray>();
    if (auto* list = as<Array>(coder.decodeObjectLink()))
        for (const Ref<Object>& o : list->objects())
            if (auto* c = as<Couple>(o.get()); c && !c->isRowKey()) couples_->addObject(Ref<Object>(c));
    closed_ = coder.decodeChar() != 0;
}

}  // namespace vx
