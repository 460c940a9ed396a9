#include "core/Couple.h"

#include <algorithm>

#include "core/LinkEpoch.h"
#include "core/Quelcom.h"
#include "platform/Class.h"
#include "platform/TypedArchiver.h"
#include "platform/TypedUnarchiver.h"

namespace vx {

VX_DEFINE_CLASS(Couple, Object, 0)

Couple::Couple() = default;
Couple::~Couple() = default;

void Couple::setPoint(Quelcom* node) {
    point_ = node;
    ++pointChanges_;
    linkEpoch::bump();
}
void Couple::setParam(Quelcom* node) {
    param_ = node;
    linkEpoch::bump();
}

void Couple::makeRowKey() {
    ++pointChanges_;
    linkEpoch::bump();
    point_ = nullptr;
    param_ = nullptr;
    if (!rows_) rows_ = make<MutableArray>();
}

Couple* Couple::row(size_t r) const noexcept {
    return rows_ ? static_cast<Couple*>(rows_->objertAtIndex(r)) : nullptr;
}

Couple* Couple::insertRow(size_t index) {
    if (!rows_) return nullptr;
    Ref<Couple> c = make<Couple>();
    rows_->insertObject(c, std::min(index, rows_->count()));
    linkEpoch::bump();
    return c.get();
}

void Couple::removeRow(size_t index) {
    if (rows_ && index < rows_->count()) rows_->removeObjectAtIndex(index);
    linkEpoch::bump();
}

std::string Couple::description() const {
    auto d = [](const Object* o) { return o ? o->description() : std::string("(null)"); };
    if (rows_) return "< " + rows_->description() + " , " + rows_->description() + " >";
    return "< " + d(point_.get()) + " , " + d(param_.get()) + " >";
}

void Couple::encodeWithCoder(TypedArchiver& coder) const {
    if (rows_) {
        // A row key: the list itself in full, twice (the second is a reference).
        coder.encodeObject(rows_.get());
        coder.encodeObject(rows_.get());
    } else {
        coder.encodeConditionalObject(point_.get());
        coder.encodeConditionalObject(param_.get());
    }
}

namespace {

// Keeps only row couples: the list comes from outside and anything else would be read as a node.
bool isRow(const Object* e, const Couple* owner) {
    auto* c = as<Couple>(e);
    return c && c != owner && !c->isRowKey();
}

Ref<MutableArray> rowList(Object* o, const Couple* owner) {
    auto* list = as<Array>(o);
    if (!list) return nullptr;
    auto rows = make<MutableArray>();
    for (const Ref<Object>& e : list->objects())
        if (isRow(e.get(), owner)) rows->addObject(e);
    return rows;
}

}  // namespace

void Couple::initWithCoder(TypedUnarchiver& coder) {
    // Links: the reader holds what it read while this runs.
    Object* point = coder.decodeObjectLink();
    Object* param = coder.decodeObjectLink();
    ++pointChanges_;
    if (as<Array>(point) || as<Array>(param)) {
        // A list of its own, of the row couples only. The archived list is not kept: in a damaged
        // file another object may share it and change it later in the read, or it may not be
        // whole yet (read in a cycle), and anything else in it would be taken for a couple.
        rows_ = rowList(as<Array>(point) ? point : param, this);
        return;
    }
    point_ = as<Quelcom>(point);
    param_ = as<Quelcom>(param);
}

}  // namespace vx
