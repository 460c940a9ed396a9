#include "core/UpdateEngine.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <span>

#include "core/EditMarking.h"
#include "core/EvaluationInline.h"
#include "core/Operation.h"
#include "core/PassObserver.h"
#include "core/UpdateTimeOutPort.h"
#include "core/VXDocument.h"
#include "platform/Log.h"
#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"
#include "platform/RunLoop.h"
#include "platform/RunLoopTimer.h"
#include "platform/Thread.h"

namespace vx {

namespace {

// How far ahead a long request's nodes are asked for, when they are taken in or queued.
constexpr size_t kRequestAhead = 8;

Quelcom* nodeOf(Quelcom* n) noexcept { return n; }
Quelcom* nodeOf(const Ref<Quelcom>& n) noexcept { return n.get(); }

// Calls fn on each item of a long request in turn, asking for the node kRequestAhead places on
// meanwhile: each step writes its node, whose line is likely in another core's cache or out of
// cache (a prefetch is not held back by locked count changes).
template <class Item, class Fn>
void forEachFetchingAhead(std::span<Item> items, Fn&& fn) {
    for (size_t i = 0; i < items.size(); ++i) {
        if (i + kRequestAhead < items.size()) __builtin_prefetch(nodeOf(items[i + kRequestAhead]), 1);
        fn(items[i]);
    }
}
// How far ahead of its turn, in queued nodes, each stage of a node's fetching happens.
constexpr size_t kFetchNode = 20, kFetchOperation = 10, kFetchOperands = 4;

// Never fires by itself: a request moves the fire date to now.
constexpr Duration kFarAway = std::chrono::seconds(99999999);

std::atomic<size_t> liveThreads{0};

const std::string& nameUpdateStart() {
    static const std::string s = "UpdateStart";
    return s;
}
const std::string& nameUpdateEnd() {
    static const std::string s = "UpdateEnd";
    return s;
}
const std::string& nameInvalidateSelection() {
    static const std::string s = "InvalidateSelection";
    return s;
}
const std::string& nameUpdateViews() {
    static const std::string s = "UpdateViews";
    return s;
}

}  // namespace

// What callbacks on the main thread reach: they may run after the engine is gone.
struct UpdateEngine::Shared {
    std::mutex mutex;  // held while a callback uses the engine, and by its destructor
    UpdateEngine* engine = nullptr;
    std::mutex portMutex;
    std::shared_ptr<UpdateTimeOutPort> port;

    std::shared_ptr<UpdateTimeOutPort> currentPort() {
        std::lock_guard lock(portMutex);
        return port;
    }
};

UpdateEngine::UpdateEngine(VXDocument& doc) : doc_(doc), shared_(std::make_shared<Shared>()) {
    shared_->engine = this;
    thread_ = std::make_unique<Thread>("VXDocument update", kStackBytes, [this](RunLoop& loop) {
        loop.run();
        threadDidExit();
    });
    threadRunning_.store(true);
    liveThreads.fetch_add(1);
    updateTimer_ = RunLoopTimer::schedule(*thread_->runLoop(), kFarAway, true,
                                          [this](RunLoopTimer&) { updatesInDocumentThread(); });
    std::weak_ptr<Shared> weak = shared_;
    timeOutTimer_ = RunLoopTimer::schedule(MainThread::loop(), kFarAway, true, [weak](RunLoopTimer&) {
        auto shared = weak.lock();
        if (!shared) return;
        std::lock_guard lock(shared->mutex);
        if (shared->engine) shared->engine->updateTimedOut(shared->engine->passSerial());
    });
}

UpdateEngine::~UpdateEngine() {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->engine = nullptr;
    }
    if (timeOutTimer_) timeOutTimer_->invalidate();
    if (threadRunning_.load() && thread_ && !thread_->isCurrent()) {
        // Not closed: end the thread without a last pass.
        thread_->stop();
        thread_->join();
    }
    if (updateTimer_) updateTimer_->invalidate();
    thread_.reset();
}

size_t UpdateEngine::liveThreadCount() noexcept { return liveThreads.load(); }

bool UpdateEngine::isUpdateThread() const { return thread_ && thread_->isCurrent(); }

// --- requests ---------------------------------------------------------------------------------

