/*
 * Keeps a bubble's operand table, interface connections and edit history in step. A connection is
 * written into the table first and then carried to the interface node of the same name.
 * Insertions, removals and swaps record a pair of indices and refresh the time, while the order of
 * the keys stays with the bubble's own lists. The aggregate container is found or built on demand,
 * the enclosing scope's before the inner one's. Encoding and decoding follow one field order, and
 * decoding skips what older class versions did not write.
 */
#include "bubbles/BubbleOp.h"

#include "bubbles/BubbleIcons.h"
#include "bubbles/Bulle.h"
#include "bubbles/BulleContainer.h"
#include "bubbles/InvisibleId.h"
#include "bubbles/RootBulle.h"
#include "bubbles/ScopeMoves.h"
#include "collections/Container.h"
#include "collections/ExplicitContainer.h"
#include "core/DocumentHooks.h"
#include "core/NodeCoderContext.h"
#include "core/SharedParameters.h"
#include "core/UndoRecorder.h"
#include "core/VXUndoManager.h"
#include "platform/Array.h"
#include "platform/Class.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/String.h"
#include "platform/TypedArchiver.h"
#include "platform/TypedUnarchiver.h"
#include "values/Parameter.h"

namespace vx {

// The 7 is the class version that initWithCoder tests against: a new archived field needs a higher
// number and its own test there.
VX_DEFINE_CLASS(BubbleOp, Operation, 7)

namespace {

DocumentHooks* documentOf(const Operation& op) {
    Quelcom* rep = op.representant();
    return rep ? rep->document() : nullptr;
}

// None for a bubble outside a document, whose edits are then not recorded for undo.
UndoRecorder* undoOf(const Operation& op) {
    DocumentHooks* doc = documentOf(op);
    return doc ? doc->undoRecorder() : nullptr;
}

// The cast gives null for a missing recorder or one of another class, and both count as not
// undoing.
bool isUndoingOrRedoing(UndoRecorder* undo) {
    auto* manager = dynamic_cast<VXUndoManager*>(undo);
    return manager && (manager->isUndoing() || manager->isRedoing());
}

// Registration is suspended while it lives (connections the inverse of an edit redoes itself).
class UndoSuspension {
public:
    // Without a VXUndoManager both ends do nothing; otherwise the destructor pairs the disable
    // with one enable on every way out of the scope.
    explicit UndoSuspension(UndoRecorder* undo) : manager_(dynamic_cast<VXUndoManager*>(undo)) {
        if (manager_) manager_->disableUndoRegistration();
    }
    ~UndoSuspension() {
        if (manager_) manager_->enableUndoRegistration();
    }
    // A copy would enable registration a second time for a single disable.
    UndoSuspension(const UndoSuspension&) = delete;
    UndoSuspension& operator=(const UndoSuspension&) = delete;

private:
    VXUndoManager* manager_;
};

Ref<String> copyOf(const String* s) { return s ? make<String>(s->utf8()) : nullptr; }

// The first match wins. Unnamed nodes are skipped, so an empty name does not match a node that has
// no name at all.
uint32_t indexOfNamed(const Bulle::NodeList& list, std::string_view name) {
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i]->name() && list[i]->nameText() == name) return static_cast<uint32_t>(i);
    return BubbleOp::kNotFound;
}

}  // namespace

BubbleOp::BubbleOp() = default;
BubbleOp::~BubbleOp() = default;

// A given node keeps its lists and the time is left alone; only a freshly made bubble is emptied
// and stamped. The table starts without keys because they arrive one at a time through the
// interface edits.
Ref<Quelcom> BubbleOp::initWithRepresentant(Quelcom* node) {
    Ref<Quelcom> rep = Operation::initWithRepresentant(node);
    if (!hasOperandTable()) initOperandsWithKeys(std::vector<std::string>{});
    if (!node) {
        if (auto* b = as<Bulle>(rep.get())) b->cleanAndInitState();
        time_ = secondsSinceReferenceDate();
    }
    return rep;
}

