/*
 * Keeps the contents of a bubble: its elements with one vignette each, and the ordered operand and
 * result nodes that form its interface. Adding an element pairs it with a vignette, sets its
 * scope, places it in the aggregate container and then posts a notification. Interface edits
 * register their inverse, change the list and tell the BubbleOp, which keeps the keys and the move
 * log. Loading fills the four lists directly, without notifications or undo. Element and vignette
 * rows are meant to run in parallel, and two repair methods restore this when they do not.
 */
#include "bubbles/Bulle.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <unordered_map>

#include "bubbles/BubbleOp.h"
#include "bubbles/InvisibleId.h"
#include "bubbles/RootBulle.h"
#include "bubbles/ScopeMoves.h"
#include "core/DocumentHooks.h"
#include "core/UndoRecorder.h"
#include "core/Vignette.h"
#include "platform/Array.h"
#include "platform/Class.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/Number.h"
#include "platform/String.h"

namespace vx {

VX_DEFINE_CLASS(Bulle, Quelcom, 0)

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

void eraseAt(Bulle::NodeList& list, size_t i) { list.erase(list.begin() + static_cast<std::ptrdiff_t>(i)); }

// The index may equal the size, which appends; the callers have checked that it is not larger.
void insertAt(Bulle::NodeList& list, size_t i, Quelcom* node) {
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(i), Ref<Quelcom>(node));
}

// The first name of `format` ("Operand #", "Result #") followed by 1, 2, ... not in `taken`.
std::string firstFreeName(const char* prefix, const std::vector<std::string>& taken) {
    // Counts up from 1 and takes the first gap: with "Operand #1" and "Operand #3" taken it gives
    // "Operand #2". The list of taken names is finite, so the loop ends.
    for (unsigned n = 1;; ++n) {
        std::string candidate = prefix + std::to_string(n);
        if (std::find(taken.begin(), taken.end(), candidate) == taken.end()) return candidate;
    }
}

bool isTaken(const std::vector<std::string>& taken, const std::string& name) {
    return std::find(taken.begin(), taken.end(), name) != taken.end();
}

// Ends a walk along scope links that would otherwise never end on a cyclic file.
constexpr int kMaxScopeDepth = 4096;

}  // namespace

// The centre starts as NaN, which stands for no position yet. NaN is unequal even to itself, so a
// test for it needs std::isnan and not a comparison.
Bulle::Bulle() : center_{kNaN, kNaN} { setAlwaysUpdate(); }
Bulle::~Bulle() = default;

// --- lists and simple properties --------------------------------------------------------------

BubbleOp* Bulle::bubbleOp() const noexcept { return operationAs<BubbleOp>(); }

std::string Bulle::tagDescription() const { return std::to_string(elements_.size()) + " elements"; }

Ref<Quelcom> Bulle::readFromData(Object* object) {
    if (auto* b = as<Bulle>(object)) return Ref<Quelcom>(b);
    return nullptr;
}

void Bulle::setBitmapRep(Object* image) {
    // Setting the same image again is no edit and leaves no undo entry.
    if (image == bitmapRep_.get()) return;
    if (UndoRecorder* undo = undoRecorder()) {
        Ref<Bulle> self(this);
        Ref<Object> old = bitmapRep_;
        // The closure holds the bubble and the old image, so both live as long as the undo entry.
        // Running it comes back through this method, which registers the redo.
        undo->registerInverse(this, "setBitmapRep:", old.get(), [self, old] { self->setBitmapRep(old.get()); });
    }
    bitmapRep_ = image;
}

void Bulle::post(const char* name, Quelcom* object) {
    NotificationCenter::defaultCenter().post(name, object);
}

// --- elements ---------------------------------------------------------------------------------

Quelcom* Bulle::aggregateContainer(bool makeIt) const {
    BubbleOp* op = bubbleOp();
    if (!op) return nullptr;
    // With makeIt false the answer may be null simply because no container has been needed yet;
    // with makeIt true it is null for the root bubble.
    return makeIt ? op->bulleContainer() : op->plainBulleContainer();
}

bool Bulle::represents(const Quelcom* entry, const Quelcom* node) noexcept {
    if (!entry) return false;
    // Documents of the compact format list the elements themselves in the vignette slot.
    if (entry == node) return true;
    const auto* v = dynamic_cast<const Vignette*>(entry);
    return v && v->representant() == node;
}

