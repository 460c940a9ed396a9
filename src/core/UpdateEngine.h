#pragma once
// The document's update engine: one update thread per document, sleeping on its run loop, that
// runs a pass for each update request. A requester takes `updateLock`, hands over the changed
// nodes and wakes the thread; the pass marks what lies downstream (after an edit), evaluates the
// marked nodes by precedence, propagates to the users of each node that changed, repeats for
// spells and restructurings, and releases `updateLock` at its end, whatever happened in it.
//
// Threads: requests come from any thread. The pending lists, pools, flow stack and pass
// identifier belong to the update thread during a pass; flags that other threads write
// (exitUpdateNow, suspended, the time-out flags) are atomic.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "core/NodeSet.h"
#include "core/PendingQueue.h"
#include "core/UpdateFlow.h"
#include "platform/BinarySemaphore.h"
#include "platform/Clock.h"
#include "platform/Ref.h"

namespace vx {

class Object;
class PassObserver;
class Quelcom;
class RunLoopTimer;
class Thread;
class UpdateTimeOutPort;
class VXDocument;

class UpdateEngine {
public:
    static constexpr size_t kStackBytes = size_t(64) << 20;
    static constexpr auto kRelaxWait = std::chrono::milliseconds(10);

    enum class TimeOutChoice { Abort, EmergencySave, ClosedByPass };
    // Whether the pass that serves a request is bounded by the document's "Update Time Out". A
    // load's first passes are not: what a document computes when it opens runs to its end.
    enum class PassLimit { TimeOut, RunToEnd };

    // Starts the update thread.
    explicit UpdateEngine(VXDocument& doc);
    UpdateEngine(const UpdateEngine&) = delete;
    UpdateEngine& operator=(const UpdateEngine&) = delete;
    // Ends the thread when close() has not.
    ~UpdateEngine();

    // --- requests (any thread) -----------------------------------------------------------------
    // Takes updateLock (on the main thread while serving its loop), then as propagates. Refused
    // (answers 0 and changes nothing) once the engine is closed. From the update thread during a
    // pass the request is served by the same pass, after its own work, instead of waiting for a
    // lock that pass holds.
    int32_t needsUpdateDueToChangedItems(std::span<Quelcom* const> items, bool edited,
                                         PassLimit limit = PassLimit::TimeOut);
    int32_t needsUpdateDueToChangedItem(Quelcom* node, bool edited = false, PassLimit limit = PassLimit::TimeOut);
    // The caller holds updateLock.
    int32_t propagatesUpdateWithChangedItems(std::span<Quelcom* const> items, bool edited);

    void addToUpdatePool(std::span<Quelcom* const> nodes);
    std::vector<Quelcom*> updatePool() const;
    // A copy of the pool, which is emptied.
    std::vector<Ref<Quelcom>> takeUpdatePool();

    // --- control of passes -----------------------------------------------------------------------
    void suspendUpdate();
    void resumeUpdate();
    void cancelPendingUpdate();
    bool isSuspended() const { return suspended_.load(); }
    // Queues nodes into the running pass (update thread).
    void addToPendingUpdate(std::span<Quelcom* const> nodes, bool checkAlreadyMarked);
    void addToPendingUpdate(Quelcom* node, bool checkAlreadyMarked);
    // Evaluates a set inside the running pass; false when it ended by 997 or an abort.
    bool needsUpdateOfConfinedItems(std::span<Quelcom* const> nodes);
    bool needsUpdateOfConfinedItems(const NodeSet& nodes) { return needsUpdateOfConfinedItems(nodes.members()); }
    // The same for a set already in precedence order (arrival order among equals), as a loop
    // that evaluates one set many times keeps it: the nodes are evaluated in that order without
    // going through a queue. Nodes they queue join the running pass.
    bool needsUpdateOfOrderedItems(std::span<Quelcom* const> ordered);
    void updatePendingVignettes();
    // The nodes waiting in the running pass (or kept by a suspension), in order.
    std::vector<Quelcom*> pendingUpdate() const;

    // --- redraw and main-thread hand-over ----------------------------------------------------------
    // Makes the main thread post "UpdateViews" (once for requests made before it runs).
    void updateViews();
    // Runs call once on the main thread; never waits.
    void jumpToAppRunLoop(std::function<void()> call);

