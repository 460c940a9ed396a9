/*
 * Moves nodes between the element lists of two scopes and redirects the operations that read
 * across the boundary. Grouping checks the nodes, takes them in, has computeBoundaries put
 * interface nodes on the crossing links and then enters the bubble in its context; deleteBubble
 * frees the elements, takes the interface nodes out of the links and deletes the bubble. Each
 * registers the other as its undo inverse through OneUndoStep. The queries at the end work on
 * plain lists of nodes, where a vignette counts as the node it represents.
 */
#include "bubbles/BubbleGrouping.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>

#include "bubbles/BubbleOp.h"
#include "bubbles/BulleContainer.h"
#include "bubbles/Bulle.h"
#include "bubbles/Clone.h"
#include "bubbles/InvisibleId.h"
#include "bubbles/RootBulle.h"
#include "bubbles/RoutingId.h"
#include "core/DocumentHooks.h"
#include "core/Quelcom.h"
#include "core/UndoRecorder.h"
#include "core/VXDocument.h"
#include "core/VXUndoManager.h"
#include "core/Vignette.h"
#include "platform/Class.h"
#include "platform/Log.h"

namespace vx {

namespace {

// A vignette stands for its representant.
Quelcom* itemOf(Quelcom* q) {
    if (auto* v = dynamic_cast<Vignette*>(q)) return v->representant();
    return q;
}

// A grouping or a dissolution is undone as one step by its opposite: the single inverse is
// registered first, and the steps inside register nothing.
class OneUndoStep {
public:
    template <class F>
    OneUndoStep(DocumentHooks* hooks, const Object* target, const char* selector, F&& inverse) {
        auto* doc = dynamic_cast<VXDocument*>(hooks);
        VXUndoManager* m = doc ? doc->undoManager() : nullptr;
        // manager_ stays null here, so the destructor enables nothing. A step opened inside
        // another one therefore leaves registration off until the outer one ends.
        if (!m || !m->isUndoRegistrationEnabled()) return;
        // The inverse has to be recorded before registration is switched off, or it would be
        // silenced along with the inner steps.
        recordUndo(m, target, selector, nullptr, std::forward<F>(inverse));
        m->disableUndoRegistration();
        manager_ = m;
    }
    ~OneUndoStep() {
        if (manager_) manager_->enableUndoRegistration();
    }
    // A copy would enable registration a second time for a single disable.
    OneUndoStep(const OneUndoStep&) = delete;
    OneUndoStep& operator=(const OneUndoStep&) = delete;

private:
    VXUndoManager* manager_ = nullptr;
};

bool isIllustration(const Quelcom* node) {
    // Looked up once, on the first call; if the class is not found then, later calls answer false
    // as well.
    static const Class* illustrate = Class::named("Illustrate");
    return illustrate && node && node->operation() && node->operation()->isKindOf(*illustrate);
}

// Diagram objects: vignettes (the diagram's anchors are the editor's own, absent here).
bool isDiagramObject(const Quelcom* node) { return dynamic_cast<const Vignette*>(node) != nullptr; }

// The nodes that count as read by r. A Clone answers with its reduced operands instead of its full
// list, and both computeBoundaries and operandsOfGroup rely on that one rule. The result is a
// separate vector, so callers may redirect operands while they loop over it.
std::vector<Quelcom*> operandsRead(Quelcom* r) {
    Operation* op = r->operation();
    if (!op) return {};
    if (auto* clone = as<Clone>(op)) return clone->reducedOperands();
    return op->operands();
}

std::vector<Quelcom*> outputsOf(Quelcom* r) {
    Operation* op = r->operation();
    if (op && op->multipleOutput()) return op->outputs();
    return {r};
}

}  // namespace

bool BubbleGrouping::buildMyElementsWith(Bulle& bubble, const std::vector<Quelcom*>& group) {
    bool ok = true;
    // The first node fixes the scope that the others must share.
    Quelcom* level = group.empty() ? nullptr : itemOf(group.front())->bubble();
    for (Quelcom* g : group) {
        Quelcom* item = itemOf(g);
        // Compared before addElement gives the node its new scope. A node that fails here is left
        // out, while a bubble with a clone, tested below, is taken in although the result is
        // false.
        if (!item || item->bubble() != level || item == &bubble) {
            ok = false;
            continue;
        }
        if (auto* b = as<Bulle>(item); b && b->hasClone()) ok = false;
        bubble.addElement(item);
    }
    // Applies to direct calls; initFromGroupOfOperations has already set the scope.
    if (!group.empty() && !bubble.bubble()) bubble.setBubble(level);
    return ok;
}

bool BubbleGrouping::initFromGroupOfOperations(Bulle& bubble, const std::vector<Quelcom*>& group, Bulle& context) {
    bubble.cleanAndInitState();
    // The scope is taken from the context before the elements are: addElement tells every element
    // its new scope, so that the test of the level reads the group's own scopes.
    for (Quelcom* g : group) {
        Quelcom* item = itemOf(g);
        // These checks come before the undo step is opened and before a node is moved, so a group
        // refused here registers no inverse and its nodes keep their scope.
        if (!item || item->bubble() != &context || item == &bubble) {
            log(kNotSameLevel);
            return false;
        }
        if (auto* b = as<Bulle>(item); b && b->hasClone()) {
            log(kNotSameLevel);
            return false;
        }
    }
    // The inverse holds a Ref, which keeps the bubble alive for as long as the undo entry exists.
    OneUndoStep step(bubble.document() ? bubble.document() : context.document(), &bubble, "deleteBubble",
                     [keep = Ref<Bulle>(&bubble)] { deleteBubble(*keep); });
    if (!bubble.bubble()) bubble.setBubble(&context);
    if (!buildMyElementsWith(bubble, group)) {
        log(kNotSameLevel);
        return false;
    }
    bubble.setHasLayout(context.hasLayout());
    // The diagram rectangle: the player keeps no vignette frames, so the default one stands.
    bubble.setLayoutSize({200.0f, 400.0f});
    const float nan = std::numeric_limits<float>::quiet_NaN();
    if (context.hasLayout() && bubble.elementCount() > 0)
        bubble.setCurrentCenter({0.0f, 0.0f});
    else
        bubble.setCurrentCenter({nan, nan});
    // Needs the elements in place, since inside and outside are told apart by asking the bubble
    // what it contains.
    computeBoundaries(bubble);
    // A copy holding Refs, so the nodes stay alive and the loops below do not depend on lists that
    // the context's calls may change. The context takes the bubble in first and then gives up the
    // elements it still lists.
    Bulle::NodeList elements(bubble.myElements().begin(), bubble.myElements().end());
    context.recomputeBubbleAfterAdding({Ref<Quelcom>(&bubble)}, {});
    for (const Ref<Quelcom>& e : elements)
        if (context.hasElement(e.get())) context.removeElement(e.get());
    // removeElement leaves the scope field alone, and addElement of the bubble may have changed it.
    for (const Ref<Quelcom>& e : elements)
        if (e->bubble() != &bubble) e->setBubble(&bubble);
    return true;
}

void BubbleGrouping::computeBoundaries(Bulle& bubble) {
    DocumentHooks* doc = bubble.document();
    // Parallel lists: made[i] is the interface node standing for the outside node seen[i]. If
    // elements A and B both read X, A's turn creates the operand and B's turn finds it again, so
    // both end up reading one node.
    std::vector<Quelcom*> seen;
    std::vector<Quelcom*> made;
    const Bulle::NodeList elements(bubble.myElements().begin(), bubble.myElements().end());
    for (const Ref<Quelcom>& element : elements) {
        Quelcom* r = element.get();
        Operation* op = r->operation();
        if (!op) continue;
        for (Quelcom* b : operandsRead(r)) {
            // Nodes at any depth inside the bubble need no interface node.
            if (!b || bubble.containsRecursively(b)) continue;
            Quelcom* q = nullptr;
            auto at = std::find(seen.begin(), seen.end(), b);
            if (at == seen.end()) {
                q = bubble.addOperand(b);
                seen.push_back(b);
                // Stored even when null, so a node for which no operand could be made is not tried
                // again.
                made.push_back(q);
            } else {
                q = made[size_t(at - seen.begin())];
            }
            if (!q) continue;
            if (doc && q->document() != doc) q->setDocument(doc);
            op->redirectOperandIdenticalTo(b, q);
            op->updateDefinition();
        }
    }
    for (const Ref<Quelcom>& element : elements) {
        Quelcom* r = element.get();
        const std::vector<Quelcom*> outs = outputsOf(r);
        for (Quelcom* d : outs) {
            // Suppose d is read by P inside and by Q and R outside. P only marks it used, Q causes
            // result f to be made, and R shares it; Q and R then read f while P still reads d.
            bool used = false;
            Quelcom* f = nullptr;
            for (Quelcom* g : d->builtOnMe()) {
                if (bubble.containsRecursively(g)) {
                    used = true;
                    continue;
                }
                // Diagram objects, bubbles (their operations register no users) and the
                // bubble's own interface nodes.
                if (isDiagramObject(g) || as<Bulle>(g) || g->bubble() == &bubble) continue;
                Operation* gop = g->operation();
                // A listed user whose operation does not actually read d has no link to redirect
                // and does not count as a use.
                if (!gop || gop->occurrencesOf(d) == 0) continue;
                used = true;
                if (!f) {
                    f = bubble.addResult(d);
                    if (f && doc && f->document() != doc) f->setDocument(doc);
                }
                if (!f) continue;
                gop->redirectOperandIdenticalTo(d, f);
                gop->updateDefinition();
            }
            // True for the extra outputs of an operation that lists its own node among its
            // outputs. With outputs {r, s} and no readers, r gets a result and s does not; with
            // {s, t}, where r is missing, both get one.
            const bool sideOutput = std::find(outs.begin(), outs.end(), r) != outs.end() && d != r;
            if (!used && !isIllustration(d) && !sideOutput) {
                Quelcom* q = bubble.addResult(d);
                if (q && doc && q->document() != doc) q->setDocument(doc);
            }
        }
    }
}

void BubbleGrouping::deleteBubble(Bulle& bubble) {
    // Keeps the bubble alive until the last line, whatever the lists release on the way.
    Ref<Bulle> keep(&bubble);
    auto* enclosing = as<Bulle>(bubble.bubble());
    DocumentHooks* hooks = bubble.document();
    auto* doc = dynamic_cast<VXDocument*>(hooks);

    // Undone by grouping the same elements again into a new bubble of the same name.
    std::vector<Ref<Quelcom>> regroup;
    // Collected before the loop below empties the element list.
    for (const Ref<Quelcom>& e : bubble.myElements()) regroup.push_back(e);
    OneUndoStep step(hooks, &bubble, "initFromGroupOfOperations:inContext:",
                     [regroup, name = bubble.nameText(), hooks, context = Ref<Bulle>(enclosing)] {
                         auto* doc = dynamic_cast<VXDocument*>(hooks);
                         // Without a document or an enclosing bubble there is nowhere to build the
                         // group again, so undoing does nothing.
                         if (!doc || !context) return;
                         Ref<Quelcom> node = make<BubbleOp>()->initWithRepresentant(nullptr);
                         auto* again = as<Bulle>(node.get());
                         again->setName(name);
                         again->setBubble(context.get());
                         doc->addUserQuelcom(again);
                         std::vector<Quelcom*> nodes;
                         for (const Ref<Quelcom>& e : regroup) nodes.push_back(e.get());
                         initFromGroupOfOperations(*again, nodes, *context);
                     });
    Bulle::NodeList former;
    // The index never advances: each pass has to take the element at the front off the list, or
    // the loop would not end.
    for (size_t i = 0; i < bubble.elementCount();) {
        Ref<Quelcom> e = bubble.myElements()[i];
        Operation* op = e->operation();
        // Compares the exact class, so an operation of a class derived from RoutingId does not
        // match and its node moves out with the others.
        const bool plainRouting = op && &op->isa() == &RoutingId::staticClass();
        if (isIllustration(e.get()) || plainRouting) {
            e->deleteQuelcom();
            // Deleting the node may already have taken it off the list, hence the test.
            if (bubble.hasElement(e.get())) bubble.removeElement(e.get());
            continue;  // the list is shorter: the same index holds the next element
        }
        bubble.removeElement(e.get());
        if (enclosing) e->setBubble(enclosing);
        former.push_back(e);
    }

    // Interface nodes, operands first: their readers read the node they stood for again.
    auto dissolveSide = [&](bool operands) {
        while (!(operands ? bubble.operands() : bubble.results()).empty()) {
            Ref<Quelcom> s = (operands ? bubble.operands() : bubble.results()).front();
            Operation* sop = s->operation();
            // t is the node that s stood for. Where X feeds operand s and A reads s, A reads X
            // afterwards; where result s stands for d and Q reads s, Q reads d.
            Quelcom* t = sop ? sop->directOperandForKey(InvisibleId::kInvisible) : nullptr;
            for (Quelcom* user : s->builtOnMe()) {
                Operation* uop = user->operation();
                if (!uop || user == s.get()) continue;
                uop->redirectOperandIdenticalTo(s.get(), t);
                uop->updateDefinition();
            }
            // s was the front of its list, so index 0 removes exactly that node, and the Ref keeps
            // it alive for the deletion after it.
            if (operands)
                bubble.removeOperandAtIndex(0);
            else
                bubble.removeResultAtIndex(0);
            s->deleteQuelcom();
        }
    };
    dissolveSide(true);
    dissolveSide(false);

    // Runs once the interface nodes are gone, so the enclosing bubble is recomputed from direct
    // links.
    if (enclosing) enclosing->recomputeBubbleAfterAdding(former, {keep});
    // The elements drawn in the bubble's group are drawn in the enclosing scope's group again.
    Quelcom* aggregate = bubble.bubbleOp() ? bubble.bubbleOp()->plainBulleContainer() : nullptr;
    Quelcom* group = nullptr;
    if (enclosing && enclosing->isKindOf<RootBulle>())
        group = hooks ? hooks->rootContainer() : nullptr;
    else if (enclosing && enclosing->bubbleOp())
        group = enclosing->bubbleOp()->bulleContainer();
    // Elements with no father, or drawn in the dissolved bubble's own container, are moved; one
    // that sits in some other group keeps its place there.
    if (hooks && group)
        for (const Ref<Quelcom>& e : former)
            if (!e->father() || e->father() == aggregate) hooks->moveQuelcom(e.get(), group);
    // The update is requested while the bubble still exists; its deletion comes last because the
    // steps above read its operation and lists.
    if (doc) {
        std::vector<Quelcom*> changed;
        for (const Ref<Quelcom>& e : former) changed.push_back(e.get());
        doc->needsUpdateDueToChangedItems(changed, true);
    }
    bubble.deleteQuelcom();
}

// --- clone eligibility ------------------------------------------------------------------------------

bool BubbleGrouping::canHaveClone(const Bulle& bubble) {
    // A bubble that already has a clone passes without further tests. Otherwise it must lie
    // directly in the root scope and have no links to other nodes.
    if (bubble.hasClone()) return true;
    Quelcom* enclosing = bubble.bubble();
    if (!enclosing || !enclosing->isKindOf<RootBulle>()) return false;
    return isFreeBulleWise(const_cast<Bulle*>(&bubble));
}

bool BubbleGrouping::isFreeBulleWise(Quelcom* node) {
    if (!node || node->isKindOf<RootBulle>()) return false;
    Operation* op = node->operation();
    if (op) {
        const size_t n = op->operands().size();
        // A Clone may have one operand and other operations none: with one operand a Clone passes
        // (1 > 1 is false) and another node fails (1 > 0).
        if (n > (as<Clone>(op) ? 1u : 0u)) return false;
    }
    std::vector<Quelcom*> users;
    if (op && op->multipleOutput()) {
        for (Quelcom* out : op->outputs())
            for (Quelcom* u : out->builtOnMe()) users.push_back(u);
    } else {
        users = node->builtOnMe();
    }
    // Being shown in a diagram does not count as being read. A node with no users passes too.
    return std::all_of(users.begin(), users.end(), [](Quelcom* u) { return isDiagramObject(u); });
}

// --- group queries ----------------------------------------------------------------------------------

bool BubbleGrouping::canMakeBulleWith(const std::vector<Quelcom*>& group) {
    // Changes nothing, and an empty group passes. It compares the nodes with each other and knows
    // no context, so initFromGroupOfOperations can still refuse a group accepted here when its
    // common scope is not the context given.
    if (group.empty()) return true;
    Quelcom* level = itemOf(group.front())->bubble();
    for (Quelcom* g : group) {
        Quelcom* item = itemOf(g);
        if (!item || item->bubble() != level) return false;
        if (auto* b = as<Bulle>(item); b && b->hasClone()) return false;
    }
    return true;
}

std::vector<Quelcom*> BubbleGrouping::consolidate(const std::vector<Quelcom*>& group) {
    // Keeps the order of first appearance. For {B, n}, where bubble B holds n and m, the result is
    // B, n, m and then B's container; the second n is dropped.
    std::vector<Quelcom*> out;
    std::unordered_set<Quelcom*> in;
    auto add = [&](Quelcom* q) {
        if (q && in.insert(q).second) out.push_back(q);
    };
    for (Quelcom* g : group) {
        // Adds the entry as given, so a vignette stays a vignette, while the contents that follow
        // come from the bubble it represents.
        add(g);
        if (auto* b = as<Bulle>(itemOf(g))) {
            std::vector<Quelcom*> inner(b->myElements().begin(), b->myElements().end());
            for (Quelcom* q : consolidate(inner)) add(q);
            if (BubbleOp* op = b->bubbleOp()) add(op->plainBulleContainer());
        }
    }
    return out;
}

std::vector<Quelcom*> BubbleGrouping::maxLevelObjectsIn(const std::vector<Quelcom*>& group) {
    std::vector<Quelcom*> items;
    for (Quelcom* g : group)
        if (Quelcom* item = itemOf(g); item && !(item->operation() && as<BulleContainer>(item->operation())))
            items.push_back(item);
    if (items.empty()) return {};
    // Starts from the first item's scope and climbs whenever another item's scope encloses it.
    // With a inside bubble B and B in the root, the level goes from B to the root.
    Quelcom* level = items.front()->bubble();
    for (Quelcom* item : items) {
        auto* candidate = as<Bulle>(item->bubble());
        if (candidate && level && candidate->containsRecursively(level)) level = candidate;
    }
    std::vector<Quelcom*> out;
    for (Quelcom* item : items) {
        if (item->bubble() == level) {
            out.push_back(item);
            continue;
        }
        // Deeper inside: its outermost enclosing bubble within the level must be among the items.
        auto* scope = as<Bulle>(level);
        Quelcom* holder = scope ? scope->containsRecursively(item) : nullptr;
        // In that example a is covered by B, which is among the items, and the result is {B}. If B
        // were not selected, or two items lay in sibling bubbles, the answer would be empty.
        if (!holder || std::find(items.begin(), items.end(), holder) == items.end()) return {};
    }
    return out;
}

std::vector<Quelcom*> BubbleGrouping::operandsOfGroup(const std::vector<Quelcom*>& group) {
    // Members are the group's items, the operand interface nodes of its bubbles and the outputs of
    // its multiple-output operations, so a link to one of these counts as internal. If A reads X
    // and bubble B's operand reads both X and A, the group {A, B} gives {X}: A is a member, and
    // taken lets X in once.
    std::unordered_set<Quelcom*> members;
    std::vector<Quelcom*> list;
    auto add = [&](Quelcom* q) {
        if (q && members.insert(q).second) list.push_back(q);
    };
    for (Quelcom* g : group) {
        Quelcom* item = itemOf(g);
        add(item);
        if (auto* b = as<Bulle>(item))
            for (const Ref<Quelcom>& q : b->operands()) add(q.get());
        if (item && item->operation() && item->operation()->multipleOutput())
            for (Quelcom* o : item->operation()->outputs()) add(o);
    }
    std::vector<Quelcom*> out;
    std::unordered_set<Quelcom*> taken;
    for (Quelcom* m : list)
        for (Quelcom* b : operandsRead(m))
            if (b && !members.count(b) && taken.insert(b).second) out.push_back(b);
    return out;
}

}  // namespace vx
