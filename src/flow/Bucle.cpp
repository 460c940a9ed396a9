/*
 * Repeats a confined recomputation of part of the graph and collects one copied node per step into
 * a container. updateDefinition checks the operands and leaves a status that performOperation
 * requires to be 0; performOperation then gathers the body, sets the iterator for each step, runs
 * the body and copies the feed. The body list, the update id it was gathered at and the gathered
 * flag stay between computations and are reset on loading. The free loop functions take that state
 * as arguments, so Convergence.cpp drives its search with the same ones.
 */
#include "flow/Bucle.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "collections/Container.h"
#include "core/Couple.h"
#include "core/Quelcom.h"
#include "core/VXDocument.h"
#include "platform/Class.h"
#include "platform/Log.h"
#include "platform/TypedArchiver.h"
#include "platform/TypedUnarchiver.h"
#include "values/Parameter.h"

namespace vx {

VX_DEFINE_CLASS(Bucle, Operation, 0)

namespace {

VXDocument* documentOf(const Quelcom* node) { return node ? dynamic_cast<VXDocument*>(node->document()) : nullptr; }

}  // namespace

Ref<Parameter> makeLoopIterator(Quelcom* loopNode) {
    Ref<Parameter> it = make<Parameter>();
    Ref<Operation> op = make<Operation>();
    op->initWithRepresentant(it.get());
    it->setOperation(op.get());
    it->setName(Bucle::kIteratorName);
    it->setSpecialLink(loopNode);
    return it;
}

bool runLoopBody(VXDocument* doc, Quelcom* iterator, const std::vector<Quelcom*>& list) {
    iterator->setForcedUpdate();
    // Without a document there is no engine to run the body; true lets the caller's loop go on.
    if (!doc) return true;
    // Computed once, so that the body finds it sound.
    if (iterator->isNotUsable()) iterator->autoUpdate(doc->updateId());
    iterator->setHasChanged(doc->updateId());
    // Moves the stamp on from its previous value, so a step is told apart even when the same
    // number is set again.
    iterator->setDateOfBirth(iterator->dateOfBirth() + 1000.0);
    return doc->engine().needsUpdateOfOrderedItems(std::span<Quelcom* const>(list));
}

bool refreshLoopBody(VXDocument* doc, Quelcom* iterator, Quelcom* loopNode, NodeSet& body,
                     std::vector<Quelcom*>& list, uint32_t& cacheUpdateId, bool& gathered) {
    if (!iterator || !loopNode) return false;
    const bool afterEdit = doc && doc->updateAfterEdit();
    // A gathered body is kept unless the pass follows an edit and the loop node's update id has
    // moved on, so repeated calls under one id gather once.
    if (gathered && !(afterEdit && loopNode->updateId() != cacheUpdateId)) return false;
    body.clear();
    iterator->markFlowingDownUntil(loopNode, body);
    // In the order a confined queue would take them: by precedence, in arrival order among equals.
    list = body.members();
    // The iterator's value is set by the loop itself: it is not run, only marked as changed.
    std::erase(list, iterator);
    std::stable_sort(list.begin(), list.end(), [](const Quelcom* a, const Quelcom* b) { return a->precedence() < b->precedence(); });
    cacheUpdateId = loopNode->updateId();
    gathered = true;
    return true;
}

Bucle::Bucle() = default;

Bucle::~Bucle() {
    // Other holders may keep the iterator alive, so its link back is cleared, but only if it still
    // leads to this loop's node.
    if (iterator_ && iterator_->specialLink() == representant()) iterator_->setSpecialLink(nullptr);
}

Ref<Quelcom> Bucle::initWithRepresentant(Quelcom* node) {
    Ref<Quelcom> rep = Operation::initWithRepresentant(node);
    initOperandsWithKeys({kFeedKey, kMinKey, kMaxKey});
    iterator_ = makeLoopIterator(rep.get());
    return rep;
}

const Class& Bucle::expectedResult() const { return Container::staticClass(); }

std::vector<Quelcom*> Bucle::outputs() const {
    std::vector<Quelcom*> out;
    if (representant()) out.push_back(representant());
    if (iterator_) out.push_back(iterator_.get());
    return out;
}

void Bucle::attachIterator() {
    Quelcom* node = representant();
    if (!node || !iterator_) return;
    iterator_->setSpecialLink(node);
    if (node->document() && iterator_->document() != node->document()) iterator_->setDocument(node->document());
    if (node->bubble() && !iterator_->bubble()) iterator_->setBubble(node->bubble());
}

// Flags combine: a missing "Min" with a "Max" that is no number gives 1 + 1024 = 1025. Status 0 is
// what lets performOperation cast both bounds to Parameter without testing them.
void Bucle::updateDefinition() {
    uint32_t status = 0;
    if (!operandForKey(kFeedKey)) status = 1;
    Quelcom* lo = operandForKey(kMinKey);
    Quelcom* hi = operandForKey(kMaxKey);
    if (!lo || !hi) status |= 1;
    if (lo && !lo->isKindOf<Parameter>()) status += 512;
    if (hi && !hi->isKindOf<Parameter>()) status += 1024;
    setStatus(status);
    setDefined(status == 0);
    if (Quelcom* node = representant()) node->setAlwaysUpdate();
    attachIterator();
}

uint64_t Bucle::stepCount(double lo, double hi) noexcept {
    if (!std::isfinite(lo) || !std::isfinite(hi) || hi < lo) return 0;
    const double n = std::floor(hi - lo) + 1.0;
    // Compared as doubles before the cast, since converting a double too large for uint64_t is
    // undefined. Bounds 0 and 2.5 give floor(2.5) + 1 = 3 steps: 0, 1 and 2.
    return n >= double(kMaxSteps) ? kMaxSteps : uint64_t(n);
}

void Bucle::refreshBody(VXDocument* doc) {
    refreshLoopBody(doc, iterator_.get(), representant(), body_, bodyList_, cacheUpdateId_, gathered_);
}

bool Bucle::runBody(VXDocument* doc) { return runLoopBody(doc, iterator_.get(), bodyList_); }

uint32_t Bucle::performOperation() {
    auto* list = as<Container>(static_cast<Object*>(representant()));
    if (status() != 0 || !list || !iterator_) return result::kIrregular;
    VXDocument* doc = documentOf(list);
    refreshBody(doc);
    list->removeAllObjects();

    const double lo = static_cast<Parameter*>(operandForKey(kMinKey))->value();
    const double hi = static_cast<Parameter*>(operandForKey(kMaxKey))->value();
    const uint64_t steps = stepCount(lo, hi);
    // A count of exactly kMaxSteps is not a cut: 0 to 999999 needs 1000000 steps and logs nothing.
    if (steps == kMaxSteps && std::floor(hi - lo) + 1.0 > double(kMaxSteps))
        log("Loop from " + std::to_string(lo) + " to " + std::to_string(hi) + " cut to " + std::to_string(kMaxSteps) + " steps");

    bool ok = true;
    Couple* feed = coupleForKey(kFeedKey);
    for (uint64_t k = 0; k < steps && ok; ++k) {
        // Computed from the integer counter in double, so rounding does not build up from step to
        // step.
        iterator_->setValue(static_cast<float>(lo + double(k)));
        // A false answer ends the loop only at the next test, so this step's feed is still
        // collected.
        ok = runBody(doc);
        // The pass may change what the operands resolve to, so the definition is checked and the
        // feed looked up again. The bounds and the step count stay as first read.
        if (indirected()) {
            refreshDefinition();
            if (status() != 0) break;
            feed = coupleForKey(kFeedKey);
        }
        if (Quelcom* fed = feed ? feed->point() : nullptr) {
            Ref<Quelcom> copy = fed->copyNode();
            list->addObject(copy.get());
        }
    }
    // Also reached after zero steps or an early break.
    iterator_->setValue(static_cast<float>(lo));
    runBody(doc);
    return result::kChanged;
}

// The link is cut before the deletion, and the iterator is deleted only from an open document that
// still contains it.
void Bucle::willDie() {
    if (!iterator_) return;
    if (iterator_->specialLink() == representant()) iterator_->setSpecialLink(nullptr);
    VXDocument* doc = documentOf(iterator_.get());
    if (doc && !doc->isClosed() && doc->containsQuelcom(iterator_.get())) iterator_->deleteQuelcom();
}

// --- archive ----------------------------------------------------------------------------------------

void Bucle::encodeWithCoder(TypedArchiver& coder) const {
    Operation::encodeWithCoder(coder);
    coder.encodeObject(iterator_.get());
}

// Reads in the order encodeWithCoder writes. The gathered body is not archived, so it is reset
// here and the next computation gathers it afresh.
void Bucle::initWithCoder(TypedUnarchiver& coder) {
    Operation::initWithCoder(coder);
    Ref<Object> it = coder.decodeObject();
    iterator_ = Ref<Parameter>(as<Parameter>(it.get()));
    if (!iterator_) {
        vx::log("Loop iterator is not a number: a new one is made");
        iterator_ = makeLoopIterator(representant());
    }
    if (Quelcom* node = representant()) {
        iterator_->setSpecialLink(node);
        if (!iterator_->bubble() && node->bubble()) iterator_->setBubble(node->bubble());
    }
    cacheUpdateId_ = 0;
    gathered_ = false;
    body_.clear();
    bodyList_.clear();
}

}  // namespace vx
