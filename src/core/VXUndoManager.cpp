/*
 * Records inverse actions in groups and replays them to undo or redo, beside a list of action
 * names with a current stage. A registration lands in the open group in normal mode, or in
 * collecting_ while a replay runs; replay() then pushes what was collected onto the opposite
 * stack, so undo feeds redo and the reverse. A registration opens a group by itself when none is
 * open, and endUndoGrouping() or undo() closes it. One mutex guards the state and is not
 * recursive, so methods named Locked expect it to be held already.
 */
#include "core/VXUndoManager.h"

#include <algorithm>

#include "platform/Class.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"

namespace vx {

VX_DEFINE_CLASS(VXUndoManager, Object, 0)

VXUndoManager::VXUndoManager() : history_{kCreatedName} {}

VXUndoManager::~VXUndoManager() = default;

std::vector<std::string> VXUndoManager::history() const {
    std::lock_guard lock(mutex_);
    return history_;
}

uint32_t VXUndoManager::currentStage() const {
    std::lock_guard lock(mutex_);
    return currentStage_;
}

std::optional<std::string> VXUndoManager::currentActionName() const {
    std::lock_guard lock(mutex_);
    if (!hasActionName_) return std::nullopt;
    return history_.back();
}

// Ignored while registration is disabled. The name goes to the history and also to a group: the
// open one, or else the newest on the undo stack, so that a name given after its group closed
// still reaches it.
void VXUndoManager::setActionName(std::string_view name) {
    std::lock_guard lock(mutex_);
    if (disabled_ != 0) return;
    if (hasActionName_) {
        history_[currentStage_] = std::string(name);
    } else {
        history_.emplace_back(name);
        // The stage moves to the new entry: a third name makes the size 3 and the stage 2.
        currentStage_ = static_cast<uint32_t>(history_.size() - 1);
    }
    hasActionName_ = true;
    if (groupOpen_)
        open_.actionName = std::string(name);
    else if (!undoStack_.empty())
        undoStack_.back().actionName = std::string(name);
}

void VXUndoManager::setDocumentStateName(std::string_view name) {
    std::lock_guard lock(mutex_);
    history_[0] = std::string(name);
}

std::vector<std::string> VXUndoManager::nonCommited() const {
    std::lock_guard lock(mutex_);
    return nonCommited_;
}

double VXUndoManager::lastCommit() const {
    std::lock_guard lock(mutex_);
    return lastCommit_;
}

bool VXUndoManager::hasActionName() const {
    std::lock_guard lock(mutex_);
    return hasActionName_;
}

bool VXUndoManager::groupFinished() const {
    std::lock_guard lock(mutex_);
    return groupFinished_;
}

void VXUndoManager::setDebugMode(bool flag) {
    std::lock_guard lock(mutex_);
    debug_ = flag;
}

bool VXUndoManager::debugMode() const {
    std::lock_guard lock(mutex_);
    return debug_;
}

const Object* VXUndoManager::myTarget() const {
    std::lock_guard lock(mutex_);
    return myTarget_;
}

std::string VXUndoManager::traceLine(const Object* target, std::string_view selector, const Object* argument) {
    auto className = [](const Object* o) { return o ? o->isa().name() : std::string("(null)"); };
    std::string line = "UNDO ... [";
    line += className(target);
    line += ' ';
    line += selector;
    line += ' ';
    line += className(argument);
    line += ']';
    return line;
}

void VXUndoManager::registerInverse(const Object* target, std::string_view selector, const Object* argument,
                                    std::function<void()> inverse) {
    std::string line = traceLine(target, selector, argument);
    bool logIt = false;
    {
        std::lock_guard lock(mutex_);
        // A plain pointer that owns nothing, set even while registration is disabled.
        myTarget_ = target;
        if (mode_ == Mode::Normal) {
            if (groupFinished_) {
                // A new action begins: the redo branch of the history is lost.
                nonCommited_.clear();
                groupFinished_ = false;
                hasActionName_ = false;
                // Entries past the current stage go: with 5 entries and stage 2 the size becomes
                // min(5, 3) = 3, and entries 0 to 2 stay.
                history_.resize(std::min<size_t>(history_.size(), size_t(currentStage_) + 1));
            }
            lastCommit_ = secondsSinceReferenceDate();
            // The trace line is kept even when registration is disabled or the inverse is empty;
            // the stacks below take neither case.
            nonCommited_.push_back(line);
        }
        logIt = disabled_ == 0 && debug_;
        if (disabled_ == 0 && inverse) {
            if (mode_ == Mode::Normal) {
                if (!groupOpen_) {
                    groupOpen_ = true;
                    // Level 1 makes this implicit group count as begun, so a later
                    // beginUndoGrouping() joins it as level 2 instead of starting an empty one.
                    level_ = 1;
                    open_ = Group{};
                }
                open_.inverses.push_back(std::move(inverse));
                // New work makes the undone steps unreachable. During a redo the stack must
                // survive, since later redos still need its remaining groups.
                redoStack_.clear();
            } else {
                collecting_.inverses.push_back(std::move(inverse));
            }
        }
    }
    if (logIt) log(line);
}

void VXUndoManager::beginUndoGrouping() {
    std::lock_guard lock(mutex_);
    if (level_++ == 0) {
        groupOpen_ = true;
        open_ = Group{};
    }
}

void VXUndoManager::closeOpenGroupLocked() {
    if (!groupOpen_) return;
    // An empty group is dropped, so a step on the undo stack has at least one inverse to run.
    if (!open_.inverses.empty()) undoStack_.push_back(std::move(open_));
    open_ = Group{};
    groupOpen_ = false;
    level_ = 0;
}

void VXUndoManager::endUndoGrouping() {
    std::lock_guard lock(mutex_);
    if (level_ == 0) {
        log("endUndoGrouping called with no group begun");
    } else if (--level_ == 0) {
        closeOpenGroupLocked();
    }
    groupFinished_ = true;
}

int VXUndoManager::groupingLevel() const {
    std::lock_guard lock(mutex_);
    return level_;
}

void VXUndoManager::disableUndoRegistration() {
    std::lock_guard lock(mutex_);
    ++disabled_;
}

void VXUndoManager::enableUndoRegistration() {
    std::lock_guard lock(mutex_);
    // Calls nest: two disables need two enables. The count stops at zero, so a surplus enable does
    // not cancel a later disable.
    if (disabled_ > 0) --disabled_;
}

bool VXUndoManager::isUndoRegistrationEnabled() const {
    std::lock_guard lock(mutex_);
    return disabled_ == 0;
}

bool VXUndoManager::isUndoing() const {
    std::lock_guard lock(mutex_);
    return mode_ == Mode::Undoing;
}

bool VXUndoManager::isRedoing() const {
    std::lock_guard lock(mutex_);
    return mode_ == Mode::Redoing;
}

bool VXUndoManager::canUndoLocked() const {
    // An open group counts once it holds inverses, because undo() closes it before it looks at the
    // stack.
    return !undoStack_.empty() || (groupOpen_ && !open_.inverses.empty());
}

bool VXUndoManager::canUndo() const {
    std::lock_guard lock(mutex_);
    return canUndoLocked();
}

bool VXUndoManager::canRedo() const {
    std::lock_guard lock(mutex_);
    return !redoStack_.empty();
}

std::string VXUndoManager::undoActionName() const {
    std::lock_guard lock(mutex_);
    if (groupOpen_ && !open_.inverses.empty()) return open_.actionName;
    return undoStack_.empty() ? std::string() : undoStack_.back().actionName;
}

void VXUndoManager::replay(Group group, Mode mode) {
    // The last registered runs first: A, B, C are undone as C, B, A. What they register is
    // collected in that order, and the next replay reverses it again to A, B, C. The lock must be
    // free here, since an inverse may call registerInverse(), which takes it.
    for (auto it = group.inverses.rbegin(); it != group.inverses.rend(); ++it)
        guard(mode == Mode::Undoing ? "undo" : "redo", *it);
    std::lock_guard lock(mutex_);
    mode_ = Mode::Normal;
    // Inverses that register nothing leave no step for the other stack.
    if (collecting_.inverses.empty()) return;
    // The name goes along with the group, so the step is called the same when it is undone again
    // after a redo.
    collecting_.actionName = group.actionName;
    (mode == Mode::Undoing ? redoStack_ : undoStack_).push_back(std::move(collecting_));
    collecting_ = Group{};
}

void VXUndoManager::undo() {
    Group group;
    {
        std::lock_guard lock(mutex_);
        // An undo() called from inside an inverse does nothing: mode_ leaves Normal before the
        // replay and comes back only after the last inverse.
        if (mode_ != Mode::Normal) return;
        if (groupOpen_) {
            closeOpenGroupLocked();
            // The action in progress ends here, so the next normal registration starts a new one
            // and cuts the history after the stage.
            groupFinished_ = true;
        }
        if (undoStack_.empty()) return;
        group = std::move(undoStack_.back());
        undoStack_.pop_back();
        if (currentStage_ > 0) --currentStage_;
        mode_ = Mode::Undoing;
        collecting_ = Group{};
    }
    replay(std::move(group), Mode::Undoing);
}

void VXUndoManager::redo() {
    Group group;
    {
        std::lock_guard lock(mutex_);
        if (mode_ != Mode::Normal || redoStack_.empty()) return;
        group = std::move(redoStack_.back());
        redoStack_.pop_back();
        // Keeps the stage within the history: of 3 entries, stage 1 moves to 2 and stage 2 stays.
        if (size_t(currentStage_) + 1 < history_.size()) ++currentStage_;
        mode_ = Mode::Redoing;
        collecting_ = Group{};
    }
    replay(std::move(group), Mode::Redoing);
}

void VXUndoManager::navigateToRow(uint32_t n) {
    {
        std::lock_guard lock(mutex_);
        // Entry 0 always exists, so the subtraction cannot wrap. With 4 entries, row 9 becomes 3;
        // going from stage 3 to row 1 takes two undos if the stack has them.
        n = std::min<uint32_t>(n, static_cast<uint32_t>(history_.size() - 1));
    }
    // Each step moves the stage by one or stops at an end of the stacks.
    while (currentStage() > n && canUndo()) undo();
    while (currentStage() < n && canRedo()) redo();
}

void VXUndoManager::removeAllActions() {
    {
        std::lock_guard lock(mutex_);
        // Entry 0 has to stay, as setDocumentStateName() and the clamp in navigateToRow() rely on
        // it.
        history_.resize(1);
        currentStage_ = 0;
        undoStack_.clear();
        redoStack_.clear();
        open_ = Group{};
        groupOpen_ = false;
        level_ = 0;
        hasActionName_ = false;
    }
    static const std::string kChanged = "Undo stack changed";
    // Posted with the lock released, so an observer can ask this manager for its state without
    // blocking on the mutex.
    NotificationCenter::defaultCenter().post(kChanged, this);
}

}  // namespace vx
