#pragma once
// Refines a copy of a triangle surface by splitting its coarsest triangle in two, again and
// again, until the copy has "Max Count" triangles (at most 1000). The copy is the result's only
// child; its first child is always the coarsest, for a surface keeps its children sorted.
#include "core/Operation.h"

namespace vx {

class Subdivide : public Operation {
    VX_OBJECT(Subdivide)
public:
    static constexpr const char* kSurface = "Surface";
    static constexpr const char* kMaxCount = "Max Count";
    static constexpr const char* kMaxLength = "Max Length";
    static constexpr float kCountLimit = 1000;

    Ref<Quelcom> initWithRepresentant(Quelcom* node) override;
    // status 1 without "Surface" (256 when it is no surface), OR 1 without "Max Count" (+ 512 when
    // it is no number), + 1024 when "Max Length" is no number.
    void updateDefinition() override;
    // 2 with the refined copy; 1 when not computable or asked for more than 1000 triangles.
    uint32_t performOperation() override;
    const Class& expectedResult() const override;
};

}  // namespace vx