// Gives null for a node without an operation, for an operation that names no vignette class, and
// for a class whose instances are not vignettes. Callers must allow for that.
Ref<Quelcom> Bulle::makeVignetteFor(Quelcom* node) {
    Operation* op = node ? node->operation() : nullptr;
    const Class* cls = op ? op->vignetteClass() : nullptr;
    if (!cls) return nullptr;
    Ref<Object> made = cls->create();
    auto* v = as<Vignette>(made.get());
    if (!v) return nullptr;
    v->setRepresentant(node);
    return Ref<Quelcom>(v);
}

// Must run before the node is appended to the elements, since the element count is then the slot
// the node will get. With 3 elements and 4 vignettes, slot 3 is tested: if that entry already
// stands for the node it is kept, otherwise the row is rebuilt first. When no vignette can be made
// nothing is appended, and the rows differ in length.
void Bulle::appendVignetteFor(Quelcom* node) {
    if (vignettes_.size() > elements_.size()) {
        if (represents(vignettes_[elements_.size()].get(), node)) return;  // it serves for the node
        reconstructVignettes();
        if (vignettes_.size() > elements_.size() && represents(vignettes_[elements_.size()].get(), node)) return;
    }
    if (Ref<Quelcom> v = makeVignetteFor(node)) vignettes_.push_back(v);
}

void Bulle::attachToAggregate(Quelcom* node) {
    Quelcom* target = aggregateContainer(true);
    if (!target) return;  // the root bubble has no aggregate container
    // A bubble belongs in its own container, so the target changes from this bubble's container to
    // the inner one. Asking for it makes it if needed, and makeAggregateContainer places it inside
    // the container of the scope set on the node.
    if (auto* inner = as<Bulle>(node))
        if (Quelcom* own = inner->aggregateContainer(true)) target = own;
    moveQuelcomLazily(document(), node, target, target);
}

// Refuses null and root bubbles with a log line and ignores a node that is already an element, so
// a node is listed once. The reference held here keeps the node alive while its scope and
// container change.
void Bulle::addElement(Quelcom* node) {
    if (node && node->isKindOf<RootBulle>()) {
        vx::log("Attempt to insert rootBulle inside a bulle");
        return;
    }
    if (!node) {
        vx::log("[Bulle addElement] called with nil");
        return;
    }
    if (hasElement(node)) return;
    Ref<Quelcom> keep(node);
    appendVignetteFor(node);
    // Scope and list entry come before attachToAggregate. That call may make containers, which
    // find their enclosing bubble through the scope link and their contents through the element
    // list.
    node->setBubble(this);
    elements_.push_back(keep);
    attachToAggregate(node);
    post(kAdded, node);
}

void Bulle::addElementWithLayout(Quelcom* node) {
    if (!node || hasElement(node)) return;
    Ref<Quelcom> keep(node);
    Vignette* last = nullptr;
    // Looks among the node's users for a vignette that already represents it and reuses that one;
    // with several, the last counts.
    for (Quelcom* user : node->builtOnMe())
        if (auto* v = as<Vignette>(user)) last = v;
    if (last) {
        vignettes_.push_back(Ref<Quelcom>(last));
        node->setBubble(this);
        elements_.push_back(keep);
        attachToAggregate(node);
    } else {
        addElement(node);
    }
    post(kAdded, node);
}

void Bulle::removeElement(Quelcom* node) {
    Ref<Quelcom> keep(node);  // the node outlives the removal, whoever else lets it go
    // One index serves both rows, so the vignette is erased at the position of its element. The
    // length test allows for a vignette row that is shorter than the element row.
    const size_t i = elements_.indexOf(node);
    if (i != NodeRow::npos) {
        if (i < vignettes_.size()) {
            // Vignettes slaved to the removed one would be unlinked here; the player's vignettes
            // carry no slave links.
            vignettes_.erase(i);
        }
        elements_.erase(i);
    }
    // The container is not made for a removal: one that does not exist holds nothing.
    if (Quelcom* aggregate = aggregateContainer(false)) aggregate->removeObject(node);
    post(kRemoved, node);
}

void Bulle::recomputeBubbleAfterAdding(const NodeList& added, const NodeList& removed) {
    // Works on copies, because the lists passed in could change while elements are removed and
    // added. Removals go first, so a node in both lists ends up as an element, at the end of the
    // row.
    const NodeList add = added;
    const NodeList remove = removed;
    for (const Ref<Quelcom>& n : remove) removeElement(n.get());
    for (const Ref<Quelcom>& n : add) addElement(n.get());
}