int32_t UpdateEngine::needsUpdateDueToChangedItems(std::span<Quelcom* const> items, bool edited, PassLimit limit) {
    if (inPassOnUpdateThread()) {
        // The pass holds updateLock for its requester: waiting for it here would never end.
        for (Quelcom* n : items)
            if (n) followUps_.emplace_back(n);
        followUpsEdited_ = followUpsEdited_ || edited;
        return 0;
    }
    if (closing_.load()) return 0;
    acquireUpdateLock();
    if (closed_.load() || closing_.load()) {
        updateLock_.release();
        return 0;
    }
    lockHeldByRequest_.store(true);
    post(items, edited, limit);
    return 0;
}

bool UpdateEngine::acquireUpdateLock(Duration timeout) {
    if (!isMainThread()) {
        if (timeout == Duration::max()) {
            updateLock_.acquire();
            return true;
        }
        return updateLock_.tryAcquireFor(timeout);
    }
    mainWaiters_.fetch_add(1);
    const bool taken = MainThread::acquireServicing(updateLock_, timeout);
    mainWaiters_.fetch_sub(1);
    return taken;
}

int32_t UpdateEngine::needsUpdateDueToChangedItem(Quelcom* node, bool edited, PassLimit limit) {
    Quelcom* items[1] = {node};
    return needsUpdateDueToChangedItems(std::span<Quelcom* const>(items, node ? 1 : 0), edited, limit);
}

int32_t UpdateEngine::propagatesUpdateWithChangedItems(std::span<Quelcom* const> items, bool edited) {
    if (inPassOnUpdateThread()) return needsUpdateDueToChangedItems(items, edited);
    if (closed_.load()) {
        updateLock_.release();
        return 0;
    }
    lockHeldByRequest_.store(true);
    post(items, edited);
    return 0;
}

void UpdateEngine::post(std::span<Quelcom* const> items, bool edited, PassLimit limit) {
    hadRequest_.store(true);
    requestEdited_ = edited;
    requestLimit_ = limit;
    updateList_.clear();
    requestNodes_.clear();
    requestNodes_.reserve(items.size());
    // From here the registry keeps what it lets go: only the nodes it does not hold are held
    // here, which spares a count change (a locked write to a line another core wrote last) per
    // node of a large request.
    holdingRequest_.store(true);
    const uint32_t registry = doc_.registrySerial();
    forEachFetchingAhead(items, [&](Quelcom* n) {
        if (!n) return;
        requestNodes_.push_back(n);
        if (n->registeredIn() != registry) updateList_.emplace_back(n);
    });
    updateTimer_->setFireDate(SteadyClock::now());
}

void UpdateEngine::addToUpdatePool(std::span<Quelcom* const> nodes) {
    std::lock_guard lock(poolMutex_);
    for (Quelcom* n : nodes)
        if (n) updatePool_.emplace_back(n);
}

std::vector<Quelcom*> UpdateEngine::updatePool() const {
    std::lock_guard lock(poolMutex_);
    std::vector<Quelcom*> out;
    out.reserve(updatePool_.size());
    for (const auto& n : updatePool_) out.push_back(n.get());
    return out;
}

std::vector<Ref<Quelcom>> UpdateEngine::takeUpdatePool() {
    std::lock_guard lock(poolMutex_);
    return std::exchange(updatePool_, {});
}

// --- control ------------------------------------------------------------------------------------

void UpdateEngine::suspendUpdate() {
    suspended_.store(true);
    exitUpdateNow_.store(true);
}

void UpdateEngine::resumeUpdate() {
    if (suspended_.load()) needsUpdateDueToChangedItems({}, false);
}

void UpdateEngine::cancelPendingUpdate() {
    suspended_.store(false);
    doc_.emptySpellStack();
}

void UpdateEngine::addToPendingUpdate(std::span<Quelcom* const> nodes, bool checkAlreadyMarked) {
    forEachFetchingAhead(nodes, [&](Quelcom* n) { addToPendingUpdate(n, checkAlreadyMarked); });
}

void UpdateEngine::addToPendingUpdate(Quelcom* n, bool checkAlreadyMarked) {
    if (!n) return;
    if (checkAlreadyMarked && n->updateId() == updateId_) return;
    active_->push(n, n->precedence());
    n->markAsUpdate(updateId_);
}

std::vector<Quelcom*> UpdateEngine::pendingUpdate() const { return active_->members(); }