    // --- time-out ------------------------------------------------------------------------------------
    void setTimeOutPort(std::shared_ptr<UpdateTimeOutPort> port);
    // On the main thread when the pass `passSerial` outlives "Update Time Out"; nothing for a pass
    // that has ended.
    void updateTimedOut(uint64_t passSerial);
    // On the main thread when the alert ends.
    void timeOutAlertEnded(TimeOutChoice choice);

    // --- state ---------------------------------------------------------------------------------------
    BinarySemaphore& updateLock() noexcept { return updateLock_; }
    BinarySemaphore& relaxUpdateLock() noexcept { return relaxUpdateLock_; }
    // Drawing code that finds no request yet does not draw.
    bool hasHadRequest() const noexcept { return hadRequest_.load(); }
    uint32_t updateId() const noexcept { return updateId_; }
    // Grows the pass identifier (marking outside a pass, under updateLock).
    uint32_t nextUpdateId() noexcept { return ++updateId_; }
    bool updateAfterEdit() const noexcept { return flow_.updateAfterEdit(); }
    UpdateFlow& updateFlow() noexcept { return flow_; }
    bool exitUpdateNow() const noexcept { return exitUpdateNow_.load(std::memory_order_relaxed); }
    void setExitUpdateNow(bool flag) noexcept { exitUpdateNow_.store(flag); }
    bool updateTimedOutFlag() const noexcept { return updateTimedOut_.load(); }
    bool insideConfined() const noexcept { return insideConfined_; }
    bool isImmediatePass() const noexcept { return !deferred_; }
    std::vector<Quelcom*> immediatePool() const;
    // Passes ended since the engine started; the pass serial of the running or last pass.
    uint64_t completedPasses() const noexcept { return completedPasses_.load(); }
    uint64_t passSerial() const noexcept { return passSerial_.load(); }
    bool passRunning() const noexcept { return passRunning_.load(); }
    bool isUpdateThread() const;
    bool inPassOnUpdateThread() const { return passRunning_.load(std::memory_order_relaxed) && isUpdateThread(); }
    // Waits until no request is in flight (updateLock free; on the main thread while serving it).
    bool waitUntilIdle(Duration timeout);
    // Takes updateLock: on the main thread while serving its loop (a pass may hand work to it), and
    // woken at once when a pass ends. Answers false on time-out.
    bool acquireUpdateLock(Duration timeout = Duration::max());

    // --- observers -------------------------------------------------------------------------------------
    // Adds or removes a watcher of the passes (not owned; remove it before it goes). Hold
    // updateLock (or call from the update thread during a pass): the pass reads the list.
    void addPassObserver(PassObserver* observer);
    void removePassObserver(PassObserver* observer);

    // --- nodes leaving the document -------------------------------------------------------------------
    // The registry hands over its hold on a node removed during a pass, so that the node outlives
    // the pass that may still list it; the pass also forgets it.
    void nodeLeavesDuringPass(Ref<Quelcom> node);
    // The registry hands over its hold on every node it lets go (any thread): kept until the end
    // of the pass when a request or pass may list it (nodeLeavesDuringPass on the update thread).
    void nodeLeavesRegistry(Ref<Quelcom> node);

    // --- closing ---------------------------------------------------------------------------------------
    bool isClosed() const noexcept { return closed_.load(); }
    // From the start of a close: requests are refused from now on.
    void beginClosing() noexcept { closing_.store(true); }
    // Called with updateLock held.
    void markClosed() noexcept { closed_.store(true); }
    // With updateLock held: drops what passes kept, sets documentThread to none, posts the empty
    // request whose pass ends the thread, and joins it. Not on the update thread.
    void endThread();
    bool threadRunning() const noexcept { return threadRunning_.load(); }
    // Update threads alive in the process (leak checks).
    static size_t liveThreadCount() noexcept;

private:
    struct Shared;

