#pragma once
// A cell of an operation's operand table: the declared operand (`param`, the node the user
// connected) and the resolved one (`point`, the declared node after its alias chain). A row key's
// cell holds, in both fields, one ordered list of row couples.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/Array.h"
#include "platform/Object.h"

namespace vx {

class Quelcom;

class Couple : public Object {
    VX_OBJECT(Couple)
public:
    Couple();
    ~Couple() override;

    static Ref<Couple> couple() { return make<Couple>(); }

    // Single-operand cells. Both keep their node alive.
    Quelcom* point() const noexcept { return point_.get(); }
    void setPoint(Quelcom* node);
    Quelcom* param() const noexcept { return param_.get(); }
    void setParam(Quelcom* node);
    // Counts the changes of point and of the cell's kind: a reader that typed the point once
    // knows it is still the same node (an address alone may be reused).
    uint32_t pointChanges() const noexcept { return pointChanges_; }

    // Row keys.
    bool isRowKey() const noexcept { return rows_ != nullptr; }
    // Turns the cell into a row key with no rows (its node fields are dropped).
    void makeRowKey();
    size_t rowCount() const noexcept { return rows_ ? rows_->count() : 0; }
    // The row couple at `row`, or none past the end or for a single-operand cell.
    Couple* row(size_t row) const noexcept;
    // The list itself, as it is archived (none for a single-operand cell).
    MutableArray* rows() const noexcept { return rows_.get(); }
    // A new empty row couple at `index` (clamped to the end).
    Couple* insertRow(size_t index);
    void removeRow(size_t index);

    // "< point , param >".
    std::string description() const override;

    void encodeWithCoder(TypedArchiver& coder) const override;
    void initWithCoder(TypedUnarchiver& coder) override;

private:
    Ref<Quelcom> point_;
    Ref<Quelcom> param_;
    Ref<MutableArray> rows_;  // a row key: the list of row couples, in place of both nodes
    uint32_t pointChanges_ = 0;
};

}  // namespace vx