std::vector<Quelcom*> UpdateEngine::immediatePool() const { return immediatePoolSet_.members(); }

[[gnu::always_inline]] inline Quelcom* UpdateEngine::queueUsers(Quelcom* node, bool handOn) {
    const uint32_t id = updateId_;
    PendingQueue& queue = *active_;
    handOn = handOn && queue.empty();
    Quelcom* held = nullptr;  // the first user, while it may be the only one
    node->builtOnMeAsCountedSet().forEach([&](Quelcom* user, uint32_t) {
        if (user->updateId() == id) return;  // already queued or evaluated in this pass
        user->markAsUpdate(id);
        if (handOn && !held) {
            held = user;
            return;
        }
        if (held) {
            queue.push(held, held->precedence());
            held = nullptr;
            handOn = false;
        }
        queue.push(user, user->precedence());
    });
    // A lone user queued on an empty queue would be the next taken out: it is handed on instead.
    return held;
}

[[gnu::always_inline]] inline uint32_t UpdateEngine::evaluate(Quelcom* node) {
    // A failure in one node is that node's: logged, the node irregular, the pass goes on.
    try {
        return node->evaluateCommonCase(updateId_, false);
    } catch (const AssertionFailure& failure) {
        logFailure("update of " + node->description(), failure);
    } catch (const std::exception& failure) {
        logFailure("update of " + node->description(), failure);
    } catch (abi::__forced_unwind&) {
        throw;
    } catch (...) {
        logUnknownFailure("update of " + node->description());
    }
    node->setRegular(false);
    node->setHasNotChanged(updateId_);
    return 0;
}

[[gnu::noinline]] uint32_t UpdateEngine::evaluateTraced(Quelcom* node) {
    for (PassObserver* o : tracers_) o->evaluationBegins(*node);
    const uint32_t r = evaluate(node);
    for (auto o = tracers_.rbegin(); o != tracers_.rend(); ++o) (*o)->evaluationEnds(*node, r);
    return r;
}

uint32_t UpdateEngine::evaluateQueue(PendingQueue& queue, bool withUsers) {
    // Chosen once per queue: a pass nobody traces tests nothing per node, and this loop stays as
    // the compiler lays it out best.
    if (!tracers_.empty()) [[unlikely]]
        return evaluateQueueTraced(queue, withUsers);
    uint32_t r = 0;
    Quelcom* next = nullptr;  // a lone user handed on by queueUsers, the next node in queue order
    // The node being evaluated, for removeFromPending; an evaluation may run a confined queue of
    // its own, which gives the outer node back when it ends.
    const CurrentNode current{*this};
    const bool handOn = &queue == active_;
    while (r <= result::kSpecialAbove && !exitUpdateNow_.load(std::memory_order_relaxed)) {
        // Taken out before its evaluation: nodes the evaluation queues, even ahead of it, stay.
        Quelcom* node = std::exchange(next, nullptr);
        if (!node) {
            if (queue.empty()) break;
            node = queue.popFirst();
            // Nodes of one precedence lie anywhere in memory: fetch what their turns will read
            // while this one is computed, in three stages each reading what the last one fetched,
            // far enough ahead that each stage's lines have come before the next reads them.
            Quelcom* const* coming = nullptr;
            const size_t comingCount = queue.upcoming(coming);
            if (comingCount > kFetchNode) {
                const char* far = reinterpret_cast<const char*>(coming[kFetchNode]);
                __builtin_prefetch(far);
                __builtin_prefetch(far + 64);
            }
            if (comingCount > kFetchOperation) {
                Quelcom* nearer = coming[kFetchOperation];
                nearer->prefetchOperation();
                nearer->builtOnMeAsCountedSet().prefetchMembers();
            }
            if (comingCount > kFetchOperands) {
                Quelcom* near = coming[kFetchOperands];
                near->prefetchOperands();
                near->builtOnMeAsCountedSet().prefetchSpilledMembers();
            }
        }
        current_ = node;
        currentRemoved_ = false;
        r = evaluate(node);
        if (currentRemoved_) log("Update FINISHED DUE to 0 pending");
        if (withUsers && (r == 0 || node->hasChanged(updateId_))) {
            next = queueUsers(node, handOn);
            if (next) next->prefetchForEvaluation();
        }
    }
    // Stopped before it: it waits in the queue like any other.
    if (next) queue.push(next, next->precedence());
    return r;
}

