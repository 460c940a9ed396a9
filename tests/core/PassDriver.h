#pragma once
// A test driver for one update pass over the node machinery: marking (with loops after an edit),
// precedence, queueing by precedence in arrival order, evaluation and propagation to users. It
// follows the engine's pass closely enough to test marking, precedence and evaluation together.
#include <algorithm>
#include <vector>

#include "CoreStandIns.h"
#include "core/EditMarking.h"

namespace coretest {

struct PassDriver {
    explicit PassDriver(TestDocument& d) : doc(d) {}

    // Answers false when the marking or the precedence refused the graph (nothing evaluated).
    bool run(const std::vector<Quelcom*>& changed, bool edited) {
        evaluated.clear();
        ++updateId;
        doc.flow.setUpdateAfterEdit(edited);
        if (edited) {
            doc.flow.closedLoops().clear();
            bundle.clear();
            bundle.insertAll(changed);
            bool err = false;
            EditMarking marking;
            if (!marking.markChanged(changed, updateId, bundle)) err = true;
            doc.flow.emptyFlowStack();
            // The engine's test "above 99998" would take chains longer than that for loops.
            if (!err && !marking.precede(bundle)) err = true;
            ++updateId;
            if (err) return false;
        }
        pending.clear();
        queue(changed, false);
        lastCode = 0;
        while (!pending.empty() && lastCode <= 996) {
            Quelcom* n = pending.front();
            lastCode = n->autoUpdate(updateId);
            evaluated.push_back(n);
            pending.erase(pending.begin());
            if (lastCode == 0 || n->hasChanged(updateId)) queue(n->builtOnMe(), true);
        }
        return true;
    }

    void queue(const std::vector<Quelcom*>& nodes, bool check) {
        for (Quelcom* n : nodes) {
            if (check && n->updateId() == updateId) continue;
            auto at = std::upper_bound(pending.begin(), pending.end(), n->precedence(),
                                       [](uint32_t p, const Quelcom* q) { return p < q->precedence(); });
            pending.insert(at, n);
            n->markAsUpdate(updateId);
        }
    }

    std::vector<std::string> evaluatedNames() const {
        std::vector<std::string> out;
        for (Quelcom* n : evaluated) out.push_back(n->nameText());
        return out;
    }

    TestDocument& doc;
    uint32_t updateId = 0;
    NodeSet bundle;
    std::vector<Quelcom*> pending;
    std::vector<Quelcom*> evaluated;
    uint32_t lastCode = 0;
};

}  // namespace coretest