Bulle* BubbleOp::bubble() const noexcept { return as<Bulle>(representant()); }

const Class& BubbleOp::expectedResult() const { return Bulle::staticClass(); }

std::vector<Quelcom*> BubbleOp::outputs() const {
    std::vector<Quelcom*> out;
    if (Bulle* b = bubble())
        for (const Ref<Quelcom>& r : b->results()) out.push_back(r.get());
    return out;
}

// --- operands ---------------------------------------------------------------------------------

void BubbleOp::connect(Quelcom* node, std::string_view key) {
    Couple* c = coupleForKey(key);
    VX_ASSERT(c, "Tries to connect to unknown key !");
    UndoRecorder* undo = undoOf(*this);
    // The inverse is connect itself, so running it registers the opposite step in turn. It holds
    // the operation and the previous node by reference and copies the key, since a string_view may
    // not outlive this call.
    if (undo) {
        Ref<Quelcom> previous(c->point());
        Ref<BubbleOp> self(this);
        undo->registerInverse(this, "connect:toKey:", previous.get(),
                              [self, previous, k = std::string(key)] { self->connect(previous.get(), k); });
    }
    // No user link: the interface node's own operation enters its node among the node's users.
    c->setParam(node);
    c->setPoint(node);
    invalidateOperandsCache();
    Bulle* b = bubble();
    Quelcom* interfaceNode = b ? b->operandForKey(key) : nullptr;
    // An interface node of a damaged file may lack its routing key: it is then left as it is.
    Operation* op = interfaceNode ? interfaceNode->operation() : nullptr;
    if (op && op->coupleForKey(RoutingId::kInvisible)) {
        UndoSuspension quiet(undo);
        op->connect(node, RoutingId::kInvisible);
    }
}

// With keys a, b, c declaring X, Y, X, redirecting X to Z connects a and c and answers 2. A null
// `old` answers 0 at once, or every unconnected key would count as a match.
uint32_t BubbleOp::redirectOperandIdenticalTo(Quelcom* old, Quelcom* towards) {
    if (!old) return 0;
    // The couples being rewired may hold the last references to the old node, which later keys are
    // still compared with.
    Ref<Quelcom> keep(old);
    uint32_t n = 0;
    for (const std::string& key : keys())
        if (directOperandForKey(key) == old) {
            connect(towards, key);
            ++n;
        }
    return n;
}

void BubbleOp::stamp() { time_ = secondsSinceReferenceDate(); }

// Both vectors grow together, so entry k of each describes one move: (kNotFound, i) inserts, (i,
// kNotFound) removes, (i, i + 1) swaps. Inserting at 2 and then swapping at 0 leaves from =
// [kNotFound, 0] and to = [2, 1]. Callers stamp the time themselves, so it advances even when an
// undo adds no entry.
void BubbleOp::logMove(std::vector<uint32_t>& from, std::vector<uint32_t>& to, uint32_t f, uint32_t t) {
    if (isUndoingOrRedoing(undoOf(*this))) {
        log("BubbleOp jumping over movedOp++");
    } else {
        from.push_back(f);
        to.push_back(t);
    }
}

void BubbleOp::insertOperandWithKey(std::string_view key, uint32_t index) {
    logMove(movOpFrom_, movOpTo_, kNotFound, index);
    addOperandWithKey(key);
    stamp();
}

// The table is not reordered: the order of operands lives in the bubble's list, which orderedKeys
// reads.
void BubbleOp::swapOperandsAtIndex(uint32_t index) {
    logMove(movOpFrom_, movOpTo_, index, index + 1);
    stamp();
}