// The same loop for a traced pass, plainer: each evaluation is announced, users are queued
// one by one (handing a lone user on saves time only), nothing is fetched ahead.
[[gnu::noinline]] uint32_t UpdateEngine::evaluateQueueTraced(PendingQueue& queue, bool withUsers) {
    uint32_t r = 0;
    const CurrentNode current{*this};
    while (r <= result::kSpecialAbove && !exitUpdateNow_.load(std::memory_order_relaxed) && !queue.empty()) {
        Quelcom* node = queue.popFirst();
        current_ = node;
        currentRemoved_ = false;
        r = evaluateTraced(node);
        if (currentRemoved_) log("Update FINISHED DUE to 0 pending");
        if (withUsers && (r == 0 || node->hasChanged(updateId_))) {
            PendingQueue& users = *active_;
            for (Quelcom* user : node->builtOnMe()) {
                if (user->updateId() == updateId_) continue;  // already queued or evaluated in this pass
                user->markAsUpdate(updateId_);
                users.push(user, user->precedence());
            }
        }
    }
    return r;
}

bool UpdateEngine::needsUpdateOfConfinedItems(std::span<Quelcom* const> nodes) {
    const bool savedInside = insideConfined_;
    PendingQueue* saved = active_;
    insideConfined_ = true;
    if (confinedDepth_ == confinedQueues_.size()) confinedQueues_.push_back(std::make_unique<PendingQueue>());
    PendingQueue& queue = *confinedQueues_[confinedDepth_++];
    queue.clear();
    active_ = &queue;
    uint32_t r = 0;
    try {
        addToPendingUpdate(nodes, false);
        r = evaluateQueue(queue, false);
    } catch (...) {
        queue.clear();
        active_ = saved;
        insideConfined_ = savedInside;
        --confinedDepth_;
        throw;
    }
    queue.clear();
    active_ = saved;
    insideConfined_ = savedInside;
    --confinedDepth_;
    return !(r == result::kRestructured || exitUpdateNow_.load());
}

bool UpdateEngine::needsUpdateOfOrderedItems(std::span<Quelcom* const> ordered) {
    const CurrentNode current{*this};
    const uint32_t id = updateId_;
    for (Quelcom* n : ordered) n->markAsUpdate(id);
    for (Quelcom* n : ordered) {
        if (exitUpdateNow_.load(std::memory_order_relaxed)) return false;
        current_ = n;
        currentRemoved_ = false;
        const uint32_t r = evaluate(n);
        if (r == result::kRestructured) return false;
        if (currentRemoved_) return false;  // the set no longer holds what it held
    }
    return !exitUpdateNow_.load();
}

void UpdateEngine::updatePendingVignettes() {
    PendingQueue& queue = *active_;
    if (queue.empty()) return;
    std::vector<Quelcom*> vignettes;
    queue.forEach([&](Quelcom* n) {
        if (n->isVignette()) vignettes.push_back(n);
    });
    for (Quelcom* v : vignettes) {
        if (!queue.remove(v, v->precedence())) continue;
        if (tracers_.empty())
            evaluate(v);
        else
            evaluateTraced(v);
    }
}

void UpdateEngine::removeFromPending(const Quelcom* node) {
    if (node == current_) currentRemoved_ = true;
    // A node evaluated in this pass is queued again only at its precedence: the other lists are
    // searched for nodes still waiting (or kept from a suspended pass) alone, so that a pass that
    // deletes many nodes does not scan the whole list for each.
    const bool mayBeElsewhere = !node->updated() || node->updateId() != updateId_;
    while (pending_.remove(node, node->precedence(), mayBeElsewhere)) {
    }
    for (size_t i = 0; i < confinedDepth_; ++i)
        while (confinedQueues_[i]->remove(node, node->precedence(), mayBeElsewhere)) {
        }
}

void UpdateEngine::addPassObserver(PassObserver* observer) {
    if (observer && std::find(observers_.begin(), observers_.end(), observer) == observers_.end())
        observers_.push_back(observer);
}

void UpdateEngine::removePassObserver(PassObserver* observer) {
    std::erase(observers_, observer);
    std::erase(tracers_, observer);
}

