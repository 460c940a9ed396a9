/*
 * Compares what a node says about its place with what the scopes, fathers and containers it names
 * say about it. checkConsistency picks the nodes and hands them one by one to a Checker, which
 * looks at the node's own places first (only when it has an operation) and then at the nodes built
 * on it. A finding goes into both the report and the node's own log. Those logs are gathered into
 * the document before the depot is emptied, because the list of nodes to gather from holds plain
 * pointers.
 */
#include "files/ConsistencyCheck.h"

#include <atomic>
#include <cstdio>

#include "bubbles/BubbleOp.h"
#include "bubbles/Bulle.h"
#include "bubbles/BulleContainer.h"
#include "bubbles/RootBulle.h"
#include "collections/Container.h"
#include "collections/ExplicitContainer.h"
#include "core/NodeCoderContext.h"
#include "core/Quelcom.h"
#include "core/VXDocument.h"
#include "platform/Class.h"

namespace vx {
namespace {

bool isOperationOf(const Quelcom* node, const Class& c) {
    return node && node->operation() && node->operation()->isKindOf(c);
}

// The class of list unpacking, a later layer's: looked up by name until it is found.
const Class* unpackClass() {
    // A failed lookup is not stored, so a class registered later is still found by the next call.
    // The release store pairs with the acquire load: a thread that reads the pointer also sees
    // what was written to the class before it.
    static std::atomic<const Class*> unpack{nullptr};
    const Class* c = unpack.load(std::memory_order_acquire);
    if (!c && (c = Class::named("Unpack"))) unpack.store(c, std::memory_order_release);
    return c;
}

bool isInvisibleId(const Quelcom* node) {
    return node && node->operation() && node->operation()->isInvisibleId();
}

template <class List>
bool listsNode(const List& list, const Quelcom* node) {
    for (const Ref<Quelcom>& n : list)
        if (n.get() == node) return true;
    return false;
}

// Tells apart nodes that share a description. A 64-bit address needs at most 2 + 16 characters and
// the terminator, 19 in all, so 32 is enough.
std::string identity(const void* p) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p)));
    return text;
}

class Checker {
public:
    Checker(VXDocument& doc, ConsistencyReport& report) : doc_(doc), report_(report) {}

    void check(Quelcom* s) {
        if (s->operation()) checkPlaces(s);
        checkUsers(s);
    }

private:
    // The phrase is logged before it is moved into the finding; the other way round the log would
    // get a moved-from string. The finding counts the node, which so outlives the emptied depot.
    void note(Quelcom* s, std::string phrase, bool repaired) {
        s->logPhrase(phrase);
        report_.findings.push_back({Ref<Quelcom>(s), std::move(phrase), repaired});
    }
    // A node can fail both the document test and the scope test of checkPlaces; the set lets it
    // into the list once.
    void gatherFaulty(Quelcom* s) {
        if (faultySet_.insert(s)) report_.faulty.emplace_back(s);
    }

