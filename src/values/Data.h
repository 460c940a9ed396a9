#pragma once
// An ordered dictionary value: a list of keys and a parallel list of values, held in `myDic`
// under "Keys" and "Values", with `reducedDic` (key -> value) rebuilt from them for lookups.
// Values are nodes, strings, nested dictionaries of the same two-entry form, or the string "?"
// standing for anything else.
//
// The class-level readers take numbers and strings out of attribute dictionaries; a value of
// another kind answers false and leaves the output alone, so that callers ignore the key.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/Quelcom.h"

namespace vx {

class Array;
class AttributedString;
class DataBlock;
class Dictionary;
class MutableArray;
class MutableDictionary;
class String;

class Data : public Quelcom {
    VX_OBJECT(Data)
public:
    // Deepest nesting of "Group" dictionaries read from or written to a data representation.
    static constexpr int kMaxNesting = 64;

    Data();
    ~Data() override;

    // --- class level --------------------------------------------------------------------------
    // A constant holding a mutable copy of `dictionary` whose two lists are copies as well (the
    // values themselves are shared).
    static Ref<Data> dataWithDictionary(const Dictionary& dictionary);
    // The object when it is a Data, a new Data when it is a dictionary, else none.
    static Ref<Data> readFromData(Object* object);

    // A parameter's value or a string's float value.
    static bool readFloatFromData(Object* object, float& out);
    // A text's value, a string itself, or a parameter's value as "%#3.2f".
    static bool readStringFromData(Object* object, Ref<String>& out);
    // A text's styled value, when it has one.
    static bool readAttributedStringFromData(Object* object, Ref<AttributedString>& out);

    // The values of `dictionary` copied one level down: nodes deep-copied, strings copied, nested
    // dictionaries rebuilt, anything else "?".
    static Ref<MutableArray> deepCopyValuesRecursivelyOf(const Dictionary& dictionary);

    // A sequential archive of the label, then {"Keys", "Values"} with nodes as their own data
    // representations and nested dictionaries as one-element lists of their "Group" archive.
    static Ref<DataBlock> dataRepresentationOfDic(const Dictionary& dictionary, std::string_view label);
    // Reads the dictionary part of such an archive (the label already read). A malformed one (not
    // a dictionary, lists missing or of unequal length, keys that are not strings, an empty or
    // ill-typed nested value, nesting deeper than kMaxNesting) is refused as a whole: one log
    // line, and none.
    static Ref<MutableDictionary> readDictionary(TypedUnarchiver& coder);

    // The two lists of a dictionary of this form (none when absent or not lists).
    static Array* keysOf(const Dictionary* dictionary) noexcept;
    static Array* valuesOf(const Dictionary* dictionary) noexcept;

    // --- per node -----------------------------------------------------------------------------
    // Made with two empty lists on first use.
    MutableDictionary* myDic();
    const Dictionary* reducedDic() const noexcept;
    void recacheReducedDic();
    // The value of a key (through reducedDic), or none.
    Object* valueForKey(std::string_view key) const;
    size_t count() const noexcept;

    // Takes other's dictionary itself (shared) and rebuilds the lookup.
    void setData(Data& other);

    // dataWithDictionary of myDic, with the receiver's centre, radius and stamp + 1.
    Ref<Object> copy() const override;
    // Values copied one level down (deepCopyValuesRecursivelyOf), keys copied one by one.
    Ref<Quelcom> deepCopy() const override;
    // "%d first level elements".
    std::string tagDescription() const override;

    // dataRepresentationOfDic of myDic with the label "Data-2".
    std::vector<uint8_t> dataRepresentation() const override;
    // By the version to read: 0 nothing, 1 the dictionary itself, 2 and more the nested form.
    // Refused input leaves the node empty and throws ArchiveError, so that no half-read node
    // comes out of a data block.
    void initExplicitlyWithCoder(TypedUnarchiver& coder) override;

private:
    Ref<MutableDictionary> myDic_;
    Ref<MutableDictionary> reducedDic_;
};

}  // namespace vx