void UpdateEngine::nodeLeavesRegistry(Ref<Quelcom> node) {
    if (!node) return;
    if (inPassOnUpdateThread()) {
        nodeLeavesDuringPass(std::move(node));
        return;
    }
    if (!holdingRequest_.load()) return;
    std::lock_guard lock(leftMutex_);
    // Checked again under the lock: the end of the hold takes the list under it.
    if (holdingRequest_.load()) leftDuringRequest_.push_back(std::move(node));
}

void UpdateEngine::releaseRequestHold() {
    std::vector<Ref<Quelcom>> left;
    {
        std::lock_guard lock(leftMutex_);
        holdingRequest_.store(false);
        left.swap(leftDuringRequest_);
    }
    // Dropped outside the lock: a node that goes may let others go.
}

void UpdateEngine::nodeLeavesDuringPass(Ref<Quelcom> node) {
    if (!node) return;
    removeFromPending(node.get());
    if (immediatePoolSet_.erase(node.get()))
        std::erase_if(immediatePool_, [&](const Ref<Quelcom>& n) { return n.get() == node.get(); });
    passPool_.emplace_back(std::move(node));
}

// --- redraw ---------------------------------------------------------------------------------------

void UpdateEngine::updateViews() {
    if (viewsPending_.exchange(true)) return;
    Ref<VXDocument> doc(&doc_);
    MainThread::post([doc] {
        doc->engine().viewsPending_.store(false);
        NotificationCenter::defaultCenter().post(nameUpdateViews(), doc.get());
    });
}

void UpdateEngine::jumpToAppRunLoop(std::function<void()> call) {
    if (!call) return;
    MainThread::post([call = std::move(call)] { guard("jumpToAppRunLoop", call); });
}

// --- time-out -----------------------------------------------------------------------------------------

void UpdateEngine::setTimeOutPort(std::shared_ptr<UpdateTimeOutPort> port) {
    std::lock_guard lock(shared_->portMutex);
    shared_->port = std::move(port);
}

void UpdateEngine::armTimeOut() {
    timeOutTimer_->setFireDate(deadlineAfter(durationFromSeconds(doc_.updateTimeOutSeconds())));
}

void UpdateEngine::disarmTimeOut() { timeOutTimer_->setFireDate(TimePoint::max()); }

void UpdateEngine::updateTimedOut(uint64_t serial) {
    // A timer that fires just after its pass ended must not abort the next one.
    if (!passRunning_.load() || serial != passSerial_.load()) return;
    const bool offerSave = !updateTimedOut_.load();
    updateTimedOut_.store(true);
    std::shared_ptr<UpdateTimeOutPort> port = shared_->currentPort();
    if (!port || !port->showTimeOutAlert(doc_, offerSave)) abortTimedOutPass("the document has no window to ask");
}

void UpdateEngine::abortTimedOutPass(const char* why) {
    // An aborted pass leaves nodes not computed: the user must be able to find out why.
    logf("Update time-out of %g s has expired: the pass is aborted (%s)", doc_.updateTimeOutSeconds(), why);
    exitUpdateNow_.store(true);
}

void UpdateEngine::timeOutAlertEnded(TimeOutChoice choice) {
    std::shared_ptr<UpdateTimeOutPort> port = shared_->currentPort();
    switch (choice) {
        case TimeOutChoice::Abort:
            updateTimedOut_.store(false);
            abortTimedOutPass("Abort was chosen");
            doc_.switchImmediateUpdateOff();
            if (port) port->openDrawer(doc_);
            break;
        case TimeOutChoice::EmergencySave: {
            updateTimedOut_.store(port && port->emergencySave(doc_));
            const uint64_t serial = passSerial_.load();
            std::weak_ptr<Shared> weak = shared_;
            MainThread::postAfter(std::chrono::milliseconds(500), [weak, serial] {
                auto shared = weak.lock();
                if (!shared) return;
                std::lock_guard lock(shared->mutex);
                if (shared->engine) shared->engine->updateTimedOut(serial);
            });
            break;
        }
        case TimeOutChoice::ClosedByPass:
            break;
    }
}

// --- the pass ---------------------------------------------------------------------------------------

bool UpdateEngine::waitUntilIdle(Duration timeout) {
    if (isUpdateThread()) return false;
    if (!acquireUpdateLock(timeout)) return false;
    updateLock_.release();
    return true;
}

