#include "bubbles/Clone.h"

#include <algorithm>
#include <unordered_set>

#include "bubbles/BubbleOp.h"
#include "bubbles/Bulle.h"
#include "bubbles/InvisibleId.h"
#include "collections/Container.h"
#include "core/Quelcom.h"
#include "core/VXDocument.h"
#include "platform/Array.h"
#include "platform/Class.h"
#include "platform/Log.h"
#include "platform/String.h"
#include "platform/TypedArchiver.h"
#include "platform/TypedUnarchiver.h"
#include "values/Parameter.h"

namespace vx {

VX_DEFINE_CLASS(Clone, Operation, 0)

namespace {

constexpr uint32_t kNotFound = BubbleOp::kNotFound;

VXDocument* documentOf(const Quelcom* node) { return node ? dynamic_cast<VXDocument*>(node->document()) : nullptr; }

// Moves entry f of a list to t as the move logs mean it: inserted at t + 1 when t >= f, else at t;
// then the old entry (at f + 1 when t < f, else at f) removed.
template <class T>
void applyMove(std::vector<T>& list, size_t f, size_t t) {
    if (f >= list.size() || t > list.size()) return;
    T item = list[f];
    const size_t at = std::min(t >= f ? t + 1 : t, list.size());
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), item);
    const size_t old = t < f ? f + 1 : f;
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(old));
}

}  // namespace

Clone::Clone() = default;

Clone::~Clone() = default;

const Class& Clone::expectedResult() const { return Container::staticClass(); }

Container* Clone::outputList() const { return as<Container>(static_cast<Object*>(representant())); }

BubbleOp* Clone::masterOp() const { return master_ ? master_->bubbleOp() : nullptr; }

std::vector<Quelcom*> Clone::outputs() const {
    std::vector<Quelcom*> out;
    if (Container* list = outputList())
        for (const Ref<Quelcom>& o : list->content()) out.push_back(o.get());
    return out;
}

std::vector<Quelcom*> Clone::reducedOperands() {
    std::vector<Quelcom*> out;
    for (size_t i = 0; i + 1 < myKeys_.size(); ++i)
        if (Quelcom* q = directOperandForKey(myKeys_[i])) out.push_back(q);
    return out;
}

// --- making -----------------------------------------------------------------------------------------

Ref<Quelcom> Clone::makeNewOutputWithName(const std::string& name) {
    Ref<Quelcom> out = make<Quelcom>();
    Ref<Operation> op = make<Operation>();
    op->initWithRepresentant(out.get());
    out->setOperation(op.get());
    Quelcom* node = representant();
    out->setSpecialLink(node);
    out->setName(name);
    if (node && node->bubble()) out->setBubble(node->bubble());
    op->initOperandsWithKeys({kCloneKey});
    // The connection enters the clone's node among the output's operands once.
    if (node) op->connect(node, kCloneKey);
    return out;
}

void Clone::makeCloneOf(Bulle* bubble) {
    BubbleOp* p = bubble ? bubble->bubbleOp() : nullptr;
    if (!p) return;
    master_ = bubble;
    masterTime_ = p->time();
    if (!myKeys_.empty()) {
        log("Clone changes its master !");
        for (const std::string& k : myKeys_)
            if (coupleForKey(k)) {
                if (directOperandForKey(k)) connect(nullptr, k);
                removeOperandWithKey(k);
            }
        myKeys_.clear();
    }
    myKeys_ = p->orderedKeys();
    for (size_t i = 0; i < myKeys_.size(); ++i)
        if (myKeys_[i].empty() || std::count(myKeys_.begin(), myKeys_.begin() + std::ptrdiff_t(i), myKeys_[i]))
            myKeys_[i] = freeKey("Operand #" + std::to_string(i + 1));
    localOpMov_ = p->movedOp();
    localResMov_ = p->movedRes();
    myKeys_.push_back(kMasterKey);
    // A new clone has no table yet; one whose master changed keeps its own.
    if (!hasOperandTable()) {
        initOperandsWithKeys(myKeys_);
    } else {
        for (const std::string& k : myKeys_)
            if (!coupleForKey(k)) addOperandWithKey(k);
    }
    for (size_t i = 0; i + 1 < myKeys_.size(); ++i) connect(nullptr, myKeys_[i]);
    connect(bubble, kMasterKey);

    Container* list = outputList();
    if (!list) return;
    for (Quelcom* old : outputs())
        if (old->specialLink() == representant()) old->setSpecialLink(nullptr);
    list->removeAllObjects();
    for (const Ref<Quelcom>& r : bubble->results()) {
        Ref<Quelcom> out = makeNewOutputWithName(r->nameText());
        list->addObject(out.get());
    }
    attachOutputs();
    gathered_ = false;
}