// Climbs the scope links from the node and returns the direct element of this bubble that holds
// it, or the node itself. For a node in bubble C, itself in this bubble, the first step finds
// scope C and the second returns C. Reaching the root scope or a node without scope gives null,
// unless this bubble is that root.
Quelcom* Bulle::containsRecursively(const Quelcom* node) const {
    const Quelcom* p = node;
    for (int depth = 0; p && depth < kMaxScopeDepth; ++depth) {
        Quelcom* scope = p->bubble();
        if (scope == this || scope == p) return const_cast<Quelcom*>(p);
        if (!scope || scope->isKindOf<RootBulle>()) return nullptr;
        p = scope;
    }
    return nullptr;
}

// Collects the elements at every depth into the caller's set. The bubble itself, its vignettes and
// its interface nodes are not added on their own account; nodes already in the set are not walked
// again.
NodeSet& Bulle::bundleContentsRecursively(NodeSet& set) const {
    for (const Ref<Quelcom>& e : elements_) {
        if (!set.insert(e.get())) continue;  // already walked: a scope inside itself ends here
        if (const auto* b = as<Bulle>(e.get())) b->bundleContentsRecursively(set);
    }
    return set;
}

// --- interface --------------------------------------------------------------------------------

Quelcom* Bulle::insertOperand(Quelcom* outer, Quelcom* interfaceNode, uint32_t index) {
    // An index equal to the operand count appends; a larger one is refused before anything has
    // been changed or registered for undo.
    if (!interfaceNode || !interfaceNode->operation() || index > operands_.size()) {
        logf("Bulle insertOperand at %u refused (%zu operands)", index, operands_.size());
        return nullptr;
    }
    if (UndoRecorder* undo = undoRecorder()) {
        Ref<Bulle> self(this);
        undo->registerInverse(this, "removeOperandAtIndex:", Number::withUnsigned(index).get(),
                              [self, index] { self->removeOperandAtIndex(index); });
    }
    Operation* op = interfaceNode->operation();
    op->setFlavor(InvisibleId::kOperandSide);
    // The interface node is connected directly here. The later call to the BubbleOp's connect only
    // fills the key table, because the node is not yet in the operand list and operandForKey does
    // not find it.
    op->connect(outer, InvisibleId::kInvisible);
    interfaceNode->setBubble(this);
    // The name has to be settled before the key is added: it becomes the key, and the search for a
    // free name would otherwise find the node's own key taken.
    findOperandNameFor(interfaceNode, outer);
    const std::string key = interfaceNode->nameText();
    if (BubbleOp* bop = bubbleOp()) {
        bop->insertOperandWithKey(key, index);
        bop->connect(outer, key);
    }
    insertAt(operands_, index, interfaceNode);
    return interfaceNode;
}

// Makes a new interface node fed by the outer one and appends it. Its name comes from the outer
// node, or is a numbered one if that is missing or taken.
Quelcom* Bulle::addOperand(Quelcom* outer) {
    Ref<InvisibleId> id = make<InvisibleId>();
    Ref<Quelcom> node = id->initWithRepresentant(nullptr);
    return insertOperand(outer, node.get(), static_cast<uint32_t>(operands_.size()));
}

void Bulle::swapOperandAtIndex(uint32_t index) {
    // Swaps with the next operand, so the last index is refused: with 3 operands, 0 and 1 are
    // valid. The cast comes before the addition so that the largest uint32_t does not wrap round
    // to 0 and pass.
    if (static_cast<size_t>(index) + 1 >= operands_.size()) {
        logf("Bulle swapOperandAtIndex %u refused (%zu operands)", index, operands_.size());
        return;
    }
    if (UndoRecorder* undo = undoRecorder()) {
        Ref<Bulle> self(this);
        // A swap is its own inverse, so the same call with the same index undoes it.
        undo->registerInverse(this, "swapOperandAtIndex:", Number::withUnsigned(index).get(),
                              [self, index] { self->swapOperandAtIndex(index); });
    }
    std::swap(operands_[index], operands_[index + 1]);
    if (BubbleOp* bop = bubbleOp()) bop->swapOperandsAtIndex(index);
}