void BubbleOp::removeOperandWithKey(std::string_view key) {
    Bulle* b = bubble();
    // The index is looked up by name, so the interface node must still be in the bubble's list at
    // this point; otherwise the entry is kNotFound on both sides.
    logMove(movOpFrom_, movOpTo_, b ? indexOfNamed(b->operands(), key) : kNotFound, kNotFound);
    // Only the table: the outer node never counted the bubble among its users.
    if (Couple* c = coupleForKey(key)) {
        c->setParam(nullptr);
        c->setPoint(nullptr);
    }
    Operation::removeOperandWithKey(key);
    stamp();
}

// Renames a key without logging a move, since the interface node keeps its position. The couple is
// rebuilt under the new name, and undo runs the same method with the names exchanged.
void BubbleOp::replaceKey(std::string_view oldKey, std::string_view newKey) {
    if (UndoRecorder* undo = undoOf(*this)) {
        Ref<BubbleOp> self(this);
        undo->registerInverse(this, "replaceKey:byKey:", nullptr,
                              [self, o = std::string(oldKey), n = std::string(newKey)] { self->replaceKey(n, o); });
    }
    Couple* c = coupleForKey(oldKey);
    // Held here because the old couple is emptied and removed before the new one takes the nodes
    // over.
    Ref<Quelcom> node(c ? c->param() : nullptr);
    Ref<Quelcom> point(c ? c->point() : nullptr);
    if (c) {
        c->setParam(nullptr);
        c->setPoint(nullptr);
        Operation::removeOperandWithKey(oldKey);
        addOperandWithKey(newKey);
        Couple* moved = coupleForKey(newKey);
        moved->setParam(node.get());
        moved->setPoint(point.get());
        invalidateOperandsCache();
    }
    stamp();
}

// Results have no key in the operand table, so only the log and the time change.
void BubbleOp::insertResultWithKey(std::string_view key, uint32_t index) {
    logMove(movResFrom_, movResTo_, kNotFound, index);
    stamp();
}

void BubbleOp::swapResultsAtIndex(uint32_t index) {
    logMove(movResFrom_, movResTo_, index, index + 1);
    stamp();
}

void BubbleOp::removeResultWithKey(std::string_view key) {
    Bulle* b = bubble();
    // As for operands, this must run while the bubble still lists the result node.
    logMove(movResFrom_, movResTo_, b ? indexOfNamed(b->results(), key) : kNotFound, kNotFound);
    stamp();
}

// Fills every gap up to the index: asking for 2 on an empty list makes numbers 0, 1 and 2, each
// starting at 0. Later growth moves the references, not the nodes, so pointers already handed out
// stay valid.
Quelcom* BubbleOp::cloneArgument(size_t index) {
    while (cloneArguments_.size() <= index) cloneArguments_.push_back(Parameter::withValue(0));
    return cloneArguments_[index].get();
}

std::vector<std::string> BubbleOp::orderedKeys() const {
    std::vector<std::string> out;
    Bulle* b = bubble();
    if (!b) {
        log("Called orderedKeys with Bulle not fully initialised !");
        return out;
    }
    for (const Ref<Quelcom>& q : b->operands()) out.push_back(q->nameText());
    return out;
}

// --- the aggregate container ------------------------------------------------------------------

Quelcom* BubbleOp::bulleContainer() {
    // Can still answer none: for the root bubble, or when called again while this container's
    // enclosing scope is being resolved.
    if (!container_) performOperation();
    return container_.get();
}

uint32_t BubbleOp::performOperation() {
    Bulle* b = bubble();
    if (!b || b->isKindOf<RootBulle>()) return result::kChanged;
    Quelcom* found = nullptr;
    // The search goes through the bubble's users, so a container that already exists is adopted
    // rather than duplicated; if several match, the last one is taken.
    for (Quelcom* user : b->builtOnMe())
        if (Operation* op = user->operation(); op && op->isKindOf<BulleContainer>()) found = user;
    if (found) {
        container_ = found;
        return result::kChanged;
    }
    // If A lies in B and B in A, A asks B for its container and B asks A again. A is still making
    // and has none to give, so B falls back to the document's root container.
    if (making_) return result::kChanged;
    making_ = true;
    // Clears the flag on every exit, exceptions included; left set, it would block any later
    // attempt.
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{making_};
    makeAggregateContainer();
    return result::kChanged;
}