void Clone::setMaster(Bulle* bubble) {
    master_ = bubble;
    if (coupleForKey(kMasterKey)) connect(bubble, kMasterKey);
}

void Clone::attachOutputs() {
    Quelcom* node = representant();
    if (!node) return;
    for (Quelcom* out : outputs()) {
        out->setSpecialLink(node);
        if (node->document() && out->document() != node->document()) out->setDocument(node->document());
        if (node->bubble() && out->bubble() != node->bubble()) out->setBubble(node->bubble());
    }
}

// --- following the master -----------------------------------------------------------------------

std::string Clone::freeKey(const std::string& wanted) const {
    auto taken = [&](const std::string& k) {
        return k == kMasterKey || std::find(myKeys_.begin(), myKeys_.end(), k) != myKeys_.end() || coupleForKey(k);
    };
    if (!wanted.empty() && !taken(wanted)) return wanted;
    for (unsigned n = 1;; ++n) {
        std::string candidate = "Operand #" + std::to_string(n);
        if (!taken(candidate)) return candidate;
    }
}

void Clone::insertKey(size_t at, const std::string& key) {
    const std::string k = freeKey(key);
    addOperandWithKey(k);
    at = std::min(at, myKeys_.empty() ? 0 : myKeys_.size() - 1);  // "Master" stays last
    myKeys_.insert(myKeys_.begin() + static_cast<std::ptrdiff_t>(at), k);
}

void Clone::removeKeyAt(size_t i) {
    if (i + 1 >= myKeys_.size()) return;
    const std::string q = myKeys_[i];
    if (coupleForKey(q)) {
        if (directOperandForKey(q)) {
            log("Detaching operand of clone");
            connect(nullptr, q);
        }
        removeOperandWithKey(q);
    }
    myKeys_.erase(myKeys_.begin() + static_cast<std::ptrdiff_t>(i));
}

void Clone::renameKey(size_t i, const std::string& to) {
    const std::string from = myKeys_[i];
    Ref<Quelcom> declared(coupleForKey(from) ? directOperandForKey(from) : nullptr);
    if (coupleForKey(from)) {
        if (declared) connect(nullptr, from);
        removeOperandWithKey(from);
    }
    myKeys_[i] = to;
    if (!coupleForKey(to)) addOperandWithKey(to);
    if (declared) connect(declared.get(), to);
    log("Operand " + to + " changed in Clone");
}

void Clone::replayOperandMoves(BubbleOp& p) {
    const std::vector<std::string> masterKeys = p.orderedKeys();
    for (uint32_t k = localOpMov_; k < p.movedOp(); ++k) {
        const uint32_t f = p.movOpFromWithIndex(k), t = p.movOpToWithIndex(k);
        const size_t own = myKeys_.empty() ? 0 : myKeys_.size() - 1;  // keys before "Master"
        if (f == kNotFound && t == kNotFound) continue;
        if (t == kNotFound) {
            if (f < own) removeKeyAt(f);
        } else if (f == kNotFound) {
            // The master's list is read as it is now: a name it no longer has at t is made up,
            // and the reconciliation below gives the key its name.
            insertKey(t, t < masterKeys.size() ? masterKeys[t] : std::string());
        } else if (f < own && t < own) {
            std::vector<std::string> keys(myKeys_.begin(), myKeys_.end() - 1);
            applyMove(keys, f, t);
            std::copy(keys.begin(), keys.end(), myKeys_.begin());
        }
    }
    localOpMov_ = p.movedOp();
}