void Bulle::removeOperandAtIndex(uint32_t index) {
    if (index >= operands_.size()) {
        logf("Bulle removeOperandAtIndex %u refused (%zu operands)", index, operands_.size());
        return;
    }
    Ref<Quelcom> q = operands_[index];
    Operation* op = q->operation();
    // The outer node is read before the removal, because the inverse has to connect it again. The
    // closure holds it and the interface node, so neither goes away while the entry exists.
    Ref<Quelcom> outer(op ? op->directOperandForKey(InvisibleId::kInvisible) : nullptr);
    if (UndoRecorder* undo = undoRecorder()) {
        Ref<Bulle> self(this);
        undo->registerInverse(this, "insertOperand:withInterface:atIndex:", q.get(),
                              [self, outer, q, index] { self->insertOperand(outer.get(), q.get(), index); });
    }
    // The BubbleOp looks up the index of this name in the operand list, so the node may be erased
    // only after this call.
    if (BubbleOp* bop = bubbleOp()) bop->removeOperandWithKey(q->nameText());
    eraseAt(operands_, index);
}

// Follows insertOperand, with the interface node fed from inside the bubble. The operation gets no
// key for a result: it only logs the move, and its outputs are read from the list changed here.
Quelcom* Bulle::insertResult(Quelcom* inner, Quelcom* interfaceNode, uint32_t index) {
    if (!interfaceNode || !interfaceNode->operation() || index > results_.size()) {
        logf("Bulle insertResult at %u refused (%zu results)", index, results_.size());
        return nullptr;
    }
    if (UndoRecorder* undo = undoRecorder()) {
        Ref<Bulle> self(this);
        undo->registerInverse(this, "removeResultAtIndex:", Number::withUnsigned(index).get(),
                              [self, index] { self->removeResultAtIndex(index); });
    }
    Operation* op = interfaceNode->operation();
    op->setFlavor(InvisibleId::kResultSide);
    op->connect(inner, InvisibleId::kInvisible);
    interfaceNode->setBubble(this);
    findResultNameFor(interfaceNode, inner);
    if (BubbleOp* bop = bubbleOp()) bop->insertResultWithKey(interfaceNode->nameText(), index);
    insertAt(results_, index, interfaceNode);
    return interfaceNode;
}

Quelcom* Bulle::addResult(Quelcom* inner) {
    Ref<InvisibleId> id = make<InvisibleId>();
    Ref<Quelcom> node = id->initWithRepresentant(nullptr);
    return insertResult(inner, node.get(), static_cast<uint32_t>(results_.size()));
}

void Bulle::swapResultAtIndex(uint32_t index) {
    // The same bound as for operands: there must be a next result, and the sum is formed in size_t
    // so that it cannot wrap.
    if (static_cast<size_t>(index) + 1 >= results_.size()) {
        logf("Bulle swapResultAtIndex %u refused (%zu results)", index, results_.size());
        return;
    }
    if (UndoRecorder* undo = undoRecorder()) {
        Ref<Bulle> self(this);
        undo->registerInverse(this, "swapResultAtIndex:", Number::withUnsigned(index).get(),
                              [self, index] { self->swapResultAtIndex(index); });
    }
    std::swap(results_[index], results_[index + 1]);
    if (BubbleOp* bop = bubbleOp()) bop->swapResultsAtIndex(index);
}

void Bulle::removeResultAtIndex(uint32_t index) {
    if (index >= results_.size()) {
        logf("Bulle removeResultAtIndex %u refused (%zu results)", index, results_.size());
        return;
    }
    Ref<Quelcom> q = results_[index];
    Operation* op = q->operation();
    // Captured now so that undoing the removal can put the same interface node back at its index,
    // fed by the same inner node.
    Ref<Quelcom> inner(op ? op->directOperandForKey(InvisibleId::kInvisible) : nullptr);
    if (UndoRecorder* undo = undoRecorder()) {
        Ref<Bulle> self(this);
        undo->registerInverse(this, "insertResult:withInterface:atIndex:", q.get(),
                              [self, inner, q, index] { self->insertResult(inner.get(), q.get(), index); });
    }
    // Comes before the erasure for the same reason as with operands: the logged index is found by
    // searching the result list.
    if (BubbleOp* bop = bubbleOp()) bop->removeResultWithKey(q->nameText());
    eraseAt(results_, index);
}

