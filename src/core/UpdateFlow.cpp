/*
 * Checks a loop met by the marking walk and records it, and writes the marking path as text for
 * the logs. addToClosedLoops cuts the loop out of the path, requires one fork in it, and ties the
 * fork and the nodes to each other.
 */
#include "core/UpdateFlow.h"

#include <algorithm>

#include "core/ForkLoops.h"
#include "core/Quelcom.h"
#include "platform/Log.h"

namespace vx {

std::string describeList(const std::vector<std::string>& descriptions) {
    std::string s = "(";
    for (size_t i = 0; i < descriptions.size(); ++i) {
        s += i ? ",\n    " : "\n    ";
        s += descriptions[i];
    }
    // An empty list comes out as "()", without line breaks.
    s += descriptions.empty() ? ")" : "\n)";
    return s;
}

std::string UpdateFlow::describePath() const {
    std::vector<std::string> d;
    d.reserve(path_.size());
    for (const Quelcom* n : path_) d.push_back(n->description());
    return describeList(d);
}

bool UpdateFlow::addToClosedLoops(Quelcom* node) {
    auto it = std::find(path_.rbegin(), path_.rend(), node);
    if (it == path_.rend()) {
        vx::log("Cannot find instance of object added to closed loop inside updateFlowStack");
        return false;
    }
    // The distance from a reverse iterator to rend is the forward index plus one. In the path A,
    // B, C, D, meeting B again gives 2 - 1 = 1, so the loop is B, C, D.
    const size_t first = static_cast<size_t>(path_.rend() - it) - 1;
    const std::span<Quelcom* const> loop(path_.data() + first, path_.size() - first);

    std::vector<Quelcom*> forks;
    for (Quelcom* n : loop)
        if (n->operation() && n->operation()->asFork()) forks.push_back(n);
    if (forks.empty()) return false;  // a loop without a fork is refused
    if (forks.size() > 1) {
        vx::log("Invalide multiple Fork loop in diagram : " + describePath());
        std::vector<std::string> d;
        for (const Quelcom* f : forks) d.push_back(f->description());
        vx::log("Forks : " + describeList(d));
        return false;
    }
    Quelcom* fork = forks.front();
    for (Quelcom* n : loop) n->addToLoop(fork);
    fork->operation()->asFork()->addToLoopContent(loop);
    return true;
}

}  // namespace vx