void Clone::replayResultMoves(BubbleOp& p) {
    Container* list = outputList();
    if (!list) return;
    for (uint32_t k = localResMov_; k < p.movedRes(); ++k) {
        const uint32_t f = p.movResFromWithIndex(k), t = p.movResToWithIndex(k);
        const size_t n = list->count();
        if (f == kNotFound && t == kNotFound) continue;
        if (t == kNotFound) {
            if (f < n) {
                Ref<Quelcom> out(list->objertAtIndex(f));
                list->removeObjectAtIndex(f);
                if (out->document()) out->deleteQuelcom();
            }
        } else if (f == kNotFound) {
            Quelcom* r = master_ && t < master_->results().size() ? master_->results()[t].get() : nullptr;
            Ref<Quelcom> out = makeNewOutputWithName(r ? r->nameText() : std::string());
            list->insertObject(out.get(), std::min<size_t>(t, n));
        } else if (f < n && t < n) {
            std::vector<Ref<Quelcom>> items(list->content().begin(), list->content().end());
            applyMove(items, f, t);
            list->setContent(std::move(items));
        }
    }
    localResMov_ = p.movedRes();
}

void Clone::reconcileKeys() {
    if (!master_) return;
    const size_t want = master_->operands().size();
    // Keys are only added here: removals come from the log alone, since a master read from a file
    // may not have its interface yet when the clone is first defined.
    while (myKeys_.size() < want + 1) {
        const Ref<Quelcom>& q = master_->operands()[myKeys_.size() - 1];
        insertKey(myKeys_.size() - 1, q->nameText());
    }
}

void Clone::reconcileOutputs() {
    Container* list = outputList();
    if (!list || !master_) return;
    const size_t want = master_->results().size();
    while (list->count() < want) {
        Ref<Quelcom> out = makeNewOutputWithName(master_->results()[list->count()]->nameText());
        list->addObject(out.get());
    }
}

void Clone::checkNames() {
    if (!master_) return;
    const Bulle::NodeList& ops = master_->operands();
    if (myKeys_.size() == ops.size() + 1) {
        // Keys renamed in two steps, so that names swapped between two keys never collide.
        std::vector<std::pair<size_t, std::string>> renames;
        for (size_t i = 0; i < ops.size(); ++i) {
            const std::string name = ops[i]->nameText();
            if (!name.empty() && name != myKeys_[i] && name != kMasterKey) renames.emplace_back(i, name);
        }
        std::vector<Ref<Quelcom>> declared;
        for (const auto& [i, name] : renames) {
            declared.emplace_back(coupleForKey(myKeys_[i]) ? directOperandForKey(myKeys_[i]) : nullptr);
            if (coupleForKey(myKeys_[i])) {
                if (declared.back()) connect(nullptr, myKeys_[i]);
                removeOperandWithKey(myKeys_[i]);
            }
            myKeys_[i].clear();
        }
        for (size_t r = 0; r < renames.size(); ++r) {
            const auto& [i, name] = renames[r];
            myKeys_[i] = coupleForKey(name) ? freeKey(name) : name;
            addOperandWithKey(myKeys_[i]);
            if (declared[r]) connect(declared[r].get(), myKeys_[i]);
            log("Operand " + myKeys_[i] + " changed in Clone");
        }
    }
    Container* list = outputList();
    if (list && list->count() == master_->results().size())
        for (size_t i = 0; i < list->count(); ++i) {
            Quelcom* out = list->objertAtIndex(i);
            const std::string name = master_->results()[i]->nameText();
            if (out->nameText() != name) {
                out->setName(name);
                log("Result " + name + " changed in Clone");
            }
        }
}

