#pragma once
// The operation of every bubble. It shows the bubble to the rest of the graph as an operation
// with named operands and several outputs: its operand keys are the names of the operand
// interface nodes, the operand under each key is the outer node feeding that interface node, and
// its outputs are the result interface nodes. It does not execute the bubble: values enter and
// leave through the interface nodes, which are aliases, as part of the ordinary update.
//
// What it adds:
//  - the interface bookkeeping: connecting a key connects the matching operand interface node, and
//    every insertion, removal or swap of a key is written into a move log that clones replay;
//  - a creation time that identifies the bubble as a clone master and stamps its interface edits;
//  - the bubble's icon, lock and archive (the bubble's own fields are written here);
//  - the aggregate container: an ExplicitContainer computed by a BulleContainer that holds the
//    bubble and its elements, so that the bubble is drawn and picked as one group.
//
// The move logs grow with the edits and are read by absolute index (clones keep their own read
// position); entries are never removed for the life of the operation.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/BubbleTime.h"
#include "core/Operation.h"

namespace vx {

class Bulle;
class String;

class BubbleOp : public Operation, public BubbleTime {
    VX_OBJECT(BubbleOp)
public:
    // "No index" in the move logs.
    static constexpr uint32_t kNotFound = 2147483647u;

    BubbleOp();
    ~BubbleOp() override;

    // With none, a new empty bubble is made for the operation and `time` is set to now.
    Ref<Quelcom> initWithRepresentant(Quelcom* node) override;
    Bulle* bubble() const noexcept;

    // --- operands -----------------------------------------------------------------------------
    using Operation::connect;
    // The couple's declared and resolved node both become `node` (the bubble does not become a
    // user of it); the operand interface node named `key` is connected to it, without undo.
    // Asserts "Tries to connect to unknown key !" for a key the table does not have.
    void connect(Quelcom* node, std::string_view key) override;
    // Every key declaring `old` is connected (as above) to `towards`.
    uint32_t redirectOperandIdenticalTo(Quelcom* old, Quelcom* towards) override;

    // Interface edits: each logs its move (unless undoing or redoing) and sets `time`.
    void insertOperandWithKey(std::string_view key, uint32_t index);
    void swapOperandsAtIndex(uint32_t index);
    void removeOperandWithKey(std::string_view key);
    void replaceKey(std::string_view oldKey, std::string_view newKey);
    void insertResultWithKey(std::string_view key, uint32_t index);
    void swapResultsAtIndex(uint32_t index);
    void removeResultWithKey(std::string_view key);

    // --- move logs and time -------------------------------------------------------------------
    // Entry k of a log; kNotFound past the logged count.
    uint32_t movOpFromWithIndex(uint32_t k) const noexcept { return entry(movOpFrom_, k); }
    uint32_t movOpToWithIndex(uint32_t k) const noexcept { return entry(movOpTo_, k); }
    uint32_t movResFromWithIndex(uint32_t k) const noexcept { return entry(movResFrom_, k); }
    uint32_t movResToWithIndex(uint32_t k) const noexcept { return entry(movResTo_, k); }
    uint32_t movedOp() const noexcept { return static_cast<uint32_t>(movOpFrom_.size()); }
    uint32_t movedRes() const noexcept { return static_cast<uint32_t>(movResFrom_.size()); }
    // Seconds since 1 January 2001 at which the bubble was made or its interface last edited.
    double time() const noexcept override { return time_; }
    void setTime(double t) noexcept { time_ = t; }

    // The names of the operand interface nodes in order (empty text for an unnamed one).
    std::vector<std::string> orderedKeys() const;

    // --- computation and the aggregate container ---------------------------------------------
    // Finds or makes the aggregate container; the root bubble has none. Answers 2.
    uint32_t performOperation() override;
    void updateDefinition() override {}
    // The aggregate container, or none when it has not been found or made yet.
    Quelcom* plainBulleContainer() const noexcept { return container_.get(); }
    // The aggregate container, made when missing (none for the root bubble).
    Quelcom* bulleContainer();
    // The bubble was deleted with its container: the link goes.
    void forgetBulleContainer() noexcept { container_ = nullptr; }

    // The number that the operand interface node `index` reads while a clone of this bubble runs
    // it with a number: one per operand, shared by every clone, so that calls change values and
    // never links. Not archived.
    Quelcom* cloneArgument(size_t index);

    // --- icon, lock and other fields ----------------------------------------------------------
    String* imageName() const noexcept { return imageName_.get(); }
    void setImageName(const String* name);
    String* password() const noexcept { return password_.get(); }
    void setPassword(const String* text);
    String* bundleName() const noexcept { return bundleName_.get(); }
    void setBundleName(const String* name);
    bool isLocked() const override { return locked_; }
    void setLocked(bool locked) noexcept { locked_ = locked; }
    bool referenced() const noexcept { return referenced_; }
    void setReferenced(bool f) noexcept { referenced_ = f; }
    // Looks the icon up by imageName (and bundleName) and gives it to the bubble.
    void loadIcon();

    // --- fixed answers ------------------------------------------------------------------------
    bool multipleOutput() const override { return true; }
    bool mainOutputValid() const override { return false; }
    std::vector<Quelcom*> outputs() const override;
    std::vector<Quelcom*> results() const { return outputs(); }
    const Class& expectedResult() const override;

    // --- archive (class version 7) ------------------------------------------------------------
    // The operation frame, then the bubble's fields; the state list holds the elements, the
    // vignettes (the elements again in the compact format), the operand and the result nodes.
    void encodeWithCoder(TypedArchiver& coder) const override;
    void initWithCoder(TypedUnarchiver& coder) override;

private:
    static uint32_t entry(const std::vector<uint32_t>& log, uint32_t k) noexcept {
        return k < log.size() ? log[k] : kNotFound;
    }
    // Appends (from, to) unless the undo manager is undoing or redoing; sets `time`.
    void logMove(std::vector<uint32_t>& from, std::vector<uint32_t>& to, uint32_t f, uint32_t t);
    void stamp();
    Quelcom* makeAggregateContainer();

    std::vector<uint32_t> movOpFrom_;
    std::vector<uint32_t> movOpTo_;
    std::vector<uint32_t> movResFrom_;
    std::vector<uint32_t> movResTo_;
    double time_ = 0.0;
    Ref<String> password_;
    Ref<String> imageName_;
    Ref<String> bundleName_;
    bool locked_ = false;
    bool referenced_ = false;
    bool making_ = false;  // a scope chain that comes round must not make containers forever
    // Kept alive here as well as by the registry: the link must not dangle if the container is
    // deleted on its own. Deleting the bubble lets it go.
    Ref<Quelcom> container_;
    std::vector<Ref<Quelcom>> cloneArguments_;
};

}  // namespace vx