Quelcom* BubbleOp::makeAggregateContainer() {
    Ref<Bulle> b(bubble());
    DocumentHooks* doc = b->document();
    // The enclosing bubble's container first (made when it is missing).
    Quelcom* a = nullptr;
    if (auto* outer = as<Bulle>(b->bubble()); outer && outer != b.get())
        if (BubbleOp* outerOp = outer->bubbleOp()) a = outerOp->bulleContainer();

    Ref<BulleContainer> op = make<BulleContainer>();
    Ref<Quelcom> container = op->initWithRepresentant(nullptr);
    // Set before the connections and moves below, so that a call to bulleContainer during them
    // already gets this container.
    container_ = container;
    if (doc) doc->addUserQuelcom(container.get());
    if (!a && doc) a = doc->rootContainer();
    moveQuelcom(doc, container.get(), a);
    if (doc)
        if (Quelcom* root = doc->rootScope(); root && root != container.get()) {
            // The container becomes an element of the root scope, not of the bubble it draws, so
            // it does not turn up among the elements walked below.
            if (auto* rootBulle = as<Bulle>(root)) rootBulle->addElement(container.get());
        }
    // This link puts the container among the bubble's users, where performOperation looks for it
    // when container_ is empty.
    op->connect(b.get(), BulleContainer::kLink);
    moveQuelcom(doc, b.get(), container.get());
    auto* aggregate = as<Container>(container.get());
    const size_t n = b->elementCount();
    // n is fixed at the start so that elements added meanwhile are not visited; the second test
    // stops the loop if the list shrinks.
    for (size_t i = 0; i < n && i < b->elementCount(); ++i) {
        Ref<Quelcom> e = b->myElements()[i];
        Quelcom* shown = e.get();
        // An inner bubble is represented by its own container if it has one; none is made for it
        // here.
        if (auto* inner = as<Bulle>(e.get()))
            if (BubbleOp* innerOp = inner->bubbleOp(); innerOp && innerOp->plainBulleContainer())
                shown = innerOp->plainBulleContainer();
        // Nodes directly in the enclosing container are moved. Nodes held elsewhere keep their
        // father and are only listed, once. When there is no enclosing container, a node without a
        // father also takes the first branch.
        if (shown->father() == a)
            moveQuelcom(doc, shown, container.get());
        else if (aggregate && !aggregate->containsObjectIdenticalTo(shown))
            aggregate->addObject(shown);
    }
    return container.get();
}

// --- icon and texts ---------------------------------------------------------------------------

void BubbleOp::setImageName(const String* name) { imageName_ = copyOf(name); }
void BubbleOp::setPassword(const String* text) { password_ = copyOf(text); }
void BubbleOp::setBundleName(const String* name) { bundleName_ = copyOf(name); }

void BubbleOp::loadIcon() {
    // Without a name the bubble keeps the icon it has, which is how an archived bitmap survives
    // loading.
    if (!imageName_) return;
    const std::string& name = imageName_->utf8();
    Ref<Object> image = BubbleIcons::image(name, bundleName_ ? std::string_view(bundleName_->utf8()) : "");
    if (!image) {
        if (!SharedParameters::isPlayerMode()) logf("Could not find bulle icon with name %s", name.c_str());
        image = BubbleIcons::image("bubble", "");
    }
    if (Bulle* b = bubble()) b->setBitmapRep(image.get());
}

// --- archive ----------------------------------------------------------------------------------

