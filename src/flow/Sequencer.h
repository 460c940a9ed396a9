#pragma once
// Walks the members of a container, one per update pass of one update cycle: its node points at
// the next member (through its indirection) at each pass, so that everything built on it is
// computed once per member; when the list is done, its "Post" output is scheduled. The further
// passes come from the document's spell stack: the sequencer pushes its node at the first member
// and pops it after the last.
//
// Outputs, in order: "Init", the sequencer's node, "Post". "Init" and "Post" are numbers computed
// by a plain operation without operands, whose special link is the sequencer's node.
//
// Runs on the update thread only.
#include <cstdint>
#include <vector>

#include "core/Operation.h"
#include "platform/Ref.h"

namespace vx {

class Container;
class Parameter;
class VXDocument;

class Sequencer : public Operation {
    VX_OBJECT(Sequencer)
public:
    static constexpr const char* kSourceKey = "Source";
    static constexpr const char* kInitName = "Init";
    static constexpr const char* kPostName = "Post";

    Sequencer();
    ~Sequencer() override;

    // Declares "Source" and makes the two extra outputs.
    Ref<Quelcom> initWithRepresentant(Quelcom* node) override;
    // New "Init" and "Post" outputs (the old ones, if any, are let go).
    void add2Outputs();

    bool multipleOutput() const override { return true; }
    std::vector<Quelcom*> outputs() const override;
    Parameter* initOutput() const noexcept { return initOutput_.get(); }
    Parameter* postOutput() const noexcept { return postOutput_.get(); }

    // Status 1 without "Source", 256 when it is not a container. The outputs join the node's
    // document.
    void updateDefinition() override;
    // One step (see the class comment); answers 2 while pointing at a member, 0 at the end.
    uint32_t performOperation() override;
    // "Init" and "Post" come right after the sequencer's node; other nodes take 1.
    uint32_t givePrecedenceTo(Quelcom* node) override;

    uint32_t currentIndex() const noexcept { return currentIndex_; }
    // queryINDEX: the member pointed at; queryLEFT: the members left (an unsigned difference).
    uint32_t queryINDEX() const noexcept { return currentIndex_; }
    uint32_t queryLEFT() const;

    // The outputs no longer refer to the node that goes.
    void willDie() override;

    // The operation frame, then "Init" and "Post"; an archive of version 0 makes new outputs.
    void encodeWithCoder(TypedArchiver& coder) const override;
    void initWithCoder(TypedUnarchiver& coder) override;

private:
    Ref<Parameter> makeOutput(const char* name) const;
    void attachOutputs();
    Container* source() const;
    VXDocument* documentOfNode() const;

    Ref<Parameter> initOutput_;
    Ref<Parameter> postOutput_;
    uint32_t currentIndex_ = 0;
};

}  // namespace vx
