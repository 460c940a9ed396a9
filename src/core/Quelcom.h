#pragma once
// The node: base class of every value of a document. It holds no value of its own, only what a
// node needs to take part in the dataflow graph: its operation, its users, its place (scope,
// drawing container, document), an alias link, the update state, a bounding sphere, a value
// stamp and a property dictionary.
//
// Ownership: a node owns its operation, the node its `indirection` points to, and (as the counted
// set of the platform does) its users; its `loops` keep their forks. Scope, drawing container,
// containers, special link and document are plain links. The registry of the document keeps nodes
// alive; deleting a node (deleteQuelcom) detaches every link so that it can go.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/NodeSet.h"
#include "core/Operation.h"
#include "core/UserSet.h"
#include "core/Vec3f.h"
#include "platform/Object.h"

namespace vx {

class DocumentHooks;
class UndoRecorder;
class MutableDictionary;
class String;
class CountedSet;
class Array;
class DrawingView;

class Quelcom : public Object {
    VX_OBJECT(Quelcom)
public:
    // Precedence values.
    static constexpr uint32_t kPrecedenceInvalidLoop = 99999;

    // init + initWithOperation: none. regular 1, dateOfBirth the low 32 bits of the microsecond clock.
    Quelcom();
    ~Quelcom() override;
    // The designated initialiser's link part: operation := op, op's representant := this.
    void initWithOperation(Operation* op);

    // --- copying ------------------------------------------------------------------------------
    // A new node with the same value and no links. The base follows the indirection first: a
    // resolved node of another class answers its own copy, else a plain node without operation.
    Ref<Object> copy() const override;
    Ref<Quelcom> copyNode() const;
    // A new centre equal to other's (the origin when it has none), its radius, its stamp + 1.
    void copyPropertiesFrom(const Quelcom& other);
    virtual Ref<Quelcom> deepCopy() const { return copyNode(); }

    // --- links --------------------------------------------------------------------------------
    Operation* operation() const noexcept { return operation_.get(); }
    template <class Op>
    Op* operationAs() const noexcept { return dynamic_cast<Op*>(operation_.get()); }
    void setOperation(Operation* op);  // no undo, no back-link update
    Quelcom* father() const noexcept { return rest_ ? rest_->father : nullptr; }
    void setFather(Quelcom* container);  // undoable; nothing for a node that is its own father
    Quelcom* bubble() const noexcept { return rest_ ? rest_->bubble : nullptr; }
    void setBubble(Quelcom* scope);  // undoable; the other outputs of the operation follow
    Quelcom* indirection() const noexcept { return coldIfAny() ? coldIfAny()->indirection.get() : nullptr; }
    void setIndirection(Quelcom* node);
    Quelcom* specialLink() const noexcept { return coldIfAny() ? coldIfAny()->specialLink : nullptr; }
    void setSpecialLink(Quelcom* node) {
        if (node || coldIfAny()) cold().specialLink = node;
    }
    DocumentHooks* document() const noexcept { return document_; }
    // The serial of the document whose registry holds the node (VXDocument::registrySerial), 0 for
    // none: a request need not hold a node its own document's registry holds (the registry hands
    // it to the engine when it lets it go during the request). Written by that registry alone.
    uint32_t registeredIn() const noexcept { return registeredIn_; }
    void setRegisteredIn(uint32_t serial) noexcept { registeredIn_ = serial; }
    virtual void setDocument(DocumentHooks* doc);
    // The "NAME" property (none when unnamed).
    String* name() const;
    std::string nameText() const;
    void setName(std::string_view name);
    void setName(String* name);
    // Undoable setName; a node without document takes its scope's first.
    void recordName(std::string_view name);
    // The property dictionary, made on first use. A node whose only property is its name keeps
    // the name alone (most nodes of a large document): asking for the dictionary makes it then,
    // with the name under "NAME", as it would have held it.
    MutableDictionary* objDic();
    // The dictionary when the node has properties (made for a node that holds only its name).
    MutableDictionary* objDicIfAny() const;
    // A property by key without making the dictionary; none when absent.
    Object* propertyIfAny(std::string_view key) const noexcept;
    // The dictionary as it stands: none for a node that keeps its name alone.
    const MutableDictionary* objDicIfMade() const noexcept { return rest_ ? rest_->objDic.get() : nullptr; }
    // Replaces the dictionary (archive reading); keeps the name flag in step.
    void setObjDic(MutableDictionary* dic);
    // After a read: a dictionary that holds only the name, under a key of its own, and that
    // nothing else holds gives way to the name alone (it writes back the same).
    void keepNameAlone();