void UpdateEngine::updatesInDocumentThread() {
    passSerial_.fetch_add(1);
    passRunning_.store(true);
    // Whatever happens inside, the end of the pass runs and updateLock is released.
    guard("update pass", [this] { runPass(); });
    endPass();
}

bool UpdateEngine::markAfterEdit(const std::vector<Quelcom*>& list) {
    flow_.closedLoops().clear();
    NodeSet& bundle = editBundle_;
    bundle.clear();  // a new stamp: the marks of the last use no longer count
    struct Emptied {
        NodeSet& set;
        ~Emptied() { set.clear(); }
    } emptied{bundle};
    forEachFetchingAhead(std::span<Quelcom* const>(list), [&](Quelcom* n) { bundle.insert(n); });
    {
        std::lock_guard lock(poolMutex_);
        for (const auto& n : updatePool_) bundle.insert(n.get());
    }
    EditMarking marking;
    const bool marked = marking.markChanged(list, updateId_, bundle);
    flow_.emptyFlowStack();
    if (!marked) return false;
    // A loop without fork is told by its flag: long chains reach its precedence honestly.
    const bool sound = marking.precede(bundle);
    ++updateId_;
    return sound;
}

bool UpdateEngine::repeatForSpell(std::vector<Quelcom*>& list, Quelcom* spellOfThisRepetition, uint32_t countBefore,
                                  bool initBefore) {
    if (exitUpdateNow_.load()) return false;
    Ref<Quelcom> spell = doc_.activeSpell();
    // A spell that did not run in its own repetition would be served again for ever: it leaves.
    if (spell && spell.get() == spellOfThisRepetition &&
        ((spell->updateCount() == countBefore && spell->initFlag() == initBefore) || !spell->regular() ||
         spell->notUpdatable())) {
        log("Spell " + spell->description() + " was not computed: popped from spellStack");
        doc_.popSpellStack();
        spell = doc_.activeSpell();
    }
    if (!spell) return false;
    flow_.setUpdateAfterEdit(false);
    spellHold_ = spell;
    list.assign(1, spell.get());
    passPool_.clear();  // the repetition's own pool
    return true;
}

void UpdateEngine::runPass() {
    // The request: the nodes stay alive for the pass (those the registry holds, by it).
    std::vector<Ref<Quelcom>> request = std::move(updateList_);
    updateList_.clear();
    // The list of the request, given back with its room for the next one.
    std::vector<Quelcom*> list;
    list.swap(requestNodes_);
    struct GivenBack {
        std::vector<Quelcom*>& list;
        std::vector<Quelcom*>& to;
        ~GivenBack() {
            list.clear();
            to.swap(list);
        }
    } giveBack{list, requestNodes_};
    // Its references are dropped at the end, whatever way the pass ends, with the lines asked
    // for ahead: after a large pass its nodes are long out of cache.
    struct DroppedAhead {
        std::vector<Ref<Quelcom>>& list;
        ~DroppedAhead() {
            forEachFetchingAhead(std::span<Ref<Quelcom>>(list), [](Ref<Quelcom>& n) { n = nullptr; });
        }
    } dropRequest{request};
    for (auto& kept : pendingKept_) passPool_.push_back(std::move(kept));
    pendingKept_.clear();
    flow_.setUpdateAfterEdit(requestEdited_);

    tracers_.clear();
    if (!observers_.empty()) {
        const uint64_t serial = passSerial_.load();
        for (PassObserver* o : observers_) {
            guard("pass observer", [&] { o->passBegins(serial); });
            if (o->tracesEvaluations()) tracers_.push_back(o);
        }
    }

    const int32_t mode = doc_.switchImmediateIfAsked();
    deferred_ = (mode & VXDocument::kModeImmediate) == 0;
    insideConfined_ = false;
    exitUpdateNow_.store(false);
    updateTimedOut_.store(false);
    if (requestLimit_ == PassLimit::TimeOut) armTimeOut();

    if (deferred_) {
        for (Quelcom* n : list)
            if (immediatePoolSet_.insert(n)) immediatePool_.emplace_back(n);
    } else {
        if (!immediatePool_.empty()) {
            for (auto& n : immediatePool_) {
                list.push_back(n.get());
                passPool_.push_back(std::move(n));
            }
            immediatePool_.clear();
            immediatePoolSet_.clear();
        }
        NotificationCenter::defaultCenter().post(nameUpdateStart(), &doc_);
    }

    bool err = false;
    Quelcom* spellOfRepetition = nullptr;
    uint32_t spellCount = 0;
    bool spellInit = false;
    for (;;) {
        ++updateId_;
        if (flow_.updateAfterEdit() && !markAfterEdit(list)) err = true;
        if (err) break;

        if (suspended_.load() && !pending_.empty())
            suspended_.store(false);  // a resumption continues the kept list
        else {
            suspended_.store(false);
            pending_.clear();
        }
        addToPendingUpdate(list, false);
        const uint32_t r = evaluateQueue(pending_, !deferred_);
        updatePendingVignettes();

        if (r == result::kRestructured) continue;
        if (repeatForSpell(list, spellOfRepetition, spellCount, spellInit)) {
            spellOfRepetition = list.front();
            spellCount = spellOfRepetition->updateCount();
            spellInit = spellOfRepetition->initFlag();
            continue;
        }
        spellOfRepetition = nullptr;
        if (!exitUpdateNow_.load() && !followUps_.empty()) {
            // Requests the pass made itself.
            flow_.setUpdateAfterEdit(followUpsEdited_);
            followUpsEdited_ = false;
            list.clear();
            for (auto& n : followUps_) {
                list.push_back(n.get());
                passPool_.push_back(std::move(n));
            }
            followUps_.clear();
            continue;
        }
        break;
    }
}

