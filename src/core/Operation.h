#pragma once
// The computation of one node, its representant, from operands stored under named keys. Every
// operation class derives from Operation and implements updateDefinition (checks the operands,
// sets status) and performOperation (computes, answers a result code).
//
// Making an operation: construct it, then initWithRepresentant (given node, or none to make the
// node of class expectedResult). Subclasses override initWithRepresentant: call the base first,
// then declare their keys with initOperandsWithKeys and set their default flavor.
//     Ref<Quelcom> node = Operation::makeNode<Linear>();   // the node owns the operation
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/Couple.h"
#include "core/LinkEpoch.h"
#include "platform/Array.h"
#include "platform/Dictionary.h"
#include "platform/KeyText.h"
#include "platform/Object.h"
#include "platform/Prefetch.h"

namespace vx {

class Quelcom;
class ForkLoops;
class UndoRecorder;
class VXResourceInfo;
class Array;
class Dictionary;

// Result codes of performOperation (bit values) and autoUpdate.
namespace result {
inline constexpr uint32_t kIrregular = 1;    // not computed: not usable downstream
inline constexpr uint32_t kChanged = 2;      // the value changed
inline constexpr uint32_t kNotUpToDate = 4;  // compute again if reached again in the pass
inline constexpr uint32_t kRestructured = 997;
inline constexpr uint32_t kSpecialAbove = 996;  // any code above ends the evaluation loop
}  // namespace result

class Operation : public Object {
    VX_OBJECT(Operation)
public:
    Operation();
    ~Operation() override;

    // --- creation -----------------------------------------------------------------------------
    // `node` becomes the representant (the caller makes it point here with setOperation); none
    // makes a node of class expectedResult on this operation. Answers the representant.
    virtual Ref<Quelcom> initWithRepresentant(Quelcom* node);
    // A new operation of class Op with its own new representant; answers the node.
    template <class Op>
    static Ref<Quelcom> makeNode() {
        Ref<Op> op = make<Op>();
        return op->initWithRepresentant(nullptr);
    }
    // Declares the keys, each with an empty couple. Asserts "Operation already has its operands
    // defined !" on a second call.
    void initOperandsWithKeys(std::initializer_list<std::string_view> keys);
    void initOperandsWithKeys(const std::vector<std::string>& keys);
    void addOperandWithKey(std::string_view key);
    void removeOperandWithKey(std::string_view key);
    bool hasOperandTable() const noexcept { return tableMade_; }

    // --- reading operands ---------------------------------------------------------------------
    Quelcom* operandForKey(std::string_view key) const;                 // resolved
    Quelcom* operandForKey(std::string_view key, size_t row) const;     // operandForKey:atRow:
    Quelcom* directOperandForKey(std::string_view key) const;           // declared
    Quelcom* directOperandForKey(std::string_view key, size_t row) const;
    Couple* coupleForKey(std::string_view key) const;
    std::vector<std::string> keys() const;
    // The keys under which `node` is declared; a row slot is named "key #row".
    std::vector<std::string> keysForOperandsIdenticalTo(const Quelcom* node) const;
    // The declared operands, one per non-empty slot (cached until the table changes).
    virtual const std::vector<Quelcom*>& operands();
    // Whether pred(operand) holds for one of operands(), read from the copy kept inline when the
    // base's list holds them all (the update pass checks every operand of every node it computes).
    template <class Pred>
    [[gnu::always_inline]] bool anyOperand(Pred&& pred) {
        if (mirrorHoldsAll()) {
#pragma GCC unroll 3
            for (uint32_t i = 0; i < mirrorCount_; ++i)
                if (pred(mirror_[i])) return true;
            return false;
        }
        for (const Quelcom* q : operands())
            if (pred(q)) return true;
        return false;
    }
    // Asks the processor for the operands' state (see Quelcom::prefetchOperands).
    void prefetchOperands() const noexcept {
        if (!mirrorHoldsAll()) return;
        // Every slot, without a loop. Those past the operands hold none, which is not asked for:
        // the processor would look for its page each time.
        static_assert(kMirror == 3);
        if (mirror_[0]) prefetchLine(mirror_[0]);
        if (mirror_[1]) prefetchLine(mirror_[1]);
        if (mirror_[2]) prefetchLine(mirror_[2]);
    }
    // operands(), without a virtual call for the operations that keep the base's list.
    const std::vector<Quelcom*>& operandList() {
        if (ownOperands_) return operands();
        if (!operandsCacheUpdated_) rebuildOperandsCache();
        return table_->operandsCache;
    }
    // The operands that enter from outside (a fork narrows them): operands in the base.
    virtual const std::vector<Quelcom*>& externalOperands() { return operands(); }
    // operandList() read from the copy kept inline when it holds them all: a walk over many nodes
    // then reads no list from the heap. Valid until the table changes.
    std::span<Quelcom* const> operandSpan() {
        if (mirrorHoldsAll()) return {mirror_, mirrorCount_};
        const std::vector<Quelcom*>& list = operandList();
        return {list.data(), list.size()};
    }
    // The couples behind operands(), in the same order.
    const std::vector<Couple*>& operandCouples();
    // How many slots of operands() declare `node` (the reciprocal user count).
    uint32_t occurrencesOf(const Quelcom* node) {
        if (mirrorHoldsAll() && node) {
            // The slots past the operands hold none, which is never the node: no loop to run.
            static_assert(kMirror == 3, "one compare per slot");
            return uint32_t(mirror_[0] == node) + uint32_t(mirror_[1] == node) + uint32_t(mirror_[2] == node);
        }
        return occurrencesInList(node);
    }
    // Drops the operand cache (subclasses that edit couples directly call it).
    void invalidateOperandsCache() noexcept {
        operandsCacheUpdated_ = false;
        mirrored_ = false;
    }
    // Changes whenever the operand cache is rebuilt (after any change to the table or its
    // couples) and with the representant, so that a subclass may keep the couples it found by
    // key and its typed result.
    uint64_t operandTableGeneration() {
        if (!operandsCacheUpdated_) rebuildOperandsCache();
        return table_->tableGeneration;
    }

