#pragma once
// A call of a bubble (its master) as a function: one operand per operand key of the master, plus
// the master itself under "Master", and one output per result of the master. When the clone is
// computed it hands its own operands to the master's interface, recomputes the master's body at
// once within the current pass (the nodes inside the master that depend on its operands, in
// precedence order), and keeps copies of the master's results as its outputs. Any number of
// clones share one master; each holds the results for its own operands. The master's own
// operand table is never changed by a call, so that it stays free to be cloned.
//
// The clone follows later edits of the master's interface by replaying the master's move logs
// from where it last read them; every entry is checked against the lists it moves, and the keys
// are then brought in line with the master's by position, so that a log that no longer matches
// (read after a load, or edited out of order) never leaves a key without its cell.
//
// The clone's node is a container whose content is the list of output nodes. An output is a plain
// node computed by a plain operation whose one operand "Clone" is the clone's node; its value is
// reached through its indirection (the copy of the master's result).
//
// Runs on the update thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "core/Operation.h"
#include "platform/Ref.h"

namespace vx {

class Bulle;
class BubbleOp;
class Container;
class VXDocument;

class Clone : public Operation {
    VX_OBJECT(Clone)
public:
    static constexpr const char* kMasterKey = "Master";
    static constexpr const char* kCloneKey = "Clone";

    Clone();
    ~Clone() override;

    // Makes the clone's keys and outputs from the bubble's interface (see the class comment).
    void makeCloneOf(Bulle* bubble);
    // The master without rebuilding the keys (archive reading).
    void setMaster(Bulle* bubble);
    Bulle* master() const noexcept { return master_; }
    double masterTime() const noexcept { return masterTime_; }
    const std::vector<std::string>& myKeys() const noexcept { return myKeys_; }

    // A new output node named `name`, whose operand "Clone" is the clone's node.
    Ref<Quelcom> makeNewOutputWithName(const std::string& name);

    // Follows the master's interface edits (move logs), then checkNames; status 0 with a master
    // bubble, 1 without.
    void updateDefinition() override;
    void checkNames();
    uint32_t performOperation() override;

    // The operands without the master.
    std::vector<Quelcom*> reducedOperands();
    bool multipleOutput() const override { return true; }
    bool mainOutputValid() const override { return false; }
    std::vector<Quelcom*> outputs() const override;
    const Class& expectedResult() const override;

    // The outputs no longer refer to the node that goes.
    void willDie() override;

    // The operation frame, then "d" masterTime, the list of outputs and myKeys.
    void encodeWithCoder(TypedArchiver& coder) const override;
    void initWithCoder(TypedUnarchiver& coder) override;

private:
    Container* outputList() const;
    BubbleOp* masterOp() const;
    void replayOperandMoves(BubbleOp& p);
    void replayResultMoves(BubbleOp& p);
    void reconcileKeys();
    void reconcileOutputs();
    void renameKey(size_t i, const std::string& to);
    std::string freeKey(const std::string& wanted) const;
    void insertKey(size_t at, const std::string& key);
    void removeKeyAt(size_t i);
    void attachOutputs();
    void gatherBody();

    uint32_t localOpMov_ = 0;
    uint32_t localResMov_ = 0;
    Bulle* master_ = nullptr;  // held by the "Master" cell
    std::vector<std::string> myKeys_;  // the master's operand keys, then "Master"
    double masterTime_ = 0.0;
    // The master's nodes computed from its operands, as last gathered.
    std::vector<Quelcom*> body_;
    uint32_t cacheUpdateId_ = 0;
    bool gathered_ = false;
};

}  // namespace vx
