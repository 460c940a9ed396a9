/*
 * Keeps a node pointing at a copy of a chosen source, and lets a loop of the graph pass through
 * that node. performOperation gets its choice from chooseSource, then keeps the held value or
 * replaces it with takeCopy. While the feed is being updated, operands leaves the feed out and
 * performOperation only reports on the held value. releasedDoB_ and lastReleasedDoB_ carry the
 * stamps between those inner requests and the ordinary passes.
 */
#include "flow/Fork.h"

#include "core/Quelcom.h"
#include "flow/ForkRules.h"
#include "platform/Class.h"
#include "platform/Set.h"
#include "platform/TypedArchiver.h"
#include "platform/TypedUnarchiver.h"

namespace vx {

VX_DEFINE_CLASS(Fork, Operation, 1)

using namespace forkrules;

Fork::Fork() { setOwnOperands(); }
Fork::~Fork() = default;

Ref<Quelcom> Fork::initWithRepresentant(Quelcom* node) {
    return initForkOperands(*this, Operation::initWithRepresentant(node));
}

void Fork::updateDefinition() {
    setStatus(0);
    setDefined(true);
    if (Quelcom* rep = representant()) rep->setAlwaysUpdate();
}

bool Fork::feedBeingUpdated() const {
    Quelcom* feed = directOperandForKey(kAlimentation);
    return feed && feed->beingUpdated();
}

uint32_t Fork::performOperation() {
    if (status() != 0) return result::kIrregular;
    Quelcom* node = representant();
    if (!node) return result::kIrregular;
    const Choice choice = chooseSource(*this, *node);
    if (choice.hold) return 0;
    Quelcom* cur = heldValue(*node);
    if (choice.source && cur) {
        if (feedBeingUpdated()) {
            // Asked from inside the loop: the held value stays; tell whether the loop has seen it.
            releasedDoB_ = cur->dateOfBirth();
            return releasedDoB_ != lastReleasedDoB_ ? result::kChanged | result::kNotUpToDate
                                                    : result::kNotUpToDate;
        }
        // An ordinary pass marks the last released stamp as seen. With a held stamp of 5 and
        // lastReleasedDoB_ at 3, inner requests answer 6; once this line has stored 5, they answer
        // 4.
        lastReleasedDoB_ = releasedDoB_;
        if (cur->dateOfBirth() == choice.source->dateOfBirth()) return 0;
    }
    // When the source is gone but a copy is still held, takeCopy clears the indirection and
    // reports the change.
    if (!choice.source && !cur) return 0;
    return takeCopy(*node, choice.source);
}

const std::vector<Quelcom*>& Fork::operands() {
    if (!feedBeingUpdated()) return Operation::operands();
    // The list is a member rebuilt on each inner call, so a reference obtained earlier shows the
    // new content.
    narrowed_.clear();
    if (Quelcom* o = directOperandForKey(kOrigin)) narrowed_.push_back(o);
    if (Quelcom* t = directOperandForKey(kTrigger)) narrowed_.push_back(t);
    if (Quelcom* node = representant()) {
        const Quelcom* r = node->resolveIndirection();
        // A held value whose stamp no inner request has recorded yet forces the node to update.
        if (r && r->dateOfBirth() != releasedDoB_) node->setForcedUpdate();
    }
    return narrowed_;
}

void Fork::willDie() { sets().invalidateLoopContent(); }

LoopSets& Fork::sets() {
    // The node is handed over again before each use, so that the sets work with the current
    // representant.
    sets_.setForkNode(representant());
    return sets_;
}

void Fork::addToLoopContent(std::span<Quelcom* const> nodes) { sets().addToLoopContent(nodes); }

void Fork::invalidateLoopContent() { sets().invalidateLoopContent(); }

void Fork::setExternalOperands(const NodeSet* operands) { sets().setExternalOperands(operands); }

void Fork::disengageExternalOperandsInside(const NodeSet& inside) {
    sets().disengageExternalOperandsInside(inside);
}

void Fork::encodeWithCoder(TypedArchiver& coder) const {
    Operation::encodeWithCoder(coder);
    const NodeSet& external = sets_.externalOperands();
    // An empty set is still written as one null object, because the reader takes one object from
    // every version 1 frame.
    if (external.empty()) {
        coder.encodeObject(nullptr);
        return;
    }
    auto set = make<MutableSet>();
    for (Quelcom* n : external) set->addObject(Ref<Object>(n));
    coder.encodeObject(set.get());
}

void Fork::initWithCoder(TypedUnarchiver& coder) {
    Operation::initWithCoder(coder);
    if (coder.versionForClassName("Fork") < 1) {
        linksCached_ = true;
        return;
    }
    linksCached_ = false;
    Ref<Object> read = coder.decodeObject();
    NodeSet external;
    // A null object leaves the set empty, and entries that are not nodes are dropped.
    if (auto* set = as<Set>(read.get()))
        for (const auto& e : set->entries())
            if (auto* n = as<Quelcom>(e.key.get())) external.insert(n);
    // The members' own archived user sets already count the fork: set the field alone.
    sets_.setForkNode(nullptr);
    sets_.setExternalOperands(&external);
    sets_.setForkNode(representant());
}

}  // namespace vx
