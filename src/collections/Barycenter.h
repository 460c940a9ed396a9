#pragma once
// Operations whose operands are tables of rows: "PointTable" and the parallel "ParamTable", one
// node per row (a point and its weight). The table always offers one free row at its end for the
// next connection and drops rows left empty; every structural change is written into edit logs
// that grow with the edits (read by absolute index) for a diagram editor to follow.
//
// The operation's own row couples (`couples`) hold the resolved point and weight of each row but
// the free last one. A table read from a description or a file whose rows are all connected gets
// its row couples at the first definition.
//
// Barycenter computes the weighted mean of vector points; subclasses (Pack, Dictionary,
// Convergence) change the row classes and the computation.
#include <cstdint>
#include <vector>

#include "core/Couple.h"
#include "core/Operation.h"

namespace vx {

class Barycenter : public Operation {
    VX_OBJECT(Barycenter)
public:
    static constexpr const char* kPointTable = "PointTable";
    static constexpr const char* kParamTable = "ParamTable";
    static constexpr uint32_t kNotFound = 2147483647u;

    Barycenter();
    ~Barycenter() override;

    Ref<Quelcom> initWithRepresentant(Quelcom* node) override;
    // pointClass := Vector, paramClass := Parameter.
    virtual void initClass();
    const Class* pointClass() const noexcept { return pointClass_; }
    const Class* paramClass() const noexcept { return paramClass_; }

    size_t couplesCount() const noexcept { return couples_.size(); }
    Quelcom* pointAtIndex(size_t row) const noexcept { return row < couples_.size() ? couples_[row]->point() : nullptr; }
    Quelcom* paramAtIndex(size_t row) const noexcept { return row < couples_.size() ? couples_[row]->param() : nullptr; }
    void connectPoint(Quelcom* node, size_t row) { connect(node, row, kPointTable); }
    void connectParam(Quelcom* node, size_t row) { connect(node, row, kParamTable); }

    // Structural edits (each registers its inverse).
    virtual void insertCoupleAtIndex(size_t row);
    void insertPointKeyCouple(Couple* point, Couple* param, size_t row);
    virtual void removeCoupleAtIndex(size_t row);
    virtual bool shouldDeleteCoupleAtIndex(size_t row, bool fullSoFar);

    // Edit logs.
    uint32_t deleted() const noexcept { return uint32_t(del_.size()); }
    uint32_t deletedWithIndex(uint32_t k) const noexcept { return k < del_.size() ? del_[k] : kNotFound; }
    uint32_t inserted() const noexcept { return uint32_t(ins_.size()); }
    uint32_t insertedWithIndex(uint32_t k) const noexcept { return k < ins_.size() ? ins_[k] : kNotFound; }
    uint32_t moved() const noexcept { return uint32_t(movFrom_.size()); }
    uint32_t movedFromWithIndex(uint32_t k) const noexcept { return k < movFrom_.size() ? movFrom_[k] : kNotFound; }
    uint32_t movedToWithIndex(uint32_t k) const noexcept { return k < movTo_.size() ? movTo_[k] : kNotFound; }

    // The table rules (free row, empty rows, row classes); status 1 for a point of the wrong
    // class, 3 (2) for a weight (of the wrong class) without a point, 2 for a weight that is not a
    // number beside its point when the weights are numbers (logged once).
    void updateDefinition() override;
    // The weighted mean of the points (the plain mean of a container's vectors).
    uint32_t performOperation() override;
    const Class& expectedResult() const override;

    // The operation frame (with the tables), then the row couples.
    void encodeWithCoder(TypedArchiver& coder) const override;
    void initWithCoder(TypedUnarchiver& coder) override;

protected:
    Quelcom* container() const noexcept { return container_; }
    const std::vector<Ref<Couple>>& couples() const noexcept { return couples_; }
    std::vector<Ref<Couple>>& mutableCouples() noexcept { return couples_; }
    void logMove(uint32_t from, uint32_t to) {
        movFrom_.push_back(from);
        movTo_.push_back(to);
    }
    void logDeletion(uint32_t row) { del_.push_back(row); }
    void logInsertion(uint32_t row) { ins_.push_back(row); }
    void setRowClasses(const Class* point, const Class* param) noexcept {
        pointClass_ = point;
        paramClass_ = param;
    }
    size_t tableRows() const noexcept;

private:
    Quelcom* container_ = nullptr;
    std::vector<Ref<Couple>> couples_;
    const Class* pointClass_ = nullptr;
    const Class* paramClass_ = nullptr;
    std::vector<uint32_t> del_, ins_, movFrom_, movTo_;
    bool wrongWeightLogged_ = false;
};

// "PointTable" rows of any node: a container of the rows' nodes, in row order.
class Pack : public Barycenter {
    VX_OBJECT(Pack)
public:
    void initClass() override;
    uint32_t performOperation() override;
    const Class& expectedResult() const override;
};

}  // namespace vx