    // --- users and containers -----------------------------------------------------------------
    // One more count of `user` ("Attempt to link an object with nil" for none).
    void isOperandOf(Quelcom* user);
    void isNoLongerOperandOf(Quelcom* user);
    std::vector<Quelcom*> builtOnMe() const { return builtOnMe_.distinct(); }
    const UserSet& builtOnMeAsCountedSet() const noexcept { return builtOnMe_; }
    void isUsedIn(Quelcom* container);
    void isNoLongerUsedIn(Quelcom* container);
    const std::vector<Quelcom*>& whereUsed() const noexcept { return rest_ ? rest_->whereUsed : noContainers(); }
    void removeWhereUsed();
    // Derived user lists, made anew at each call.
    UserSet reciproqueBuiltOnMe() const;
    UserSet persistentBuiltOnMe() const;
    UserSet compactBuiltOnMe() const;
    UserSet persistentBOMMembersOnly(const NodeSet& members) const;
    std::vector<Quelcom*> whereUsedMembersOnly(const NodeSet* members) const;
    std::vector<Quelcom*> builtOnMeTraverseBulles() const;
    virtual bool linksPersistently() const { return true; }
    virtual bool isVignette() const noexcept { return false; }

    // Messages scopes and containers answer (Bulle and Container override them).
    virtual void removeElement(Quelcom* element) {}
    virtual void removeObject(Quelcom* member) {}
    virtual void cacheBullePrecedence() {}

    // --- queries and services -----------------------------------------------------------------
    // The node at the end of the alias chain; none when the chain loops.
    Quelcom* resolveIndirection() const noexcept;
    bool isDescendantOf(const Quelcom* container) const;
    Quelcom* logicalLevel() const;
    virtual bool hasOperandsLocked() const;
    Quelcom* isInsideLockedBulle() const;

    // Bounding sphere. A vector answers itself as its centre.
    virtual bool center(Vec3f& out) const;
    bool hasCenter() const noexcept { return flags_.hasCenter; }
    void setCenter(const Vec3f& c);
    float radius() const noexcept { return coldIfAny() ? coldIfAny()->radius : 0.0f; }
    void setRadius(float r) {
        if (r != 0.0f || std::signbit(r) || coldIfAny()) cold().radius = r;
    }
    void clearCenterAndRadius() noexcept;
    // AggregateCenter:radius: — grows the sphere to enclose (p, x).
    void aggregateCenter(const Vec3f& p, float x);

    // Drawing and picking.
    // drawInView draws into a view (or none: the current drawing context alone); draw draws with
    // no view. The base draws the node its indirection resolves to, in the same view.
    virtual void drawInView(DrawingView* view);
    virtual void draw();
    bool isDrawable() const noexcept { return !flags_.drawingInhibitor; }
    bool drawingInhibitor() const noexcept { return flags_.drawingInhibitor; }
    void setDrawingInhibitor(bool f) noexcept { flags_.drawingInhibitor = f; }
    bool confirmInhibition() const noexcept { return flags_.confirmInhibition; }
    void setConfirmInhibition(bool f) noexcept { flags_.confirmInhibition = f; }
    virtual Quelcom* exploreStack(std::span<const uint32_t> names, uint32_t depth) { return this; }
    virtual uint32_t pickingPriority() const { return 4; }

    // The "LOG" property.
    void logPhrase(std::string_view phrase);
    String* log() const;
    void clearLog();

    virtual void willBeRemovedFromDocument() {}

    // "Class,Operation Name : name 0x..." — identity shown as a stable hexadecimal id.
    std::string description() const override;
    std::string view() const;
    virtual std::string tagDescription() const { return "---"; }
    virtual Ref<Array> contextMenuItems() const;
    Ref<Array> allVignettesWeak() const { return nullptr; }

