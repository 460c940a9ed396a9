#pragma once
// The operation of a bubble's aggregate container (an ExplicitContainer holding the bubble and its
// elements): it names the container after the bubble and, while the bubble is locked, makes the
// container draw only the bubble's results.
#include <string_view>

#include "core/Operation.h"

namespace vx {

class BulleContainer : public Operation {
    VX_OBJECT(BulleContainer)
public:
    static constexpr std::string_view kLink = "Link to the Bulle";

    // Declares "Link to the Bulle"; the representant made for none is an ExplicitContainer.
    Ref<Quelcom> initWithRepresentant(Quelcom* node) override;
    // Names the container: "Aggregate \"name\" and contents" when it holds the bubble and all its
    // elements, else "Aggregate \"name\" and part of its content". Answers 2 (1 without a bubble).
    uint32_t performOperation() override;
    void updateDefinition() override {}
    const Class& expectedResult() const override;
    // The class named "Vignette".
    const Class* vignetteClass() const override;
};

}  // namespace vx