void Clone::updateDefinition() {
    if (!master_) master_ = as<Bulle>(static_cast<Object*>(directOperandForKey(kMasterKey)));
    BubbleOp* p = masterOp();
    if (!p) {
        setStatus(1);
        setDefined(false);
        return;
    }
    // Nothing moved in the master's interface since the last definition: the keys still match.
    if (defined() && localOpMov_ == p->movedOp() && localResMov_ == p->movedRes() && masterTime_ == p->time() &&
        myKeys_.size() == master_->operands().size() + 1 && outputList() && outputList()->count() == master_->results().size()) {
        setStatus(0);
        return;
    }
    if (myKeys_.empty() || myKeys_.back() != kMasterKey) {
        // Keys that lost their "Master" entry (a damaged file) are made again from the master.
        myKeys_.erase(std::remove(myKeys_.begin(), myKeys_.end(), std::string(kMasterKey)), myKeys_.end());
        myKeys_.push_back(kMasterKey);
    }
    replayOperandMoves(*p);
    replayResultMoves(*p);
    reconcileKeys();
    reconcileOutputs();
    setStatus(0);
    setDefined(true);
    masterTime_ = p->time();
    checkNames();
    attachOutputs();
}

// --- running the master -------------------------------------------------------------------------

void Clone::gatherBody() {
    Quelcom* node = representant();
    VXDocument* doc = documentOf(node);
    const bool afterEdit = doc && doc->updateAfterEdit();
    if (gathered_ && !(afterEdit && node->updateId() != cacheUpdateId_)) return;
    // The nodes inside the master that are computed from its operand interface nodes: the walk
    // never leaves the master, so other clones of it (users of the bubble) are left alone.
    body_.clear();
    std::unordered_set<Quelcom*> seen;
    std::vector<Quelcom*> stack;
    auto seenOperand = [&](Quelcom* n) {
        for (const Ref<Quelcom>& q : master_->operands())
            if (q.get() == n) return true;
        return false;
    };
    for (const Ref<Quelcom>& q : master_->operands())
        if (seen.insert(q.get()).second) stack.push_back(q.get());
    while (!stack.empty()) {
        Quelcom* n = stack.back();
        stack.pop_back();
        // The operand interface nodes are aliased by the call itself; the result ones run (a
        // master read from a file has them point at their inner nodes at their first run).
        if (!seenOperand(n)) body_.push_back(n);
        for (Quelcom* u : n->builtOnMe()) {
            if (u == node || seen.count(u)) continue;
            Operation* op = u->operation();
            if (!op || op->occurrencesOf(n) == 0 || !master_->containsRecursively(u)) continue;
            seen.insert(u);
            stack.push_back(u);
        }
    }
    // In the order a confined queue would take them: by precedence, in arrival order among equals.
    std::stable_sort(body_.begin(), body_.end(), [](const Quelcom* a, const Quelcom* b) { return a->precedence() < b->precedence(); });
    cacheUpdateId_ = node->updateId();
    gathered_ = true;
}

