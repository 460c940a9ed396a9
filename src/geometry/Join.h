#pragma once
// Strings the points of a table, "List of points", into a contour, optionally closed. Each row
// has a weight of its own (a number the join owns, 1 for a row that had none), kept beside the
// row in `couples`; a row may also hold a container, whose vector members join in their order.
// Rows are edited with undo: inserted, removed, the empty ones dropped, and the table turned so
// that another row comes first. Row insertions and deletions are written into the edit log.
#include <cstdint>

#include "collections/TableEditLog.h"
#include "core/Operation.h"
#include "platform/Array.h"

namespace vx {

class Container;
class Couple;
class Parameter;

class Join : public Operation {
    VX_OBJECT(Join)
public:
    static constexpr const char* kListOfPoints = "List of points";

    Join();
    // init: two empty rows, each with its row couple.
    Ref<Quelcom> initWithRepresentant(Quelcom* node) override;

    size_t couplesCount() const noexcept { return couples_->count(); }
    // The row's resolved point and its weight; none beyond the end.
    Quelcom* pointAtIndex(size_t row) const;
    Parameter* paramAtIndex(size_t row) const;
    Container* container() const noexcept { return container_; }
    const TableEditLog& editLog() const noexcept { return log_; }
    bool closed() const noexcept { return closed_; }

    void connectPoint(Quelcom* node, size_t row) { connect(node, row, kListOfPoints); }
    // Undoable row editing.
    void insertKeyCouple(Couple* tableRow, Parameter* weight, size_t row);
    void removeCoupleAtIndex(size_t row);
    void setParamAtIndex(size_t row, float value);
    void setClosed(bool flag);
    // An empty row with a new weight 1 at `row` (logged).
    void insertPointAtIndex(size_t row);
    // Rows without a point leave while more than 2 remain (each logged).
    void deleteUnlinked();
    // The last row's weight becomes 1, and the join closes.
    void close();
    // Turns the table n + 1 rows, so that row n + 1 comes first, and opens the join.
    void openAtIndex(size_t n);

    // status 4: every row has a point; 2: and one is neither a vector nor a container; 1: a row
    // lacks its point among 3 or more rows. The computation does not look at it: it tells an
    // editor whether to add a row or drop the empty ones.
    void updateDefinition() override;
    // The contour of the rows' points (a container's vectors in their order), the first again at
    // the end when closed: 2.
    uint32_t performOperation() override;
    const Class& expectedResult() const override;

    // The operation frame (it carries the table), the couples, then "c" closed.
    void encodeWithCoder(TypedArchiver& coder) const override;
    void initWithCoder(TypedUnarchiver& coder) override;

private:
    Couple* table() const { return coupleForKey(kListOfPoints); }
    Couple* rowCouple(size_t row) const;
    UndoRecorder* undo() const;

    Container* container_ = nullptr;
    Ref<MutableArray> couples_;
    TableEditLog log_;
    bool closed_ = false;
};

}  // namespace vx