    // --- update state (marking, precedence, evaluation) ---------------------------------------
    uint32_t updateId() const noexcept { return updateId_; }
    bool beingUpdated() const noexcept { return flags_.beingUpdated; }
    bool marking() const noexcept { return flags_.marking; }
    bool regular() const noexcept { return flags_.regular; }
    bool notUpdatable() const noexcept { return flags_.notUpdatable; }
    bool changed() const noexcept { return flags_.changed; }
    bool updated() const noexcept { return flags_.updated; }
    bool initFlag() const noexcept { return flags_.initFlag; }
    uint32_t updateCount() const noexcept { return updateCount_; }
    // No evaluation counts circular visits any more: always 0.
    uint32_t circularCount() const noexcept { return 0; }
    uint32_t precedence() const noexcept { return precedence_; }
    void setPrecedence(uint32_t p) noexcept {
        precedence_ = p;
        flags_.invalidLoop = false;
    }
    // The precedence was set to kPrecedenceInvalidLoop by a user computed no later than this node
    // (a loop without fork). Long chains reach that number honestly; this flag tells them apart.
    bool closesInvalidLoop() const noexcept { return flags_.invalidLoop; }
    uint32_t layoutHint() const noexcept { return layoutHint_; }
    void setLayoutHint(uint32_t h) noexcept { layoutHint_ = h; }
    // The forks of the loops through the node (most nodes are in none: their rest is not read).
    const std::vector<Ref<Quelcom>>& loops() const noexcept { return flags_.hasLoops ? rest_->cold->loops : noLoops(); }
    bool hasLoops() const noexcept { return flags_.hasLoops; }
    void clearLoops() noexcept {
        if (!flags_.hasLoops) return;
        rest_->cold->loops.clear();
        flags_.hasLoops = false;
    }
    bool isInLoop(const Quelcom* fork) const noexcept;
    template <class Range>
    void addToLoops(const Range& forks) {
        for (Quelcom* f : forks) addToLoop(f);
    }
    void addToLoop(Quelcom* fork);
    void setForcedUpdate() noexcept { flags_.forceUpdate = true; }
    bool forcedUpdate() const noexcept { return flags_.forceUpdate; }
    void setAlwaysUpdate() noexcept { flags_.alwaysUpdate = true; }
    bool alwaysUpdate() const noexcept { return flags_.alwaysUpdate; }
    double dateOfBirth() const noexcept { return dateOfBirth_; }
    void setDateOfBirth(double stamp) noexcept { dateOfBirth_ = stamp; }

    // Marking (after an edit it also finds closed loops). Answers false on an invalid loop.
    bool marksAsUpdate(uint32_t id, NodeSet& bundle);
    // Bounded marking down to `stop` (not entered), for confined evaluations.
    bool markFlowingDownUntil(Quelcom* stop, NodeSet& bundle, bool trace = false);
    // The whole word is written: the evaluation that follows reads it whole, which a narrower
    // store would make wait.
    void markAsUpdate(uint32_t id) noexcept {
        updateId_ = id;
        setFlagWord(flagWord() & ~(Bit::changed | Bit::updated));
    }
    void setHasChanged(uint32_t id) noexcept;
    void setHasNotChanged(uint32_t id) noexcept;
    bool hasChanged(uint32_t id) const noexcept { return id == updateId_ && flags_.changed; }
    bool isUpToDate(uint32_t id) const noexcept { return id == updateId_ ? flags_.updated : flags_.initFlag; }
    // A computed node that is not sound, or not computed yet, or being skipped.
    bool isNotUsable() const noexcept {
        const uint32_t m = flagWord() & (Bit::operated | Bit::notUpdatable | Bit::regular | Bit::initFlag);
        return (m & Bit::operated) && m != (Bit::operated | Bit::regular | Bit::initFlag);
    }
    void setRegular(bool flag) noexcept;

    // Evaluation: answers a special code (> 996) passed through, else 1 sound / 0 not.
    uint32_t autoUpdate(uint32_t id) { return autoUpdate(id, false); }
    uint32_t update(uint32_t id) { return autoUpdate(id, true); }
    uint32_t autoUpdate(uint32_t id, bool checkUpdateRequired);
    // The same, inline for the engine's loop (EvaluationInline.h).
    uint32_t evaluateCommonCase(uint32_t id, bool checkUpdateRequired);
    // Runs the operation once.
    uint32_t resolveOperation();
    // Asks the processor for what evaluating the node will read, a few nodes ahead of its turn:
    // its operation once the node itself has come, then its operands once the operation has.
    void prefetchOperation() const noexcept {
        if (const Operation* op = operation_.get()) {
            __builtin_prefetch(op);
            __builtin_prefetch(reinterpret_cast<const char*>(op) + 64);
        }
    }
    // A node whose turn comes next (a lone user handed on): its users and its operation.
    void prefetchForEvaluation() const noexcept {
        __builtin_prefetch(reinterpret_cast<const char*>(this) + 64);
        prefetchOperation();
    }
    void prefetchOperands() const noexcept {
        if (Operation* op = operation_.get()) op->prefetchOperands();
    }

