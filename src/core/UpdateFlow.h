#pragma once
// The update thread's state for marking and loop precedence: the edit flag, the flow stack and
// the closed loops. Owned by the document's update engine; touched only on its thread.
//
// The flow stack holds the path of the marking after an edit (nodes) and, during precedence
// caching, the lists of forks whose loop precedence is being computed. The two uses never overlap
// (the engine empties the stack between them), so they are kept as two typed stacks.
#include <string>
#include <vector>

namespace vx {

class Quelcom;

class UpdateFlow {
public:
    bool updateAfterEdit() const noexcept { return updateAfterEdit_; }
    void setUpdateAfterEdit(bool edited) noexcept { updateAfterEdit_ = edited; }

    // The marking path.
    const std::vector<Quelcom*>& updateFlowStack() const noexcept { return path_; }
    void pushIntoUpdateFlowStack(Quelcom* node) { path_.push_back(node); }
    void popFromUpdateFlowStack() noexcept {
        if (!path_.empty()) path_.pop_back();
    }

    // The fork lists of loop precedence.
    const std::vector<std::vector<Quelcom*>>& loopLists() const noexcept { return loopLists_; }
    void pushIntoUpdateFlowStack(std::vector<Quelcom*> forks) { loopLists_.push_back(std::move(forks)); }
    void popLoopList() noexcept {
        if (!loopLists_.empty()) loopLists_.pop_back();
    }

    // Empties both stacks (the engine does it after each marking).
    void emptyFlowStack() noexcept {
        path_.clear();
        loopLists_.clear();
    }

    std::vector<Quelcom*>& closedLoops() noexcept { return closedLoops_; }

    // A marking walk met `node` again on its own path: accepts the loop from the node to the end
    // of the path when it holds exactly one fork, recording it in the fork and in every node.
    bool addToClosedLoops(Quelcom* node);

    // The platform's list description of the path, as logs show it.
    std::string describePath() const;

private:
    bool updateAfterEdit_ = false;
    std::vector<Quelcom*> path_;
    std::vector<std::vector<Quelcom*>> loopLists_;
    std::vector<Quelcom*> closedLoops_;
};

// "(\n    a,\n    b\n)" for a list of descriptions, the way the platform describes its lists.
std::string describeList(const std::vector<std::string>& descriptions);

}  // namespace vx