    // --- connecting ---------------------------------------------------------------------------
    // Asserts "Tries to connect to unknown key !" for an undeclared key.
    virtual void connect(Quelcom* node, std::string_view key);
    // connect:atRow:toKey: — asserts "Attempt to call connect:atRow:toKey: with non-array key" or
    // "Row out of bounds in connect:atRow:toKey: ".
    void connect(Quelcom* node, size_t row, std::string_view key);
    // connect:old: — the user links: old forgets the representant, node records it.
    void connect(Quelcom* node, Quelcom* old);
    // Every slot declaring `old` is connected to `towards`; answers the number of slots.
    virtual uint32_t redirectOperandIdenticalTo(Quelcom* old, Quelcom* towards);
    // With a node: redirects its slots to none. With none: the operation is dying (willDie).
    virtual uint32_t detachOperandIdenticalTo(Quelcom* node);
    // Row keys: a new empty row at `index` / removing a row (its node forgets the representant).
    // Both assert "Attempt to call connect:atRow:toKey: with non-array key" for a non-row key.
    Couple* insertRow(std::string_view key, size_t index);
    void removeRow(std::string_view key, size_t index);

    // Called when the operation's node is deleted (timers, bridges, broadcasts end their work).
    virtual void willDie() {}

    // --- resolution ---------------------------------------------------------------------------
    // Whether the representant may stand for another node (forks and most operations).
    virtual bool indirection() const { return true; }
    bool indirected() const noexcept { return indirected_; }
    void detectIndirections();
    void resolveIndirections();
    // Before a computation of an indirected operation: resolves the operands and runs
    // updateDefinition, unless the operation's definition follows its links alone and no link
    // changed since it last did.
    void refreshDefinition() {
        if (definitionFollowsLinks_ && linkEpoch_ == linkEpoch::current()) return;
        resolveIndirections();
        updateDefinition();
        linkEpoch_ = linkEpoch::current();
    }

    // --- the computation protocol -------------------------------------------------------------
    virtual void updateDefinition() {}
    virtual uint32_t performOperation();
    virtual const Class& expectedResult() const;
    virtual bool multipleOutput() const { return false; }
    // The result nodes of an operation with several outputs (the representant alone otherwise).
    virtual std::vector<Quelcom*> outputs() const;
    virtual bool mainOutputValid() const { return true; }
    // Precedence for an extra output without operands whose specialLink is this node.
    virtual uint32_t givePrecedenceTo(Quelcom* node) { return 1; }
    // "Vignette" for exactly Operation, else "V" + class name; none when absent (always here).
    virtual const Class* vignetteClass() const;
    virtual Ref<Dictionary> templateDictionary() const { return nullptr; }
    virtual Ref<Array> contextMenuItems() const;

    // Identities the marking and precedence need from later layers.
    virtual ForkLoops* asFork() noexcept { return nullptr; }
    // A bubble interface node's operation (InvisibleId); its flavor tells operand (0) from result (1).
    bool isInvisibleId() const noexcept { return invisibleId_; }
    // A scope operation that locks its bubble.
    virtual bool isLocked() const { return false; }