    // Precedence (iterative: chains of any length).
    uint32_t cachePrecedence() { return precedence_ > 1 ? precedence_ : walkPrecedence(); }  // settled: no walk
    uint32_t cacheLoopsPrecedence(const std::vector<Quelcom*>& forks, bool checkInterlocks);

    // --- archive ------------------------------------------------------------------------------
    void encodeWithCoder(TypedArchiver& coder) const override;
    void initWithCoder(TypedUnarchiver& coder) override;
    // The value alone: written inside the frame when there is no operation, and in data blocks.
    virtual void encodeExplicitlyWithCoder(TypedArchiver& coder) const {}
    virtual void decodeExplicitlyWithCoder(TypedUnarchiver& coder) {}
    // The explicit value inside the frame. Some writers leave it out of the frame; a class whose
    // value is one object cannot tell that from the group's type, for the property dictionary that
    // comes next is an object too: it reads the object, and when that was the dictionary answers
    // true with it in `properties`, for the frame to take as its own.
    virtual bool decodeExplicitlyOrProperties(TypedUnarchiver& coder, Object*& properties) {
        decodeExplicitlyWithCoder(coder);
        return false;
    }
    virtual void initExplicitlyWithCoder(TypedUnarchiver& coder) {}
    // Single-node data: the header "Class-version", then the explicit value.
    // Virtual: Data writes its dictionary in a form of its own.
    virtual std::vector<uint8_t> dataRepresentation() const;
    std::string versionedClass() const;
    // A node of the class the header names (the value classes of singleNodeData), or none.
    static Ref<Quelcom> initFromData(std::span<const uint8_t> data);
    bool checkClassAndInitFromData(std::span<const uint8_t> data);
    // The version to read for the receiver's class (logged and capped when newer than ours).
    int32_t resolveVersion(const TypedUnarchiver& coder) const;
    // The object when it is a node, else none (value classes refine it as "readFromData:").
    static Ref<Quelcom> readFromData(Object* object);
    static Ref<Quelcom> readFromData(const Class& nodeClass, Object* object);
    // The class name recorded when the node was read (debugging aid).
    const char* cl() const noexcept;

    // --- deletion -----------------------------------------------------------------------------
    virtual void deleteQuelcom() { deleteQuelcomNoUpdate(); }
    virtual void deleteQuelcomNoUpdate();
    void detachQuelcom();
    // A node of a read that was given up, after detachQuelcom: it lets go of what it holds beyond
    // its links (its operation, properties and alias; a container its content, a scope its
    // lists), which a damaged file may make hold the node itself.
    virtual void dropHeldNodes();

    // Registered named queries of the base ("queryUPDATES:", "queryRADIUS:").
    static void registerQueries();

protected:
    UndoRecorder* undoRecorder() const;
    // The object written as the frame's operation (a vignette writes none: its protocol is its own).
    virtual const Object* archivedOperation() const { return operation_.get(); }

private:
    friend class MarkingWalk;
    friend class PrecedenceWalk;
    friend class BoundedMarkingWalk;
    friend class EditMarking;

    void updateNameFlag();
    static const std::vector<Ref<Quelcom>>& noLoops() noexcept;
    static const std::vector<Quelcom*>& noContainers() noexcept;
    uint32_t walkPrecedence();
    // Every case of autoUpdate but the common one, which evaluateCommonCase handles first.
    uint32_t autoUpdateInDetail(uint32_t id, bool check);
    // One run of op, the node's operation, with its first-run and resolution steps.
    uint32_t runOperation(Operation* op);