// Returns the first node with that name. Nodes without a name are passed over, so an empty key
// does not match them.
Quelcom* Bulle::operandForKey(std::string_view name) const {
    for (const Ref<Quelcom>& q : operands_)
        if (q->name() && q->nameText() == name) return q.get();
    return nullptr;
}

Quelcom* Bulle::resultForKey(std::string_view name) const {
    for (const Ref<Quelcom>& q : results_)
        if (q->name() && q->nameText() == name) return q.get();
    return nullptr;
}

// Prefers the outer node's name when it is free, then the name the interface node already has,
// then a numbered one. Names count as taken if they are keys of the operation; "Master" is
// reserved in addition. With "Operand #1" in use and an unnamed outer node, a new interface node
// becomes "Operand #2".
void Bulle::findOperandNameFor(Quelcom* interfaceNode, Quelcom* outer) {
    std::vector<std::string> taken;
    if (BubbleOp* bop = bubbleOp()) taken = bop->keys();
    taken.emplace_back("Master");
    if (outer && outer->name() && !isTaken(taken, outer->nameText())) interfaceNode->setName(outer->nameText());
    // A name already taken would give two interface nodes one key: it is replaced as well.
    const std::string current = interfaceNode->name() ? interfaceNode->nameText() : std::string();
    if (current.empty() || isTaken(taken, current)) interfaceNode->setName(firstFreeName("Operand #", taken));
}

// Results have no keys, so taken names come from the other result nodes, leaving out the node
// itself in case it is already listed. The node actually connected decides the name; the argument
// counts only when there is no operation.
void Bulle::findResultNameFor(Quelcom* interfaceNode, Quelcom* inner) {
    std::vector<std::string> taken;
    for (const Ref<Quelcom>& r : results_)
        if (r.get() != interfaceNode && r->name()) taken.push_back(r->nameText());
    Operation* op = interfaceNode->operation();
    Quelcom* candidate = op ? op->directOperandForKey(InvisibleId::kInvisible) : inner;
    if (candidate && candidate->name() && !isTaken(taken, candidate->nameText()))
        interfaceNode->setName(candidate->nameText());
    const std::string current = interfaceNode->name() ? interfaceNode->nameText() : std::string();
    if (current.empty() || isTaken(taken, current)) interfaceNode->setName(firstFreeName("Result #", taken));
}

// --- state lists ------------------------------------------------------------------------------

void Bulle::cleanAndInitState() {
    elements_.clear();
    vignettes_.clear();
    operands_.clear();
    results_.clear();
    setAlwaysUpdate();
}

namespace {

// The nodes of an archived list; entries of other classes are left out and logged.
Bulle::NodeList nodesOf(const Object* object, const char* what) {
    Bulle::NodeList nodes;
    const auto* list = as<Array>(object);
    // An absent list gives an empty result silently; an object of another class gives one with a
    // log line.
    if (!list) {
        if (object) logf("Bulle state: the %s are a %s, not a list", what, object->isa().name().c_str());
        return nodes;
    }
    for (const Ref<Object>& e : *list) {
        if (auto* n = as<Quelcom>(e.get()))
            nodes.emplace_back(n);
        else
            logf("Bulle state: a %s among the %s left out", e->isa().name().c_str(), what);
    }
    return nodes;
}

}  // namespace

void Bulle::initFromState(const Array* state) {
    // A wrong count is only logged, and reading goes on with the lists by position: elements,
    // vignettes, operands, results.
    if (!state || state->count() != 4)
        logf("Bulle state holds %zu lists in place of 4", state ? state->count() : size_t(0));
    auto part = [&](size_t i) { return state ? state->objertAtIndex(i) : nullptr; };
    initFromState(nodesOf(part(0), "elements"), nodesOf(part(1), "vignettes"), nodesOf(part(2), "operands"),
                  nodesOf(part(3), "results"));
}

// Takes the lists over as they are: no vignettes are made, nothing is posted and no container is
// built. Whether the two rows match is left to checkConsistency.
void Bulle::initFromState(NodeList elements, NodeList vignettes, NodeList operands, NodeList results) {
    elements_.assign(std::move(elements));
    vignettes_.assign(std::move(vignettes));
    operands_ = std::move(operands);
    results_ = std::move(results);
    // The archive's scope link is set again for each node. A bubble listed in itself is left out,
    // as it would become its own scope.
    for (const Ref<Quelcom>& n : elements_)
        if (n.get() != this) n->setBubble(this);
    for (const NodeList* list : {&operands_, &results_})
        for (const Ref<Quelcom>& n : *list)
            if (n.get() != this) n->setBubble(this);
    setAlwaysUpdate();
}