    // --- extensions ---------------------------------------------------------------------------
    virtual uint32_t maxExtensionCount() const { return 1; }
    uint32_t currentExtensionCount() const noexcept {
        return table_->rare ? static_cast<uint32_t>(table_->rare->otherRep.size()) : 0;
    }
    Quelcom* extensionAtIndex(uint32_t i) const noexcept;
    // accepts:asExtensionWithCount:
    uint32_t accepts(Quelcom* node, uint32_t n);

    // --- fields -------------------------------------------------------------------------------
    Quelcom* representant() const noexcept { return representant_; }
    void setRepresentant(Quelcom* node) noexcept {
        representant_ = node;
        ++table_->tableGeneration;
        linkEpoch::bump();
    }
    uint32_t flavor() const noexcept { return flavor_; }
    void setFlavor(uint32_t f) noexcept {
        flavor_ = f;
        linkEpoch::bump();
    }
    uint32_t status() const noexcept { return status_; }
    bool defined() const noexcept { return defined_; }
    VXResourceInfo* resourceInfo() const noexcept { return table_->rare ? table_->rare->resourceInfo.get() : nullptr; }
    void setResourceInfo(VXResourceInfo* info);
    uint32_t debugState() const noexcept { return debugState_; }
    void setDebugState(uint32_t bits) noexcept { debugState_ = bits; }

    // "<Class: 0x...>" with the class name.
    std::string description() const override;

    // --- archive ------------------------------------------------------------------------------
    void encodeWithCoder(TypedArchiver& coder) const override;
    void initWithCoder(TypedUnarchiver& coder) override;

protected:
    void setStatus(uint32_t s) noexcept { status_ = s; }
    // For operations whose updateDefinition reads nothing but the resolved operands (their
    // classes) and the operation's own flavor: resolving may then be skipped while no link
    // changes.
    void setDefinitionFollowsLinks(bool flag) noexcept { definitionFollowsLinks_ = flag; }
    // Said by the bubble interface nodes' operation (InvisibleId) when it is made.
    void setInvisibleId() noexcept { invisibleId_ = true; }
    // Every subclass that overrides operands() says so, so that anyOperand asks it.
    void setOwnOperands() noexcept {
        ownOperands_ = true;
        mirrored_ = false;
    }
    void setDefined(bool d) noexcept { defined_ = d; }

private:
    struct Slot {
        KeyText key;  // the same text in every operation of a class: one copy for all
        Ref<Couple> couple;
    };
    // The inline copy holds every operand of operands(), which is the base's list.
    bool mirrorHoldsAll() const noexcept { return mirrored_; }
    const Slot* slotFor(std::string_view key) const noexcept;
    void encodeOperandTable(TypedArchiver& coder) const;
    uint32_t occurrencesInList(const Quelcom* node);
    void rebuildOperandsCache();
    void connectCouple(Couple* couple, Quelcom* node);
    UndoRecorder* undoRecorder() const;

    // The fields a pass reads of every operation sit in its first two cache lines: the flags,
    // verdict and flavor, and the first operands (all of them for most operations).
    static constexpr uint32_t kMirror = 3;
    bool operandsCacheUpdated_ = false;
    bool indirected_ = false;
    bool defined_ = false;
    bool tableMade_ = false;
    bool definitionFollowsLinks_ = false;
    bool ownOperands_ = false;
    bool mirrored_ = false;  // the cache is built, the base's list, and no longer than the mirror
    bool invisibleId_ = false;
    uint32_t mirrorCount_ = 0;  // operands mirrored; kMirror + 1 when the list is longer
    uint32_t flavor_ = 0;
    uint32_t status_ = 0;
    uint32_t debugState_ = 0;
    Quelcom* representant_ = nullptr;
    uint64_t linkEpoch_ = 0;  // the link count when the operands were last resolved
    Quelcom* mirror_[kMirror] = {};
    // The rest lies apart, so that a subclass's own fields follow in the second cache line.
    // What few operations have: many operands (their multiplicities, kept with the cache),
    // extensions, resource information.
    struct Rare {
        std::vector<std::pair<const Quelcom*, uint32_t>> multiplicity;
        std::vector<Ref<Quelcom>> otherRep;
        Ref<VXResourceInfo> resourceInfo;
    };
    // From the object pools (a block, no header).
    struct Table {
        static void* operator new(std::size_t bytes);
        static void operator delete(void* p, std::size_t bytes) noexcept;
        std::vector<Quelcom*> operandsCache;
        uint64_t tableGeneration = 0;
        std::vector<Couple*> operandCouples;
        std::vector<Slot> myOperands;  // in declaration order
        std::unique_ptr<Rare> rare;    // made when first needed
        Rare& rareFields();
    };
    std::unique_ptr<Table> table_;
};

}  // namespace vx