void UpdateEngine::endPass() {
    tracers_.clear();
    if (!observers_.empty()) {
        const uint64_t serial = passSerial_.load();
        for (PassObserver* o : observers_) guard("pass observer", [&] { o->passEnds(serial); });
    }
    guard("end of update pass", [this] {
        if (flow_.updateAfterEdit()) NotificationCenter::defaultCenter().post(nameInvalidateSelection(), nullptr);
        updateList_.clear();
        disarmTimeOut();
        if (updateTimedOut_.load()) {
            std::weak_ptr<Shared> weak = shared_;
            MainThread::post([weak] {
                auto shared = weak.lock();
                if (!shared) return;
                std::lock_guard lock(shared->mutex);
                auto port = shared->currentPort();
                if (shared->engine && port) port->closeTimeOutAlert(shared->engine->doc_);
            });
        }
        if (!deferred_) NotificationCenter::defaultCenter().post(nameUpdateEnd(), &doc_);
        // What is still pending lives on only for a suspension; keep it alive until then.
        if (!pending_.empty()) {
            pending_.forEach([&](Quelcom* n) { pendingKept_.emplace_back(n); });
        }
        for (auto& n : followUps_) passPool_.push_back(std::move(n));
        followUps_.clear();
        followUpsEdited_ = false;
        passPool_.clear();
        spellHold_ = nullptr;
    });
    releaseRequestHold();
    passRunning_.store(false);
    completedPasses_.fetch_add(1);
    lockHeldByRequest_.store(false);
    updateLock_.release();
    if (mainWaiters_.load() > 0) MainThread::wake();  // its servicing wait looks at the lock at once
    // Drawing gets a turn: it releases relaxUpdateLock after each try at updateLock.
    relaxUpdateLock_.tryAcquireFor(kRelaxWait);
    relaxUpdateLock_.release();
    if (threadEnding_.load()) thread_->stop();
}

void UpdateEngine::threadDidExit() {
    log("Document run loop did terminate");
    if (updateTimer_) updateTimer_->invalidate();
    releaseRequestHold();
    if (lockHeldByRequest_.exchange(false)) updateLock_.release();
    threadRunning_.store(false);
    liveThreads.fetch_sub(1);
}

void UpdateEngine::endThread() {
    if (!threadRunning_.load() || isUpdateThread()) {
        updateLock_.release();
        return;
    }
    pending_.clear();
    pendingKept_.clear();
    immediatePool_.clear();
    immediatePoolSet_.clear();
    followUps_.clear();
    takeUpdatePool();
    threadEnding_.store(true);
    lockHeldByRequest_.store(true);
    post({}, false);
    thread_->join();
    updateTimer_->invalidate();
    timeOutTimer_->invalidate();
}

}  // namespace vx
