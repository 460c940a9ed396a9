// The user and container bookkeeping of nodes, and the user lists derived from it.
#include <algorithm>

#include "core/Quelcom.h"
#include "platform/Log.h"

namespace vx {

void Quelcom::isOperandOf(Quelcom* user) {
    if (!user) {
        vx::log("Attempt to link an object with nil");
        return;
    }
    // The node holds its users by count: forEach hands out each user with its count, which the
    // derived sets below carry over or cap.
    builtOnMe_.add(user);
}

void Quelcom::isNoLongerOperandOf(Quelcom* user) { builtOnMe_.remove(user); }

// A container is appended without a search, so one that reports itself twice is listed twice;
// isNoLongerUsedIn takes out one entry per call.
void Quelcom::isUsedIn(Quelcom* container) {
    if (container) rest().whereUsed.push_back(container);
}

void Quelcom::isNoLongerUsedIn(Quelcom* container) {
    if (!rest_) return;
    auto it = std::find(rest_->whereUsed.begin(), rest_->whereUsed.end(), container);
    if (it != rest_->whereUsed.end()) rest_->whereUsed.erase(it);
}

void Quelcom::removeWhereUsed() {
    // Removal from the last container may drop the last reference to this node while the loop
    // still passes it on.
    Ref<Quelcom> keep(this);
    // Walks a copy, because removeObject may come back through isNoLongerUsedIn and erase from the
    // live list.
    const std::vector<Quelcom*> snapshot = whereUsed();
    for (Quelcom* c : snapshot) c->removeObject(this);
}

UserSet Quelcom::reciproqueBuiltOnMe() const {
    UserSet out;
    builtOnMe_.forEach([&](Quelcom* u, uint32_t c) {
        Operation* op = u->operation();
        const uint32_t k = op ? op->occurrencesOf(this) : 0;
        // The smaller count wins: a user recorded 3 times whose operation holds this node twice
        // gives 2, and a user without an operation gives 0.
        out.add(u, std::min(c, k));
    });
    return out;
}

UserSet Quelcom::persistentBuiltOnMe() const {
    UserSet out;
    builtOnMe_.forEach([&](Quelcom* u, uint32_t c) {
        if (u->linksPersistently()) out.add(u, c);
    });
    return out;
}

// encodeWithCoder applies the same test inline for compact archives without a scope, so the two
// must change together.
UserSet Quelcom::compactBuiltOnMe() const {
    UserSet out;
    builtOnMe_.forEach([&](Quelcom* u, uint32_t c) {
        if (u->linksPersistently() && !u->isVignette()) out.add(u, c);
    });
    return out;
}

UserSet Quelcom::persistentBOMMembersOnly(const NodeSet& members) const {
    UserSet out;
    builtOnMe_.forEach([&](Quelcom* u, uint32_t c) {
        if (u->linksPersistently() && members.contains(u)) out.add(u, c);
    });
    return out;
}

std::vector<Quelcom*> Quelcom::whereUsedMembersOnly(const NodeSet* members) const {
    // A null set means no restriction, unlike an empty one, which lets no container through.
    if (!members) return whereUsed();
    std::vector<Quelcom*> out;
    for (Quelcom* c : whereUsed())
        if (members->contains(c)) out.push_back(c);
    return out;
}

std::vector<Quelcom*> Quelcom::builtOnMeTraverseBulles() const {
    // Each node is looked at once, so interface nodes that use each other cannot loop and no user
    // is answered twice.
    std::vector<Quelcom*> answer;
    std::vector<Quelcom*> work = builtOnMe_.distinct();
    NodeSet seen;
    // The direct users are marked first, so one that is also reached through an invisible node is
    // not queued again.
    for (Quelcom* u : work) seen.insert(u);
    while (!work.empty()) {
        Quelcom* u = work.back();
        work.pop_back();
        Operation* op = u->operation();
        if (op && op->isInvisibleId()) {
            u->builtOnMe_.forEach([&](Quelcom* v, uint32_t) {
                if (seen.insert(v)) work.push_back(v);
            });
        } else {
            answer.push_back(u);
        }
    }
    return answer;
}

}  // namespace vx