void BubbleOp::encodeWithCoder(TypedArchiver& coder) const {
    // initWithCoder reads these fields back in exactly this order. Without a bubble, default
    // values are still written so that the sequence stays whole.
    Operation::encodeWithCoder(coder);
    Bulle* b = bubble();
    const Bulle::Size size = b ? b->layoutSize() : Bulle::Size{};
    const Bulle::Point center = b ? b->currentCenter() : Bulle::Point{};
    coder.encodeChar(b && b->hasLayout() ? 1 : 0);
    coder.encodeDouble(time_);
    coder.encodeSize(size.width, size.height);
    coder.encodePoint(center.x, center.y);
    coder.encodeObject(imageName_.get());
    coder.encodeObject(password_.get());
    coder.encodeObject(bundleName_.get());
    coder.encodeChar(locked_ ? 1 : 0);
    coder.encodeChar(referenced_ ? 1 : 0);
    // The bitmap is written only when there is no image name; a named icon is looked up again on
    // loading.
    coder.encodeObject(imageName_ || !b ? nullptr : b->bitmapRep());
    coder.encodeConditionalObject(b ? b->bubble() : nullptr);
    const NodeCoderContext* context = NodeCoderContext::of(coder);
    Ref<Array> state = b ? b->stateList(context && context->isCompact()) : make<Array>();
    coder.encodeObject(state.get());
}

namespace {

// A value of the wrong class is logged and dropped, so one bad field does not stop the load.
Ref<String> stringOf(Ref<Object> object, const char* field) {
    if (!object) return nullptr;
    if (auto* s = as<String>(object.get())) return Ref<String>(s);
    logf("BubbleOp %s is a %s, not a text: ignored", field, object->isa().name().c_str());
    return nullptr;
}

}  // namespace

void BubbleOp::initWithCoder(TypedUnarchiver& coder) {
    // Each field the version wrote must be decoded, even without a bubble to receive it, or the
    // following reads would be out of step. A version 4 archive, for example, holds the layout
    // flag, time, size, image name, password, icon and state, but no centre, bundle name, flags or
    // enclosing scope.
    Operation::initWithCoder(coder);
    const int v = coder.versionForClassName("BubbleOp");
    Bulle* b = bubble();
    const bool hasLayout = coder.decodeChar() != 0;
    if (v >= 1) time_ = coder.decodeDouble();
    Bulle::Size size;
    coder.decodeSize(size.width, size.height);
    Bulle::Point center;
    const bool hasCenter = v >= 7;
    if (hasCenter) coder.decodePoint(center.x, center.y);
    if (v >= 3) {
        imageName_ = stringOf(coder.decodeObject(), "imageName");
        password_ = stringOf(coder.decodeObject(), "password");
    }
    if (v >= 5) {
        bundleName_ = stringOf(coder.decodeObject(), "bundleName");
        locked_ = coder.decodeChar() != 0;
        referenced_ = coder.decodeChar() != 0;
    }
    Ref<Object> icon;
    if (v >= 2) icon = coder.decodeObject();
    Ref<Object> enclosing;
    // The bubble's fields are set before its state, which may refer back to it.
    if (b) {
        b->setHasLayout(hasLayout);
        b->setLayoutSize(size);
        if (hasCenter) b->setCurrentCenter(center);
        if (icon) b->setBitmapRep(icon.get());
    }
    // Comes after the archived bitmap is set, so an icon found by name replaces it.
    loadIcon();
    if (v >= 6) {
        enclosing = coder.decodeObject();
        if (b && enclosing) {
            // A bubble naming itself as its scope is refused too, since walks up the scopes would
            // never end.
            if (auto* scope = as<Bulle>(enclosing.get()); scope && scope != b)
                b->setBubble(scope);
            else
                logf("BubbleOp enclosing scope is a %s: ignored", enclosing->isa().name().c_str());
        }
    }
    Ref<Object> state = coder.decodeObject();
    if (b) {
        // The list is null both for an absent state and for one of the wrong class; only the
        // second is logged, and initFromState is called either way.
        const auto* list = as<Array>(state.get());
        if (!list && state) logf("BubbleOp state is a %s, not a list", state->isa().name().c_str());
        b->initFromState(list);
    }
}

}  // namespace vx
