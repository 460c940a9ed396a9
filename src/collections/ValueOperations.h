#pragma once
// Operations that produce numbers or requests rather than lists: a named property of a node read
// into a number (Query), random numbers (VXRandom) and the request to close the document
// (Return).
#include <cstdint>
#include <string>

#include "core/Operation.h"

namespace vx {

// "Reference": the number its property `queryKey` answers. The key names the method
// "query" + key + ":" of the target (or of its operation), or a number under that key of a
// dictionary value; a key ending with "!" asks the declared node, before its alias is resolved.
// Who answers, found at each definition: 2 dictionary, 0 the node, 1 its operation, 3 nobody
// (status 2). It is kept apart from the operation's flavour, which files and descriptions
// carry: it is found again after every load.
class Query : public Operation {
    VX_OBJECT(Query)
public:
    Ref<Quelcom> initWithRepresentant(Quelcom* node) override;
    const Class& expectedResult() const override;
    void setQueryKey(const std::string& key);
    const std::string& queryKey() const noexcept { return queryKey_; }
    const std::string& querySelector() const noexcept { return querySelector_; }
    bool directQuery() const noexcept { return directQuery_; }
    uint32_t queryFlavor() const noexcept { return queryFlavor_; }
    void updateDefinition() override;
    uint32_t performOperation() override;
    void encodeWithCoder(TypedArchiver& coder) const override;
    void initWithCoder(TypedUnarchiver& coder) override;

private:
    Quelcom* reference() const;
    std::string queryKey_;
    std::string querySelector_;
    bool directQuery_ = false;
    uint32_t queryFlavor_ = 3;
};

// "Min", "Max", "Trigger", "Serie": a number drawn in [Min, Max) (in [0, 1) without them) by the
// minimal standard generator (16807 x state mod 2^31 - 1, in float64) with a state of its own,
// seeded from the clock when made or read, and from "Serie" whenever that node changes.
class VXRandom : public Operation {
    VX_OBJECT(VXRandom)
public:
    static constexpr double kModulus = 2147483647.0;
    static constexpr double kMultiplier = 16807.0;

    VXRandom();
    Ref<Quelcom> initWithRepresentant(Quelcom* node) override;
    const Class& expectedResult() const override;
    void initRnd();
    double rnd() const noexcept { return rnd_; }
    void setRnd(double state) noexcept { rnd_ = state; }
    void updateDefinition() override;
    uint32_t performOperation() override;
    // "VRandom": none in the player.
    const Class* vignetteClass() const override;
    void initWithCoder(TypedUnarchiver& coder) override;

private:
    double rnd_ = 1.0;
    double currentDoB_ = 0.0;
};

// "Trigger", "Value": while the trigger is above 0, asks the application to close the document
// (by the document's identity, served on the main thread). "Value" is declared and not read.
class Return : public Operation {
    VX_OBJECT(Return)
public:
    Ref<Quelcom> initWithRepresentant(Quelcom* node) override;
    void updateDefinition() override;
    uint32_t performOperation() override;
};

}  // namespace vx
