/*
 * Steps a node through the members of a container, one for each call of performOperation. The
 * document's spell stack tells whether a call continues a sequence or starts one, and
 * currentIndex_ holds the position. updateDefinition checks the source and ties the two extra
 * outputs to the node's document and bubble. Those outputs refer back to the node by their special
 * link, which has to be cleared before the node goes.
 */
#include "flow/Sequencer.h"

#include "collections/Container.h"
#include "core/Quelcom.h"
#include "core/VXDocument.h"
#include "platform/Class.h"
#include "platform/Log.h"
#include "platform/TypedArchiver.h"
#include "platform/TypedUnarchiver.h"
#include "values/Parameter.h"

namespace vx {

VX_DEFINE_CLASS(Sequencer, Operation, 1)

Sequencer::Sequencer() = default;

Sequencer::~Sequencer() {
    // The outputs may outlive the node: their special link must not point at it.
    for (Parameter* out : {initOutput_.get(), postOutput_.get()})
        if (out && out->specialLink() == representant()) out->setSpecialLink(nullptr);
}

Ref<Quelcom> Sequencer::initWithRepresentant(Quelcom* node) {
    Ref<Quelcom> rep = Operation::initWithRepresentant(node);
    initOperandsWithKeys({kSourceKey});
    add2Outputs();
    return rep;
}

Ref<Parameter> Sequencer::makeOutput(const char* name) const {
    Ref<Parameter> out = make<Parameter>();
    Ref<Operation> op = make<Operation>();
    // The operation gets no operand keys here, so the output depends on nothing of its own.
    op->initWithRepresentant(out.get());
    out->setOperation(op.get());
    out->setName(name);
    out->setSpecialLink(representant());
    return out;
}

void Sequencer::add2Outputs() {
    initOutput_ = makeOutput(kInitName);
    postOutput_ = makeOutput(kPostName);
    attachOutputs();
}

std::vector<Quelcom*> Sequencer::outputs() const {
    std::vector<Quelcom*> out;
    if (initOutput_) out.push_back(initOutput_.get());
    if (representant()) out.push_back(representant());
    if (postOutput_) out.push_back(postOutput_.get());
    return out;
}

// Runs again at each updateDefinition, because the node may have had no document or bubble when
// the outputs were made. What the node lacks is left as it is on the outputs.
void Sequencer::attachOutputs() {
    Quelcom* node = representant();
    if (!node) return;
    for (Parameter* out : {initOutput_.get(), postOutput_.get()}) {
        if (!out) continue;
        out->setSpecialLink(node);
        if (node->document() && out->document() != node->document()) out->setDocument(node->document());
        if (node->bubble() && out->bubble() != node->bubble()) out->setBubble(node->bubble());
    }
}

Container* Sequencer::source() const { return as<Container>(static_cast<Object*>(operandForKey(kSourceKey))); }

VXDocument* Sequencer::documentOfNode() const {
    Quelcom* node = representant();
    return node ? dynamic_cast<VXDocument*>(node->document()) : nullptr;
}

void Sequencer::updateDefinition() {
    Quelcom* src = operandForKey(kSourceKey);
    const uint32_t status = !src ? 1 : (src->isKindOf<Container>() ? 0 : 256);
    setStatus(status);
    setDefined(status == 0);
    attachOutputs();
}

uint32_t Sequencer::performOperation() {
    Quelcom* node = representant();
    VXDocument* doc = documentOfNode();
    Container* src = source();
    if (status() != 0 || !src || !node) {
        // An active spell that cannot step would make the engine serve it for ever.
        if (doc && node && doc->isActiveSpell(node)) {
            log("Sequencer " + node->description() + " cannot step: its sequence ends");
            doc->popSpellStack();
        }
        return result::kIrregular;
    }

    // With three members, the first call pushes the node at index 0 and the next two reach 1 and
    // 2, each answering 2; the fourth reaches 3, pops the spell and answers 0. An empty container
    // is pushed and popped in the same call. Without a document no spell is active, so each call
    // starts at 0 again.
    if (doc && doc->isActiveSpell(node)) {
        ++currentIndex_;
    } else {
        currentIndex_ = 0;
        if (doc) doc->pushOnSpellStack(node);
    }
    if (currentIndex_ < src->count()) {
        node->setIndirection(src->objertAtIndex(currentIndex_));
        return result::kChanged;
    }
    if (doc) doc->popSpellStack();
    if (Quelcom* post = postOutput_.get()) {
        // "Post" has no operands that could make it due, so it is forced before being queued.
        post->setForcedUpdate();
        if (doc) {
            Quelcom* items[1] = {post};
            doc->addToPendingUpdate(items, true);
        }
    }
    return 0;
}

uint32_t Sequencer::givePrecedenceTo(Quelcom* node) {
    Quelcom* rep = representant();
    // With the node at precedence 7, both extra outputs get 8.
    if (rep && node && (node == initOutput_.get() || node == postOutput_.get())) return rep->cachePrecedence() + 1;
    return 1;
}

uint32_t Sequencer::queryLEFT() const {
    Container* src = source();
    const uint32_t count = src ? static_cast<uint32_t>(src->count()) : 0;
    // The member pointed at is included: three members give 3, 2, 1, then 0 once the sequence has
    // ended.
    return count - currentIndex_;
}

void Sequencer::willDie() {
    // Only a link that still points at this node is cleared; one set to another node stays.
    for (Parameter* out : {initOutput_.get(), postOutput_.get()})
        if (out && out->specialLink() == representant()) out->setSpecialLink(nullptr);
}

// --- archive ----------------------------------------------------------------------------------------

void Sequencer::encodeWithCoder(TypedArchiver& coder) const {
    Operation::encodeWithCoder(coder);
    coder.encodeObject(initOutput_.get());
    coder.encodeObject(postOutput_.get());
}

void Sequencer::initWithCoder(TypedUnarchiver& coder) {
    Operation::initWithCoder(coder);
    // The position is not archived, so a loaded sequencer stands at 0.
    currentIndex_ = 0;
    if (coder.versionForClassName("Sequencer") < 1) {
        add2Outputs();
        return;
    }
    Ref<Object> init = coder.decodeObject();
    Ref<Object> post = coder.decodeObject();
    initOutput_ = Ref<Parameter>(as<Parameter>(init.get()));
    postOutput_ = Ref<Parameter>(as<Parameter>(post.get()));
    // One missing or unsuitable output replaces both, so the pair is always made together.
    if (!initOutput_ || !postOutput_) {
        vx::log("Sequencer outputs are not numbers: new ones are made");
        add2Outputs();
    }
}

}  // namespace vx