    // For a user node the document is taken as right and the scope is mended to match. For other
    // nodes a mismatch with document, father or scope is only reported. The container links and
    // the kind of father are then checked for both.
    void checkPlaces(Quelcom* s) {
        auto* scope = as<Bulle>(s->bubble());
        if (doc_.containsUserQuelcom(s)) {
            if (!scope || !scope->myElements().contains(s)) {
                if (!scope) {
                    note(s, "Is in document but has no Aggregate", true);
                    if (auto* root = as<Bulle>(doc_.rootB())) root->addElement(s);
                } else if (!isOperationOf(s, BulleContainer::staticClass())) {
                    note(s, "Says to be inside " + scope->description() + " but not corresponded", true);
                    scope->addElement(s);
                    scope->checkConsistency();
                }
            }
        } else {
            // An interface node is listed among its scope's operands or results instead of its
            // elements, which excuses it from both the document test and the scope test below.
            const bool interface = isInvisibleId(s) && scope &&
                                   (listsNode(scope->operands(), s) || listsNode(scope->results(), s));
            // Set for a node whose special link leads to an operation with several outputs; it
            // silences the father and scope tests too. Vignettes and root nodes skip this block,
            // so they are excused from the document test only.
            bool extra = false;
            if (!s->isKindOf<RootBulle>() && s != doc_.root() && !s->isVignette()) {
                Quelcom* link = s->specialLink();
                if (link && link->operation() && link->operation()->multipleOutput()) {
                    extra = true;
                } else if (!interface) {
                    note(s, "Not in document. ", false);
                    gatherFaulty(s);
                }
            }
            if (auto* father = as<ExplicitContainer>(s->father());
                father && !father->content().contains(s) && !extra)
                note(s, "Says to be inside " + father->description() + " but not corresponded", false);
            if (scope && !scope->myElements().contains(s) && !extra && !interface) {
                note(s, "Says to be inside " + scope->description() + " but not corresponded", false);
                gatherFaulty(s);
            }
        }

        // Collected first and dropped afterwards, since isNoLongerUsedIn changes the links this
        // loop walks. A user is stale when it is no container or does not list the node.
        std::vector<Quelcom*> stale;
        for (Quelcom* w : s->whereUsed()) {
            auto* c = as<Container>(w);
            if (!c || !c->content().contains(s)) stale.push_back(w);
        }
        for (Quelcom* w : stale) {
            note(s, "whereUsed in " + (w ? w->description() : std::string("(null)")) + " is not corresponded", true);
            s->isNoLongerUsedIn(w);
        }
        if (Quelcom* father = s->father(); father && !father->isKindOf<Container>()) {
            note(s, "Father " + father->description() + " is not a Container", true);
            s->setFather(nullptr);
        }
    }

    // Reports users that lie in another scope than the node. With s in scope A and u in scope B, u
    // is reported unless it is a vignette, has an invisible id or has a BulleContainer or BubbleOp
    // operation, or s itself unpacks lists. The finding is logged on s, not on u.
    void checkUsers(Quelcom* s) {
        if (isInvisibleId(s)) return;
        const bool unpacks = unpack_ && isOperationOf(s, *unpack_);
        s->builtOnMeAsCountedSet().forEach([&](Quelcom* u, uint32_t) {
            if (u->isVignette() || u->bubble() == s->bubble()) return;
            if (isOperationOf(u, BulleContainer::staticClass()) || isInvisibleId(u)) return;
            if (isOperationOf(u, BubbleOp::staticClass()) || unpacks) return;
            note(s, u->description() + " " + identity(u) + " is built on it but in different logical context", false);
        });
    }

    VXDocument& doc_;
    ConsistencyReport& report_;
    NodeSet faultySet_;
    // Looked up once per check: the class may be missing, and looking a name up costs per node.
    const Class* unpack_ = unpackClass();
};

}  // namespace

std::string ConsistencyReport::text() const {
    std::string out;
    for (const Finding& f : findings) {
        out += f.node->description() + ": " + f.phrase;
        if (f.repaired) out += " (repaired)";
        out += '\n';
    }
    return out;
}

ConsistencyReport checkConsistency(VXDocument& doc, NodeCoderContext& context) {
    ConsistencyReport report;
    Checker checker(doc, report);
    // The depot holds its nodes until the end: plain links do, where counting a hundred thousand
    // nodes (long out of cache) up and down would cost about as much as checking them.
    std::vector<Quelcom*> depot;
    depot.reserve(context.depot().size());
    for (const Ref<Quelcom>& n : context.depot()) depot.push_back(n.get());
    if (!depot.empty()) {
        for (Quelcom* s : depot) checker.check(s);
    } else {
        // The user nodes are held here: a repair may take one out of the document.
        std::vector<Ref<Quelcom>> users;
        for (Quelcom* n : doc.userQuelcoms()) users.emplace_back(n);
        for (const Ref<Quelcom>& s : users) checker.check(s.get());
    }
    // Must come before clearDepot, which gives up the references that the plain pointers in the
    // list rely on. When the user nodes were checked instead, this list is empty.
    doc.consolidateLogs(depot);
    context.clearDepot();
    return report;
}

}  // namespace vx
