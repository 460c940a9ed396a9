#pragma once
// The document's undo manager: a command recorder (groups of inverse actions, undo and redo
// stacks, registration that can be disabled) with a history of action names and a current
// position, so that an interface can list the actions and jump to any of them, and a trace of
// every registered inverse. Outside the player only: a player document has none.
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/UndoRecorder.h"
#include "platform/Object.h"

namespace vx {

class VXUndoManager : public Object, public UndoRecorder {
    VX_OBJECT(VXUndoManager)
public:
    static constexpr const char* kCreatedName = "Created new document";

    VXUndoManager();
    ~VXUndoManager() override;

    // --- history ------------------------------------------------------------------------------
    std::vector<std::string> history() const;
    uint32_t currentStage() const;
    // The last history entry when the current action has a name.
    std::optional<std::string> currentActionName() const;
    // Names the current action (while registration is enabled): renames it when it has a name,
    // else appends the name and makes it current.
    void setActionName(std::string_view name);
    // Entry 0, the document's state ("Document just saved", "Document just loaded").
    void setDocumentStateName(std::string_view name);
    // The trace lines registered since the current action began.
    std::vector<std::string> nonCommited() const;
    double lastCommit() const;
    bool hasActionName() const;
    bool groupFinished() const;
    void setDebugMode(bool flag);
    bool debugMode() const;
    // The target of the last registration.
    const Object* myTarget() const;

    // --- recording (forwardInvocation:) --------------------------------------------------------
    void registerInverse(const Object* target, std::string_view selector, const Object* argument,
                         std::function<void()> inverse) override;
    // "UNDO ... [TargetClass selector ArgumentClass]".
    static std::string traceLine(const Object* target, std::string_view selector, const Object* argument);

    // --- the recorder ---------------------------------------------------------------------------
    void beginUndoGrouping();
    // Closes a group; the next registration begins a new action.
    void endUndoGrouping();
    int groupingLevel() const;
    void disableUndoRegistration();
    void enableUndoRegistration();
    bool isUndoRegistrationEnabled() const;
    bool isUndoing() const;
    bool isRedoing() const;
    bool canUndo() const;
    bool canRedo() const;
    // The platform's action name of the last named action.
    std::string undoActionName() const;

    // Nothing at the ends (no group to undo or redo); the stage moves with the step and stays in
    // the history.
    void undo();
    void redo();
    // Undoes or redoes until the stage is n (clamped to the history).
    void navigateToRow(uint32_t n);
    // Keeps only entry 0 and posts "Undo stack changed".
    void removeAllActions();

private:
    struct Group {
        std::vector<std::function<void()>> inverses;
        std::string actionName;
    };
    enum class Mode { Normal, Undoing, Redoing };

    void closeOpenGroupLocked();
    bool canUndoLocked() const;
    // Runs a group's inverses, last first, collecting their own registrations for the other stack.
    void replay(Group group, Mode mode);

    mutable std::mutex mutex_;  // fwdLock and the recorder's state; never held while inverses run
    // History.
    std::vector<std::string> history_;
    std::vector<std::string> nonCommited_;
    bool hasActionName_ = false;
    bool groupFinished_ = false;
    double lastCommit_ = 0.0;
    uint32_t currentStage_ = 0;
    bool debug_ = false;
    const Object* myTarget_ = nullptr;
    // Recorder.
    std::vector<Group> undoStack_;
    std::vector<Group> redoStack_;
    Group open_;
    int level_ = 0;
    bool groupOpen_ = false;
    int disabled_ = 0;
    Mode mode_ = Mode::Normal;
    Group collecting_;  // what the inverses of an undo or redo register
};

}  // namespace vx