    void post(std::span<Quelcom* const> items, bool edited, PassLimit limit = PassLimit::TimeOut);
    // Stops the running pass after its current node because it timed out, and says so.
    void abortTimedOutPass(const char* why);
    void updatesInDocumentThread();
    void runPass();
    void endPass();
    void threadDidExit();
    // The end of a request's hold: the nodes the registry let go meanwhile are dropped.
    void releaseRequestHold();
    uint32_t evaluate(Quelcom* node);
    // evaluate, announced to the observers that trace.
    uint32_t evaluateTraced(Quelcom* node);
    uint32_t evaluateQueue(PendingQueue& queue, bool queueUsers);
    // evaluateQueue in a pass with tracing observers.
    uint32_t evaluateQueueTraced(PendingQueue& queue, bool queueUsers);
    // Queues the users of node not yet reached in this pass. With handOn, a lone user found while
    // the queue is empty is answered instead of queued (it would be the next taken out).
    Quelcom* queueUsers(Quelcom* node, bool handOn);
    bool markAfterEdit(const std::vector<Quelcom*>& list);
    bool repeatForSpell(std::vector<Quelcom*>& list, Quelcom* spellOfThisRepetition, uint32_t countBefore,
                        bool initBefore);
    void armTimeOut();
    void disarmTimeOut();
    void removeFromPending(const Quelcom* node);

    VXDocument& doc_;
    std::shared_ptr<Shared> shared_;  // what main-thread callbacks reach after the engine is gone
    std::unique_ptr<Thread> thread_;
    std::shared_ptr<RunLoopTimer> updateTimer_;
    std::shared_ptr<RunLoopTimer> timeOutTimer_;

    BinarySemaphore updateLock_;
    BinarySemaphore relaxUpdateLock_;
    std::atomic<bool> hadRequest_{false};
    std::atomic<bool> closed_{false};
    std::atomic<bool> closing_{false};
    std::atomic<int> mainWaiters_{0};
    std::atomic<bool> threadEnding_{false};  // documentThread is none
    std::atomic<bool> threadRunning_{false};
    std::atomic<bool> lockHeldByRequest_{false};

    // The request being served (written under updateLock before the wake-up), in order; it holds
    // the nodes that the document's registry does not (updateList_). The registry's own are kept
    // by the registry, which hands those it lets go meanwhile to leftDuringRequest_.
    std::vector<Quelcom*> requestNodes_;
    std::vector<Ref<Quelcom>> updateList_;
    std::atomic<bool> holdingRequest_{false};  // from a request's post to the end of its pass
    std::mutex leftMutex_;
    std::vector<Ref<Quelcom>> leftDuringRequest_;
    bool requestEdited_ = false;
    PassLimit requestLimit_ = PassLimit::TimeOut;
    // Requests made by the update thread during a pass, served by that pass.
    std::vector<Ref<Quelcom>> followUps_;
    bool followUpsEdited_ = false;

    mutable std::mutex poolMutex_;
    std::vector<Ref<Quelcom>> updatePool_;

    // Update-thread state.
    UpdateFlow flow_;
    uint32_t updateId_ = 0;
    bool deferred_ = false;
    bool insideConfined_ = false;
    PendingQueue pending_;
    PendingQueue* active_ = &pending_;  // the list addToPendingUpdate feeds (a confined one inside)
    std::vector<std::unique_ptr<PendingQueue>> confinedQueues_;
    size_t confinedDepth_ = 0;
    Quelcom* current_ = nullptr;  // the node being evaluated
    bool currentRemoved_ = false;
    // Gives the outer node being evaluated back when a nested evaluation loop ends.
    struct CurrentNode {
        UpdateEngine& engine;
        Quelcom* const outer = engine.current_;
        const bool outerRemoved = engine.currentRemoved_;
        ~CurrentNode() {
            engine.current_ = outer;
            engine.currentRemoved_ = outerRemoved;
        }
    };
    std::vector<Ref<Quelcom>> immediatePool_;
    NodeSet immediatePoolSet_;
    // The bundle of the marking after an edit, emptied after each: its room is kept for the next
    // (a large edit pass's bundle would otherwise grow from nothing, by copies, every time).
    NodeSet editBundle_{NodeSet::Stamped{}};
    std::vector<Ref<Quelcom>> pendingKept_;  // keeps the nodes a suspended pass left pending
    std::vector<Ref<Object>> passPool_;       // released at the end of the pass
    Ref<Quelcom> spellHold_;                  // the spell a repetition serves

    std::vector<PassObserver*> observers_;
    std::vector<PassObserver*> tracers_;  // those of observers_ tracing the running pass

    std::atomic<bool> exitUpdateNow_{false};
    std::atomic<bool> updateTimedOut_{false};
    std::atomic<bool> suspended_{false};
    std::atomic<bool> passRunning_{false};
    std::atomic<uint64_t> passSerial_{0};
    std::atomic<uint64_t> completedPasses_{0};
    std::atomic<bool> viewsPending_{false};
};

}  // namespace vx