uint32_t Clone::performOperation() {
    BubbleOp* p = masterOp();
    Container* list = outputList();
    if (status() != 0 || !p || !list) return result::kIrregular;
    Quelcom* node = representant();
    VXDocument* doc = documentOf(node);
    // The call gives the master's operand interface nodes this clone's operands. A number is
    // handed over as the value of the master's argument node for that operand, which the interface
    // node points at from the first call on: calls then change values, never links, so that no
    // operation anywhere has to resolve its links again. Any other value is aliased for the time
    // of the call, and the interface node points back at what it stood for afterwards.
    struct Aliased {
        Quelcom* node;
        Ref<Quelcom> before;
    };
    std::vector<Aliased> aliased;
    std::vector<std::pair<Quelcom*, bool>> regular;
    const Bulle::NodeList& interface = master_->operands();
    for (size_t i = 0; i < interface.size() && i + 1 < myKeys_.size(); ++i) {
        Quelcom* x = interface[i].get();
        Quelcom* mine = operandForKey(myKeys_[i]);
        regular.emplace_back(x, x->regular());
        x->setRegular(true);
        if (auto* number = as<Parameter>(static_cast<Object*>(mine))) {
            auto* argument = static_cast<Parameter*>(p->cloneArgument(i));
            argument->setValue(number->value());
            argument->setDateOfBirth(number->dateOfBirth());
            x->setIndirection(argument);
        } else {
            aliased.push_back({x, Ref<Quelcom>(x->indirection())});
            x->setIndirection(mine);
        }
    }
    gatherBody();
    if (doc) doc->engine().needsUpdateOfOrderedItems(std::span<Quelcom* const>(body_));
    const Bulle::NodeList& results = master_->results();
    for (size_t i = 0; i < list->count() && i < results.size(); ++i) {
        Quelcom* out = list->objertAtIndex(i);
        // A number copied before is given the new value: the output keeps its alias, and its
        // readers need not resolve their links again.
        auto* held = as<Parameter>(static_cast<Object*>(out->indirection()));
        auto* now = as<Parameter>(static_cast<Object*>(results[i]->resolveIndirection()));
        if (held && now && &held->isa() == &now->isa() && held->specialLink() == node) {
            held->setValue(now->value());
            held->setDateOfBirth(now->dateOfBirth() + 1.0);
            continue;
        }
        Ref<Quelcom> copy = results[i]->copyNode();
        if (copy) copy->setSpecialLink(node);
        out->setIndirection(copy.get());
    }
    for (const Aliased& a : aliased) a.node->setIndirection(a.before.get());
    for (const auto& [x, was] : regular) x->setRegular(was);
    return result::kChanged;
}

void Clone::willDie() {
    for (Quelcom* out : outputs())
        if (out->specialLink() == representant()) out->setSpecialLink(nullptr);
}

// --- archive ----------------------------------------------------------------------------------------

void Clone::encodeWithCoder(TypedArchiver& coder) const {
    Operation::encodeWithCoder(coder);
    coder.encodeDouble(masterTime_);
    Ref<MutableArray> outs = make<MutableArray>();
    for (Quelcom* o : outputs()) outs->addObject(o);
    coder.encodeObject(outs.get());
    Ref<MutableArray> keys = make<MutableArray>();
    for (const std::string& k : myKeys_) keys->addObject(make<String>(k).get());
    coder.encodeObject(keys.get());
}

void Clone::initWithCoder(TypedUnarchiver& coder) {
    Operation::initWithCoder(coder);
    masterTime_ = coder.decodeDouble();
    Ref<Object> outs = coder.decodeObject();
    Ref<Object> keys = coder.decodeObject();
    master_ = as<Bulle>(static_cast<Object*>(directOperandForKey(kMasterKey)));
    myKeys_.clear();
    if (auto* list = as<Array>(keys.get())) {
        for (const Ref<Object>& k : *list) {
            if (auto* s = as<String>(k.get()))
                myKeys_.push_back(s->utf8());
            else
                vx::log("Clone key that is not a text ignored");
        }
    }
    std::vector<Ref<Quelcom>> items;
    if (auto* list = as<Array>(outs.get()))
        for (const Ref<Object>& o : *list)
            if (auto* q = as<Quelcom>(o.get())) items.emplace_back(q);
    if (Container* c = outputList()) c->setContent(std::move(items));
    if (Quelcom* node = representant(); node && node->bubble()) node->setBubble(node->bubble());
    localOpMov_ = 0;
    localResMov_ = 0;
    gathered_ = false;
}

}  // namespace vx
