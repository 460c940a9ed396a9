#pragma once
// The document: the registry of its nodes and the user nodes (held by the root container "All"),
// the root scope, the settings, the mode bits and the document clock that timers follow, the log
// gathered from nodes, the spell stack through which sequencers ask for further passes, queries
// over the user nodes, and the update engine with its thread.
//
// The root container (an ExplicitContainer) and the root scope (a RootBulle with its BubbleOp)
// belong to higher layers: they are made by class name and used through ContainerAccess and the
// node's own virtuals.
//
// Threads: the registry, the user list and the settings change on the main thread before a
// request or under updateLock, and on the update thread during passes. The clock and the mode are
// atomic; the spell stack, the log and the settings have locks of their own.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/DocumentHooks.h"
#include "core/OrderedNodeList.h"
#include "core/UpdateEngine.h"
#include "platform/Object.h"

namespace vx {

class ContainerAccess;
class MutableDictionary;
class MutableString;
class String;
class VXResourceInfo;
class VXUndoManager;

class VXDocument : public Object, public DocumentHooks {
    VX_OBJECT(VXDocument)
public:
    // Mode bits.
    static constexpr int32_t kModePreview = 1;
    static constexpr int32_t kModeTimeRunning = 2;
    static constexpr int32_t kModeControlsKeepImmediate = 8;
    static constexpr int32_t kModeImmediate = 64;
    static constexpr int32_t kModeSwitchImmediate = 128;
    static constexpr int32_t kNewDocumentMode = 377;
    static constexpr int32_t kLow12Bits = 0xfff;

    // The classes of the root container, the root scope and its operation, looked up by name when
    // a document is made (tests of this layer name stand-ins).
    struct RootClassNames {
        std::string container = "ExplicitContainer";
        std::string scope = "RootBulle";
        std::string scopeOperation = "BubbleOp";
        std::string bubble = "Bulle";  // the class whose nodes are searched for masters
    };
    static void setRootClassNames(RootClassNames names);
    static RootClassNames rootClassNames();

    using ClockSource = std::function<double()>;  // seconds since the reference date

    VXDocument();
    ~VXDocument() override;

    // --- accessors ------------------------------------------------------------------------------
    Quelcom* root() const noexcept { return root_.get(); }
    Quelcom* rootB() const noexcept { return rootB_.get(); }
    ContainerAccess* rootAccess() const noexcept { return rootAccess_; }
    VXResourceInfo* resourceInfo() const noexcept { return resourceInfo_.get(); }
    void initResourceInfo();
    VXUndoManager* undoManager() const noexcept { return myUndoMgr_.get(); }
    // Made on first request; "Update Time Out" is added whenever missing and "Immediate
    // Configuration" rewritten with the mode at every request. Change it between passes or
    // under updateLock.
    MutableDictionary* docSettings();
    // "Update Time Out" as the pass reads it, without touching the settings: 1.0 when absent,
    // not a number, not finite or not positive.
    double updateTimeOutSeconds() const;

    // --- window controllers (a player document makes none) -------------------------------------
    // Set when the window controllers read from the file are to be used instead of new ones.
    bool newWindowInhibitor() const noexcept { return newWindowInhibitor_.load(); }
    void setNewWindowInhibitor(bool flag) noexcept { newWindowInhibitor_.store(flag); }
    // Appends a window controller read from a document archive (the list is made on first use).
    void registerWindowController(Object* controller);
    std::vector<Ref<Object>> registeredWindowControllers() const;
    // In player mode none; otherwise the registered ones, once (the list is then discarded).
    std::vector<Ref<Object>> makeWindowControllers();
    // Does nothing.
    void revertDocumentToSaved(Object*) {}

    // --- DocumentHooks ------------------------------------------------------------------------
    // The registry: every node whose document this is. It holds its nodes, and marks them with
    // registrySerial (no other document has the same).
    void addQuelcom(Quelcom* node) override;
    uint32_t registrySerial() const noexcept { return registrySerial_; }
    void removeQuelcom(Quelcom* node) override;
    void removeUserQuelcom(Quelcom* node) override;
    void moveQuelcom(Quelcom* node, Quelcom* container) override;
    Quelcom* rootContainer() const override { return root_.get(); }
    Quelcom* rootScope() const override { return rootB_.get(); }
    UndoRecorder* undoRecorder() const override;
    UpdateFlow& updateFlow() override { return engine_->updateFlow(); }

