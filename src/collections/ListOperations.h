#pragma once
// Small operations that pick and reshape lists and numbers: the member of a container at an index
// (Select), one level of nesting taken out of a container (Flatten), members reordered (Permute),
// a number held between limits (Clamp) and copies of a value gathered over time (Accumulator).
//
// Every number that becomes an index is checked before it is converted: a value that is not
// finite, negative or too large selects nothing.
#include <cstdint>

#include "core/Operation.h"

namespace vx {

// "Container", "Index": the node points at the member at the index (truncated towards zero).
// Status 1 without "Container", +256 when it is not a container, +512 when "Index" is not a
// number; an index outside the container answers 1.
class Select : public Operation {
    VX_OBJECT(Select)
public:
    Ref<Quelcom> initWithRepresentant(Quelcom* node) override;
    void updateDefinition() override;
    uint32_t performOperation() override;
};

// "Source": a container whose member containers give their members, the others themselves.
class Flatten : public Operation {
    VX_OBJECT(Flatten)
public:
    Ref<Quelcom> initWithRepresentant(Quelcom* node) override;
    const Class& expectedResult() const override;
    void updateDefinition() override;
    uint32_t performOperation() override;
};

// "Source", "Table": the members of "Source", then each entry of "Table" that is a container of
// two numbers (from, to) moves one member.
class Permute : public Operation {
    VX_OBJECT(Permute)
public:
    Ref<Quelcom> initWithRepresentant(Quelcom* node) override;
    const Class& expectedResult() const override;
    void updateDefinition() override;
    uint32_t performOperation() override;
};

// "Reference parameter" raised to "Lower Limit" and lowered to "Upper Limit"; answers 0 when the
// value stays.
class Clamp : public Operation {
    VX_OBJECT(Clamp)
public:
    Ref<Quelcom> initWithRepresentant(Quelcom* node) override;
    const Class& expectedResult() const override;
    void updateDefinition() override;
    uint32_t performOperation() override;
};

// "Source", "Minimun", "Maximun", "Trigger", "Reset" (the keys are spelt as documents spell them):
// appends a copy of "Source" at each computation, keeps at most "Maximun" members by dropping the
// oldest one per computation, empties on "Reset" and answers 1 while it holds fewer than
// "Minimun".
class Accumulator : public Operation {
    VX_OBJECT(Accumulator)
public:
    Ref<Quelcom> initWithRepresentant(Quelcom* node) override;
    const Class& expectedResult() const override;
    void updateDefinition() override;
    uint32_t performOperation() override;
};

}  // namespace vx