    // One 32-bit word, so that a pass copies and writes the flags it changes at once.
    struct Flags {
        uint32_t beingUpdated : 1;
        uint32_t marking : 1;
        uint32_t regular : 1;
        uint32_t notUpdatable : 1;
        uint32_t changed : 1;
        uint32_t updated : 1;
        uint32_t forceUpdate : 1;
        uint32_t drawingInhibitor : 1;
        uint32_t confirmInhibition : 1;
        uint32_t alwaysUpdate : 1;
        uint32_t initFlag : 1;
        uint32_t indirectionMarker : 1;  // kept; resolution walks without markers
        uint32_t accChanged : 1;
        uint32_t hasCenter : 1;
        uint32_t traced : 1;  // the name begins with "Trace"
        uint32_t invalidLoop : 1;
        uint32_t retired : 1;  // retiredOperation holds the operation replaced while it runs
        uint32_t operated : 1;  // operation_ is set (kept by setOperation, its only writer)
        uint32_t hasLoops : 1;  // the node's loops are not empty
        uint32_t decoded : 1;   // read from an archive (cl names the class)
    };
    static_assert(sizeof(Flags) == sizeof(uint32_t));

public:
    // The flags as one word, for the pass's common case: bit-fields are allocated from the lowest
    // bit in declaration order (the x86-64 and AArch64 ABIs), so each flag is the bit below.
    struct Bit {
        static constexpr uint32_t beingUpdated = 1u << 0, marking = 1u << 1, regular = 1u << 2,
                                  notUpdatable = 1u << 3, changed = 1u << 4, updated = 1u << 5,
                                  forceUpdate = 1u << 6, drawingInhibitor = 1u << 7, confirmInhibition = 1u << 8,
                                  alwaysUpdate = 1u << 9, initFlag = 1u << 10, indirectionMarker = 1u << 11,
                                  accChanged = 1u << 12, hasCenter = 1u << 13, traced = 1u << 14,
                                  invalidLoop = 1u << 15, retired = 1u << 16, operated = 1u << 17, hasLoops = 1u << 18,
                                  decoded = 1u << 19;
    };
    uint32_t flagWord() const noexcept {
        uint32_t w;
        std::memcpy(&w, &flags_, sizeof w);
        return w;
    }

private:
    void setFlagWord(uint32_t w) noexcept { std::memcpy(&flags_, &w, sizeof w); }

    // Laid out for the walks: the state every pass reads and writes, the operation and a scalar
    // subclass's value sit in the first 64 bytes; the users (the first of which live inside the
    // set) and the document fill the second. The rest lies apart: a node is two cache lines, so a
    // pass over nodes made one after another streams two lines per node.
    uint32_t updateId_ = 0;
    uint32_t precedence_ = 0;
    uint32_t layoutHint_ = 0;
    Flags flags_{};
    Ref<Operation> operation_;
    uint32_t registeredIn_ = 0;
    uint32_t updateCount_ = 0;
    double dateOfBirth_ = 0.0;

protected:
    // The value of a scalar subclass (Parameter): an operand's value is read with its state.
    float scalar_ = 0.0f;

private:
    friend class NodeSet;
    uint32_t bundleStamp_ = 0;  // the stamped set the node belongs to (NodeSet::Stamped)
    UserSet builtOnMe_;
    DocumentHooks* document_ = nullptr;
    // What few nodes have: loops, an alias, a special link, a bounding sphere, an operation kept
    // while it runs. Made when one is first set.
    struct Cold {
        static void* operator new(std::size_t bytes);
        static void operator delete(void* p, std::size_t bytes) noexcept;
        std::vector<Ref<Quelcom>> loops;  // hasLoops tells whether any, without reading them
        Ref<Quelcom> indirection;
        Quelcom* specialLink = nullptr;
        Vec3f center;
        float radius = 0.0f;
        Ref<Operation> retiredOperation;  // the operation replaced while it runs, until it returns
    };
    // The node's place: what a node of a document has and a free value (a contour's point) lacks.
    // Made when one is first set; both come from the object pools (one block each, no header).
    struct Rest {
        static void* operator new(std::size_t bytes);
        static void operator delete(void* p, std::size_t bytes) noexcept;
        Quelcom* father = nullptr;
        Quelcom* bubble = nullptr;
        Ref<MutableDictionary> objDic;
        std::vector<Quelcom*> whereUsed;
        std::unique_ptr<Cold> cold;
        Ref<String> soleName;  // the name of a node with no dictionary (never both)
    };
    Rest& rest();
    Cold& cold();
    const Cold* coldIfAny() const noexcept { return rest_ ? rest_->cold.get() : nullptr; }
    Cold* coldIfAny() noexcept { return rest_ ? rest_->cold.get() : nullptr; }
    // The operation kept while it ran, let go.
    void dropRetiredOperation() noexcept {
        if (Cold* c = coldIfAny()) c->retiredOperation = nullptr;
    }
    std::unique_ptr<Rest> rest_;
};

inline bool NodeSet::insert(Quelcom* node) {
    if (stamp_ && node) [[likely]] {
        if (node->bundleStamp_ == stamp_) return false;
        node->bundleStamp_ = stamp_;
        items_.push_back(node);
        return true;
    }
    return insertUnstamped(node);
}

}  // namespace vx