    // --- registry and user nodes --------------------------------------------------------------
    std::vector<Quelcom*> allQuelcoms() const { return allQuelcoms_.members(); }
    size_t quelcomCount() const noexcept { return allQuelcoms_.size(); }
    bool containsQuelcom(const Quelcom* node) const { return allQuelcoms_.contains(node); }
    std::vector<Quelcom*> userQuelcoms() const { return userQuelcoms_.members(); }
    void addUserQuelcom(Quelcom* node) override;
    void insertQuelcom(Quelcom* node, size_t index);
    bool containsUserQuelcom(const Quelcom* node) const { return userQuelcoms_.contains(node); }
    size_t userQuelcomCount() const noexcept { return userQuelcoms_.size(); }
    // moveQuelcom:toScope:lazilyWhenNotFrom:
    void moveQuelcom(Quelcom* node, Quelcom* container, Quelcom* from);
    // The user nodes for which target's method named selector (int(Object& target, Quelcom*)) answers
    // non-zero; none when target's class has no such method.
    std::vector<Quelcom*> objectsWithCondition(std::string_view selector, Object& target) const;
    std::vector<Quelcom*> objectsWithCondition(const std::function<bool(Quelcom*)>& condition) const;
    // Deletes a selection; answers the nodes it refused (operands locked).
    std::vector<Quelcom*> deleteObjects(std::span<Quelcom* const> objects);
    // Asserts "We found several masters with the same time !" for two masters of time t.
    Quelcom* searchMasterWithTime(double t) const;
    // Every node downstream of list, marked for a new pass identifier (takes updateLock).
    std::vector<Quelcom*> consolidateQuelcomsBasedOnArray(std::span<Quelcom* const> list);
    // A plain node whose sphere encloses those of the user nodes.
    Ref<Quelcom> equivalentSphere() const;
    // Window controllers of an editing environment only: nothing in the player.
    void compileDisplayLists() {}
    void openBrowser(Object* controller);
    void closeBrowser(Object* controller);
    std::vector<Object*> browsers() const;

    // --- mode and time ----------------------------------------------------------------------------
    int32_t documentMode() const noexcept { return documentMode_.load(); }
    void setDocumentMode(int32_t mode);
    // The mode a file was saved with, as a load takes it: the clock bit is left out (the load starts
    // the clock itself once its first pass is over) and nothing is posted, for the clock of a
    // document being loaded has not run: its timers must not hear it stop.
    void setSavedMode(int32_t mode);
    bool isPreviewMode() const noexcept { return (documentMode() & kModePreview) != 0; }
    bool isTimeRunning() const noexcept { return (documentMode() & kModeTimeRunning) != 0; }
    void startTime();
    void stopTime();
    void resetTime();
    double sequenceTime() const;
    double stopSequenceTime() const noexcept { return stopSequenceTime_.load(); }
    double resetSequenceTime() const noexcept { return resetSequenceTime_.load(); }
    // "now" of the clock (tests give their own); none restores the wall clock.
    void setClockSource(ClockSource source);
    // At the start of a pass: when bit 128 is set, switches bit 64 (switching it off also clears
    // every bit above the low 12) and clears bit 128. Answers the mode before.
    int32_t switchImmediateIfAsked();
    void switchImmediateUpdateOff();

    // --- logs ---------------------------------------------------------------------------------------
    void logPhrase(std::string_view phrase, std::span<Quelcom* const> referringTo);
    // None before the first phrase.
    Ref<String> log() const;
    std::vector<Quelcom*> quelcomsInLog() const;
    void clearLog();
    // Gathers the logs of the nodes just read (the depot of the load).
    void consolidateLogs(std::span<Quelcom* const> depot);

    // --- spells ---------------------------------------------------------------------------------------
    void pushOnSpellStack(Quelcom* node);
    void popSpellStack();
    bool isActiveSpell(const Quelcom* node) const;
    Ref<Quelcom> activeSpell() const;
    std::vector<Quelcom*> spellStack() const;
    void emptySpellStack();