// Builds the four lists in the order in which initFromState reads them. In the compact form slots
// 0 and 1 hold the same array object, which is why represents accepts an element standing for
// itself.
Ref<Array> Bulle::stateList(bool compact) const {
    auto toArray = [](const auto& list) {
        Ref<MutableArray> a = make<MutableArray>();
        for (const Ref<Quelcom>& n : list) a->addObject(n);
        return a;
    };
    Ref<MutableArray> elements = toArray(elements_);
    Ref<MutableArray> state = make<MutableArray>();
    state->addObject(elements);
    // The compact format carries no diagrams: the element list stands in the vignette slot.
    state->addObject(compact ? Ref<Object>(elements) : Ref<Object>(toArray(vignettes_)));
    state->addObject(toArray(operands_));
    state->addObject(toArray(results_));
    return state;
}

// --- deletion and upkeep ----------------------------------------------------------------------

void Bulle::deleteQuelcomNoUpdate() {
    // Holds the bubble until the end, since deleting its parts can drop the last outside reference
    // while members are still in use.
    Ref<Bulle> keep(this);
    Quelcom::deleteQuelcomNoUpdate();
    // Takes the front element each time in place of iterating, because deleting an element may
    // itself change the list. If the element is still there afterwards it is removed here, so
    // every round shortens the list and the loop ends.
    while (!elements_.empty()) {
        Ref<Quelcom> first = elements_.front();
        first->deleteQuelcom();
        if (hasElement(first.get())) removeElement(first.get());
    }
    // Both interface lists are emptied before their nodes are deleted, so code called back from
    // those deletions finds no half-deleted interface in the bubble.
    NodeList interface = std::move(operands_);
    interface.insert(interface.end(), results_.begin(), results_.end());
    operands_.clear();
    results_.clear();
    for (const Ref<Quelcom>& q : interface) q->deleteQuelcom();
    vignettes_.clear();
    // The link of the operation may be the container's last holder once the container has left
    // the document: it lives until the bubble's deletion is over and every link to it is gone.
    Ref<Quelcom> aggregate;
    if (BubbleOp* op = bubbleOp()) {
        aggregate = Ref<Quelcom>(op->plainBulleContainer());
        if (aggregate) aggregate->deleteQuelcomNoUpdate();
        op->forgetBulleContainer();
    }
    post(kDeleted, this);
}

// Lets go of the references only. Unlike deletion, it neither deletes the nodes nor posts anything
// nor touches the aggregate container.
void Bulle::dropHeldNodes() {
    Quelcom::dropHeldNodes();
    elements_.clear();
    vignettes_.clear();
    operands_.clear();
    results_.clear();
}

// Rebuilds the vignette row in element order, reusing old entries. With elements A, B and old
// vignettes for B, X, A the result is the vignette of A, then that of B; the one for X is dropped
// when the old list goes.
void Bulle::reconstructVignettes() {
    const NodeList old = vignettes_.take();
    // The old entries by the nodes they represent (an entry stands for itself and, as a vignette,
    // for its representant), first to last, with the next one not yet looked at.
    struct Candidates {
        std::vector<size_t> at;
        size_t next = 0;
    };
    std::unordered_map<const Quelcom*, Candidates> byNode;
    for (size_t j = 0; j < old.size(); ++j) {
        const Quelcom* entry = old[j].get();
        if (!entry) continue;
        byNode[entry].at.push_back(j);
        const auto* v = dynamic_cast<const Vignette*>(entry);
        if (const Quelcom* r = v ? v->representant() : nullptr; r && r != entry) byNode[r].at.push_back(j);
    }
    std::vector<bool> used(old.size(), false);
    for (const Ref<Quelcom>& e : elements_) {
        bool found = false;
        if (auto it = byNode.find(e.get()); it != byNode.end()) {
            Candidates& c = it->second;
            while (!found && c.next < c.at.size()) {
                // The position only moves forward, so each candidate is looked at once and the
                // work stays linear even with many duplicates.
                const size_t j = c.at[c.next++];
                if (used[j]) continue;  // taken by the node it also stands for
                used[j] = true;
                vignettes_.push_back(old[j]);
                found = true;
            }
        }
        if (found) continue;
        // A plain vignette stands in where the operation gives none (or there is no operation:
        // the element then leaves below, taking its vignette with it).
        Ref<Quelcom> v = makeVignetteFor(e.get());
        if (!v) {
            Ref<Vignette> plain = make<Vignette>();
            plain->setRepresentant(e.get());
            v = plain;
        }
        vignettes_.push_back(v);
    }
    // Elements without an operation are gathered first, because removeElement changes the list
    // being walked. By now the rows have equal length, so each leaves together with its vignette.
    NodeList orphans;
    for (const Ref<Quelcom>& e : elements_)
        if (!e->operation()) orphans.push_back(e);
    for (const Ref<Quelcom>& e : orphans) removeElement(e.get());
}

