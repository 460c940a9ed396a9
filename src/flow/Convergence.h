#pragma once
// A search inside one computation for the value of its iterator at which "Metric" reaches a
// target: a secant search, or with "LAND" an edge search for the border of the region where the
// metric equals the target. The nodes between the iterator and the convergence's node (the body)
// are recomputed by a confined update for each value tried. The node holds the value found; one
// result output per row of the point table shows that row's node after the search.
//
// Attributes ("Attributes", a dictionary value; a key counts only when it reads as a number,
// except "LAND"): "TARGET" 0, "ITERATION" 30 (most iterations: the absolute value, truncated, at
// most kMaxIterations), "ACCURACY" 0.01, "STEP HINT" 1, "MIN" and "MAX" (clamps of the iterator
// before each evaluation), "LAND" (present: edge search).
//
// Outputs, in order: the iterator, then the result nodes. Runs on the update thread only.
#include <cstdint>
#include <vector>

#include "collections/Barycenter.h"
#include "core/NodeSet.h"

namespace vx {

class Parameter;
class VXDocument;

class Convergence : public Barycenter {
    VX_OBJECT(Convergence)
public:
    static constexpr const char* kHintKey = "Hint";
    static constexpr const char* kMetricKey = "Metric";
    static constexpr const char* kAttributesKey = "Attributes";
    static constexpr const char* kResultName = "Result";
    static constexpr const char* kOutletKey = "Outlet";
    static constexpr int64_t kMaxIterations = 100000;

    Convergence();
    ~Convergence() override;

    Ref<Quelcom> initWithRepresentant(Quelcom* node) override;
    void initClass() override;
    Parameter* iterator() const noexcept { return iterator_.get(); }
    const std::vector<Ref<Quelcom>>& results() const noexcept { return results_; }

    void updateDefinition() override;
    uint32_t performOperation() override;
    void insertCoupleAtIndex(size_t row) override;
    void removeCoupleAtIndex(size_t row) override;
    bool shouldDeleteCoupleAtIndex(size_t row, bool fullSoFar) override;

    bool multipleOutput() const override { return true; }
    bool mainOutputValid() const override { return false; }
    std::vector<Quelcom*> outputs() const override;
    const std::vector<Quelcom*>& externalOperands() override;
    const Class& expectedResult() const override;
    // The attribute template: the application resource "templateConvergence" of type "xml".
    Ref<Dictionary> templateDictionary() const override;

    void willDie() override;

    // The table fields, then the iterator and the results.
    void encodeWithCoder(TypedArchiver& coder) const override;
    void initWithCoder(TypedUnarchiver& coder) override;

private:
    struct Settings {
        bool land = false;
        double target = 0, accuracy = 0.01, step = 1;
        int64_t iterations = 30;
        bool hasMin = false, hasMax = false;
        double min = 0, max = 0;
    };
    Settings readSettings() const;
    Ref<Quelcom> makeResult();
    void attachOutputs();
    bool runBody(VXDocument* doc);
    // Makes every fork whose loop contains a result drop the body's nodes from the operands that
    // enter its loop from outside; answers whether one had any.
    bool disengageForksCrossingBody();

    Ref<Parameter> iterator_;
    NodeSet body_;
    std::vector<Quelcom*> bodyList_;
    uint32_t cacheUpdateId_ = 0;
    bool gathered_ = false;
    std::vector<Ref<Quelcom>> results_;
    std::vector<Quelcom*> external_;
};

}  // namespace vx