    // --- update engine ----------------------------------------------------------------------------------
    UpdateEngine& engine() noexcept { return *engine_; }
    const UpdateEngine& engine() const noexcept { return *engine_; }
    int32_t needsUpdateDueToChangedItems(std::span<Quelcom* const> items, bool edited,
                                         UpdateEngine::PassLimit limit = UpdateEngine::PassLimit::TimeOut) {
        return engine_->needsUpdateDueToChangedItems(items, edited, limit);
    }
    int32_t needsUpdateDueToChangedItem(Quelcom* node, bool edited = false,
                                        UpdateEngine::PassLimit limit = UpdateEngine::PassLimit::TimeOut) {
        return engine_->needsUpdateDueToChangedItem(node, edited, limit);
    }
    int32_t propagatesUpdateWithChangedItems(std::span<Quelcom* const> items, bool edited) {
        return engine_->propagatesUpdateWithChangedItems(items, edited);
    }
    void addToUpdatePool(std::span<Quelcom* const> nodes) { engine_->addToUpdatePool(nodes); }
    void addToPendingUpdate(std::span<Quelcom* const> nodes, bool check) { engine_->addToPendingUpdate(nodes, check); }
    bool needsUpdateOfConfinedItems(const NodeSet& nodes) { return engine_->needsUpdateOfConfinedItems(nodes); }
    void suspendUpdate() { engine_->suspendUpdate(); }
    void resumeUpdate() { engine_->resumeUpdate(); }
    void cancelPendingUpdate() { engine_->cancelPendingUpdate(); }
    bool isSuspended() const { return engine_->isSuspended(); }
    void updateViews() { engine_->updateViews(); }
    BinarySemaphore& updateLock() noexcept { return engine_->updateLock(); }
    BinarySemaphore& relaxUpdateLock() noexcept { return engine_->relaxUpdateLock(); }
    uint32_t updateId() const noexcept { return engine_->updateId(); }
    bool updateAfterEdit() const noexcept { return engine_->updateAfterEdit(); }

    // Brackets around an edit: the start registers the end as its inverse; the end refreshes the
    // definitions (edited), requests the update, registers the start and asks for a redraw.
    void startPerformingChangesInItems(std::span<Quelcom* const> items, bool edited);
    void endPerformingChangesInItems(std::span<Quelcom* const> items, bool edited);
    // The end without a list: only the redraw.
    void endPerformingChanges(bool edited);
    void startPerformingChangesInItem(Quelcom* node, bool edited);
    void endPerformingChangesInItem(Quelcom* node, bool edited);
    void startPerformingChangesInPoolEdited(bool edited);
    void endPerformingChangesInPoolEdited(bool edited);

    // --- closing --------------------------------------------------------------------------------------
    // Takes updateLock, deletes every node, ends the update thread. Later requests are refused.
    void close();
    bool isClosed() const noexcept { return engine_->isClosed(); }

    // --- files (the formats are in src/files; these are defined in VXDocumentFiles.cpp) ----------
    // A full load hands over the graph it read: the root container, the root scope and the user
    // nodes (every node the root container holds, at any depth). The document's own roots leave it.
    void adoptLoadedGraph(Ref<Quelcom> root, Ref<Quelcom> rootB, std::span<Quelcom* const> userNodes);
    void setResourceInfo(VXResourceInfo* info);
    // The folder the document's relative paths resolve in (its file's folder); empty until set.
    std::string baseFolder() const;
    void setBaseFolder(std::string folder);

private:
    void makeRoots();
    void withUndoDisabled(const std::function<void()>& fn);

    // Takes a node out of the registry; a request or pass that may still list it keeps it.
    void leaveRegistry(Quelcom* node);

    const uint32_t registrySerial_;
    OrderedNodeList allQuelcoms_;
    OrderedNodeList userQuelcoms_;
    Ref<Quelcom> root_;
    Ref<Quelcom> rootB_;
    ContainerAccess* rootAccess_ = nullptr;
    Ref<VXUndoManager> myUndoMgr_;
    Ref<VXResourceInfo> resourceInfo_;
    std::vector<Ref<Object>> browsers_;
    std::atomic<bool> newWindowInhibitor_{false};
    mutable std::mutex controllersMutex_;
    std::vector<Ref<Object>> registeredWindowControllers_;

    mutable std::mutex settingsMutex_;
    Ref<MutableDictionary> docSettings_;

    std::atomic<int32_t> documentMode_{kNewDocumentMode};
    std::atomic<double> stopSequenceTime_{0.0};
    std::atomic<double> resetSequenceTime_{0.0};
    mutable std::mutex clockMutex_;
    ClockSource clock_;

    mutable std::mutex logMutex_;
    Ref<MutableString> log_;
    std::vector<Ref<Quelcom>> quelcomsInLog_;

    mutable std::mutex spellMutex_;
    std::vector<Ref<Quelcom>> spellStack_;

    std::unique_ptr<UpdateEngine> engine_;

    mutable std::mutex folderMutex_;
    std::string baseFolder_;
};

}  // namespace vx
