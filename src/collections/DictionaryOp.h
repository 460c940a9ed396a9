#pragma once
// Builds a dictionary value from a template in which some values are slots, each filled by the
// node of one row of the point table (the row's index number stands in the slot while the row has
// none). The entries of the "Merge" dictionary value, when given, come first.
//
// Slot descriptions (`params`), one per row: "Param" (the row couple), "parentDic" (the template
// dictionary, possibly nested, that holds the slot) and "Enumerator" (the slot's index in that
// dictionary's "Values").
//
// The node receives a copy of the filled template (new dictionaries and lists, the nodes shared)
// at each computation, so that no value taken from it downstream changes when the template is
// filled again; files keep the template with its placeholders, written from a copy.
#include <cstdint>
#include <utility>
#include <vector>

#include "collections/Barycenter.h"

namespace vx {

class Array;
class MutableArray;
class MutableDictionary;

class Dictionary;

class DictionaryOp : public Barycenter {
    VX_OBJECT(DictionaryOp)
public:
    static constexpr const char* kMergeKey = "Merge";
    static constexpr const char* kBrokenParams = "Wrong result of params (Dictionary)";

    Ref<Quelcom> initWithRepresentant(Quelcom* node) override;
    void initClass() override;

    MutableDictionary* staticDic() const noexcept { return staticDic_.get(); }
    void setStaticDic(MutableDictionary* dic);
    MutableArray* params() const noexcept { return params_.get(); }
    // Takes the slot descriptions and brings the rows in step with them (recomputeCouples).
    void setParams(MutableArray* params);
    void recomputeCouples();
    void swapCouplesAtIndex(size_t a, size_t b);
    Object* reference() const noexcept { return reference_.get(); }

    // Takes a template whose slots are at the given places (a dictionary of the template and an
    // index in its "Values"), slot i filled by row i: the rows already there keep their nodes.
    void setTemplate(MutableDictionary* dic, const std::vector<std::pair<MutableDictionary*, size_t>>& places);

    // Status 1 for a row node of the wrong class, +256 for a "Merge" that is no dictionary value.
    // No rows are added or removed here.
    void updateDefinition() override;
    uint32_t performOperation() override;
    void makeStaticDic();
    void unmakeStaticDic();
    const Class& expectedResult() const override;

    // Version 1: the table fields, the row couples again, the template with its placeholders,
    // then the slot descriptions. Version 0 has the "Merge" node first.
    void encodeWithCoder(TypedArchiver& coder) const override;
    void initWithCoder(TypedUnarchiver& coder) override;

private:
    bool slotAt(size_t i, MutableArray*& values, size_t& index) const;
    Ref<Object> reference_;
    Ref<MutableDictionary> staticDic_;
    Ref<MutableArray> params_;
};

}  // namespace vx