void Bulle::checkConsistency() {
    // Only the lengths are compared here: rows of equal length are accepted without looking at the
    // pairing.
    if (vignettes_.size() == elements_.size()) return;
    // Where each node has a representative, ascending (an entry stands for itself and, as a
    // vignette, for its representant); vignettes appended below join in.
    std::unordered_map<const Quelcom*, std::vector<size_t>> at;
    // Called with rising positions, for the existing entries and then for each one appended, which
    // keeps the position lists sorted as the binary search below requires.
    auto note = [&](size_t j) {
        const Quelcom* entry = vignettes_[j].get();
        if (!entry) return;
        at[entry].push_back(j);
        const auto* v = dynamic_cast<const Vignette*>(entry);
        if (const Quelcom* r = v ? v->representant() : nullptr; r && r != entry) at[r].push_back(j);
    };
    for (size_t j = 0; j < vignettes_.size(); ++j) note(j);
    for (size_t i = 0; i < elements_.size(); ++i) {
        Quelcom* e = elements_[i].get();
        if (i < vignettes_.size() && represents(vignettes_[i].get(), e)) continue;
        size_t later = vignettes_.size();
        if (auto it = at.find(e); it != at.end()) {
            // The first position after slot i that represents the element: with positions 0 and 4
            // and i = 2 this is 4. Earlier positions belong to slots already passed.
            auto next = std::upper_bound(it->second.begin(), it->second.end(), i);
            if (next != it->second.end()) later = *next;
        }
        if (later < vignettes_.size()) {
            Ref<Quelcom> v = vignettes_[later];
            vignettes_.erase(later);
            vignettes_.insert(std::min(i, vignettes_.size()), v);
            break;
        }
        if (Ref<Quelcom> v = makeVignetteFor(e)) {
            vignettes_.push_back(v);
            note(vignettes_.size() - 1);
        }
    }
    while (vignettes_.size() > elements_.size()) vignettes_.pop_back();
}

// Derives the bubble's precedence from its interface. Precedences 3, 5 and 4 give 5, which also
// becomes the layout hint of the bubble and of its results. Without interface nodes the answer is
// 1.
uint32_t Bulle::bullePrecedence() {
    uint32_t highest = 1;
    for (const NodeList* list : {&operands_, &results_})
        for (const Ref<Quelcom>& q : *list) {
            // An interface node below 2 ends the computation with 0. The bubble's own precedence
            // and the hints are then unchanged, as they are set only after the loop.
            if (q->precedence() < 2) return 0;
            highest = std::max(highest, q->precedence());
        }
    setPrecedence(highest);
    setLayoutHint(highest);
    for (const Ref<Quelcom>& r : results_) r->setLayoutHint(highest);
    return highest;
}

bool Bulle::hasClone() const {
    // The class is looked up by name, so this code does not depend on its header. If it is not
    // registered the bubble is taken to have no clones.
    const Class* clone = Class::named("Clone");
    if (!clone) return false;
    for (Quelcom* user : builtOnMe())
        if (Operation* op = user->operation(); op && op->isKindOf(*clone)) return true;
    return false;
}

bool Bulle::hasOperandsLocked() const { return hasClone() || Quelcom::hasOperandsLocked(); }

void Bulle::setDocument(DocumentHooks* doc) {
    Quelcom::setDocument(doc);
    // Interface nodes are given no father whenever the document is set, after the base class has
    // done its part; the elements are not touched.
    for (const NodeList* list : {&operands_, &results_})
        for (const Ref<Quelcom>& q : *list) q->setFather(nullptr);
}

}  // namespace vx
