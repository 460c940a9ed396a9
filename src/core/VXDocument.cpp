/*
 * Holds a document's graph of nodes and what surrounds it: the registry of all nodes, the user
 * nodes under the root container, undo, time and mode, the log and the spell stack. Edits register
 * their inverse first and then change the graph with registration off, so one user action leaves
 * one inverse. Changes to nodes are bracketed by the start and end calls, and the end call hands
 * the nodes to the update engine. Work that must not meet a running pass takes the engine's update
 * lock, and close takes it before dismantling the graph. Settings, clock, log, spells and window
 * controllers each have their own mutex.
 */
#include "core/VXDocument.h"

#include <cmath>
#include <utility>

#include "core/BubbleTime.h"
#include "core/ClockNotifications.h"
#include "core/ContainerAccess.h"
#include "core/Operation.h"
#include "core/Quelcom.h"
#include "core/RemovalBatch.h"
#include "core/SharedParameters.h"
#include "core/VXResourceInfo.h"
#include "core/VXUndoManager.h"
#include "core/Vignette.h"
#include "platform/AttributedString.h"
#include "platform/Class.h"
#include "platform/Clock.h"
#include "platform/Dictionary.h"
#include "platform/Log.h"
#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"
#include "platform/Number.h"
#include "platform/String.h"

namespace vx {

VX_DEFINE_CLASS(VXDocument, Object, 0)

namespace {

std::mutex& rootNamesMutex() {
    static std::mutex m;
    return m;
}

VXDocument::RootClassNames& rootNames() {
    static VXDocument::RootClassNames names;
    return names;
}

constexpr std::string_view kUpdateTimeOut = "Update Time Out";
constexpr std::string_view kImmediateConfiguration = "Immediate Configuration";

// Takes updateLock for work outside a pass (on the main thread while serving it), unless the
// caller is the pass itself or the document has closed.
class EditLock {
public:
    // On the update thread, or inside a pass, the lock is not taken again; held_ remembers this,
    // so the destructor releases only what this object acquired.
    explicit EditLock(UpdateEngine& engine) : engine_(engine) {
        if (engine.inPassOnUpdateThread() || engine.isUpdateThread()) return;
        engine.acquireUpdateLock();
        held_ = true;
    }
    ~EditLock() {
        if (held_) engine_.updateLock().release();
    }
    EditLock(const EditLock&) = delete;
    EditLock& operator=(const EditLock&) = delete;

private:
    UpdateEngine& engine_;
    bool held_ = false;
};

// Turns borrowed pointers into owning ones and drops nulls, so the result can be shorter than the
// input.
std::vector<Ref<Quelcom>> refsOf(std::span<Quelcom* const> nodes) {
    std::vector<Ref<Quelcom>> out;
    out.reserve(nodes.size());
    for (Quelcom* n : nodes)
        if (n) out.emplace_back(n);
    return out;
}

std::vector<Quelcom*> pointersOf(const std::vector<Ref<Quelcom>>& nodes) {
    std::vector<Quelcom*> out;
    out.reserve(nodes.size());
    for (const auto& n : nodes) out.push_back(n.get());
    return out;
}

}  // namespace

// Has to run before a document is constructed for its roots to use these names, as makeRoots reads
// them once. The bubble name is read again at each search.
void VXDocument::setRootClassNames(RootClassNames names) {
    std::lock_guard lock(rootNamesMutex());
    rootNames() = std::move(names);
}

VXDocument::RootClassNames VXDocument::rootClassNames() {
    std::lock_guard lock(rootNamesMutex());
    return rootNames();
}

// --- creation ---------------------------------------------------------------------------------

namespace {
std::atomic<uint32_t> lastRegistrySerial{0};
}  // namespace

// The serial starts at 1 because 0 marks a node that is in no registry. The undo manager comes
// before makeRoots, which switches registration off through it; in player mode there is none, and
// the edits below then record no inverse.
VXDocument::VXDocument() : registrySerial_(lastRegistrySerial.fetch_add(1) + 1) {
    if (!SharedParameters::isPlayerMode()) myUndoMgr_ = make<VXUndoManager>();
    engine_ = std::make_unique<UpdateEngine>(*this);
    makeRoots();
    docSettings();
}

VXDocument::~VXDocument() {
    if (!engine_->isClosed()) close();
}

// Builds the root container and the root scope from class names, with undo off so that a new
// document starts with nothing to undo. A class that is missing or cannot create instances is
// logged and leaves its root null, which is why later code tests root_ and rootAccess_ before
// using them.
void VXDocument::makeRoots() {
    const RootClassNames names = rootClassNames();
    auto make = [](const std::string& className) -> Ref<Object> {
        const Class* c = Class::named(className);
        if (!c || !c->canCreate()) {
            vx::log("Document root class " + className + " is not available");
            return nullptr;
        }
        return c->create();
    };
    withUndoDisabled([&] {
        root_ = Ref<Quelcom>(as<Quelcom>(make(names.container).get()));
        if (root_) {
            rootAccess_ = dynamic_cast<ContainerAccess*>(root_.get());
            root_->setName("All");
            root_->setDocument(this);
        }
        rootB_ = Ref<Quelcom>(as<Quelcom>(make(names.scope).get()));
        if (rootB_) {
            Ref<Operation> op(as<Operation>(make(names.scopeOperation).get()));
            if (op) {
                op->initWithRepresentant(rootB_.get());
                rootB_->setOperation(op.get());
            }
            rootB_->setDocument(this);
        }
    });
}

void VXDocument::initResourceInfo() { resourceInfo_ = make<VXResourceInfo>(); }

// Creates the dictionary with its defaults on first use. Every call puts back a missing time-out
// and writes the current mode over the stored one, so changing the mode entry in the dictionary
// does not change the document's mode.
MutableDictionary* VXDocument::docSettings() {
    std::lock_guard lock(settingsMutex_);
    if (!docSettings_) {
        docSettings_ = make<MutableDictionary>();
        for (const char* key : {"AppName", "BundleId", "IconPath", "InstallPath", "MakeSettings", "MakeAppSettings",
                                "CFBundleVersion", "CFBundleGetInfoString"})
            docSettings_->setObject(make<String>(), std::string_view(key));
        docSettings_->setObject(make<AttributedString>(), std::string_view("AboutBox"));
        docSettings_->setObject(Number::withDouble(1.0), kUpdateTimeOut);
    }
    if (!docSettings_->objectForKey(kUpdateTimeOut)) docSettings_->setObject(Number::withDouble(1.0), kUpdateTimeOut);
    docSettings_->setObject(Number::withInt(documentMode()), kImmediateConfiguration);
    return docSettings_.get();
}

double VXDocument::updateTimeOutSeconds() const {
    std::lock_guard lock(settingsMutex_);
    if (!docSettings_) return 1.0;
    const Number* n = as<Number>(docSettings_->objectForKey(kUpdateTimeOut));
    const double seconds = n ? n->doubleValue() : 1.0;
    // Zero, negative, infinite or NaN values fall back to one second, so a pass is never given an
    // empty or endless time-out: a stored -2 reads as 1.
    return std::isfinite(seconds) && seconds > 0 ? seconds : 1.0;
}

UndoRecorder* VXDocument::undoRecorder() const { return myUndoMgr_.get(); }

void VXDocument::withUndoDisabled(const std::function<void()>& fn) {
    // Registration comes back on in a destructor, so it also does when fn throws. Without an undo
    // manager fn simply runs.
    struct Reenable {
        VXUndoManager* m;
        ~Reenable() {
            if (m) m->enableUndoRegistration();
        }
    } reenable{myUndoMgr_.get()};
    if (reenable.m) reenable.m->disableUndoRegistration();
    fn();
}

// --- registry and user nodes --------------------------------------------------------------------

void VXDocument::addQuelcom(Quelcom* node) {
    // The serial is set only when the list accepts the node, so it goes with actual membership.
    if (allQuelcoms_.append(node)) node->setRegisteredIn(registrySerial_);
}

void VXDocument::removeQuelcom(Quelcom* node) { leaveRegistry(node); }

void VXDocument::leaveRegistry(Quelcom* node) {
    // The list's own reference is taken over rather than dropped, which keeps the node alive until
    // the engine receives it.
    Ref<Quelcom> held = allQuelcoms_.take(node);
    if (!held) return;
    held->setRegisteredIn(0);
    // A request or pass may still list the node: it lives until the pass ends.
    engine_->nodeLeavesRegistry(std::move(held));
}

void VXDocument::addUserQuelcom(Quelcom* node) {
    if (!node || containsUserQuelcom(node)) return;
    // Registered before registration goes off below. The inverse owns a reference, so the node
    // survives for as long as the undo stack can bring it back or take it out. A node already
    // present returned earlier, so undo cannot remove one that this call did not add.
    if (UndoRecorder* undo = undoRecorder())
        undo->registerInverse(this, "removeUserQuelcom:", node,
                              [this, keep = Ref<Quelcom>(node)] { removeUserQuelcom(keep.get()); });
    withUndoDisabled([&] {
        node->setDocument(this);
        node->removeWhereUsed();
        node->setFather(root_.get());
        userQuelcoms_.append(node);
        if (rootAccess_) rootAccess_->addObject(node);
        if (!node->bubble()) node->setBubble(rootB_.get());
    });
}

// Counterpart of addUserQuelcom for a known position, also run as the inverse of a removal. The
// same index goes to the user list and to the root container, so that the two keep the same order.
void VXDocument::insertQuelcom(Quelcom* node, size_t index) {
    if (!node || containsUserQuelcom(node)) return;
    if (UndoRecorder* undo = undoRecorder())
        undo->registerInverse(this, "removeUserQuelcom:", node,
                              [this, keep = Ref<Quelcom>(node)] { removeUserQuelcom(keep.get()); });
    withUndoDisabled([&] {
        node->setDocument(this);
        userQuelcoms_.insert(node, index);
        node->setFather(root_.get());
        if (rootAccess_) rootAccess_->insertObject(node, index);
        if (!node->bubble()) node->setBubble(rootB_.get());
    });
}

void VXDocument::removeUserQuelcom(Quelcom* node) {
    if (!node) return;
    // A node that is not a user node has no place to leave and no inverse to record; only its uses
    // are undone.
    if (!containsUserQuelcom(node)) {
        node->removeWhereUsed();
        return;
    }
    // Leaving the list and the root container may drop the last other references, and the node is
    // still read afterwards.
    Ref<Quelcom> keep(node);
    UndoRecorder* undo = undoRecorder();
    // The index is dear with many nodes: only for an inverse that is kept and for the rare
    // last-holder log (while registration is off, as on close, the inverse is dropped unrun).
    size_t index = OrderedNodeList::npos;
    const bool kept = undo && myUndoMgr_ && myUndoMgr_->isUndoRegistrationEnabled();
    if (kept || node->retainCount() <= 3) index = userQuelcoms_.indexOf(node);
    // The inverse puts the node back where it was, as a user node.
    if (undo)
        undo->registerInverse(this, "insertQuelcom:atIndex:", node,
                              [this, keep, index] { insertQuelcom(keep.get(), index); });
    withUndoDisabled([&] {
        node->willBeRemovedFromDocument();
        node->setDocument(nullptr);
        userQuelcoms_.remove(node);
        if (root_) root_->removeObject(node);
    });
    // A kept inverse holds a reference of its own, so a count of 1 means that nothing but this
    // call holds the node. It dies on return, and its uses are not undone separately.
    if (keep->retainCount() == 1) {
        logf("removeUserQuelcom %s at index : %d", node->description().c_str(),
             index == OrderedNodeList::npos ? -1 : static_cast<int>(index));
        return;
    }
    node->removeWhereUsed();
}

// Takes the node out of its father before naming the new one, holding it meanwhile because the
// father may own the last reference. A null container leaves the node without a father. No inverse
// is recorded here.
void VXDocument::moveQuelcom(Quelcom* node, Quelcom* container) {
    if (!node || container == node->father()) return;
    Ref<Quelcom> keep(node);
    if (Quelcom* father = node->father()) father->removeObject(node);
    node->setFather(container);
    if (auto* access = dynamic_cast<ContainerAccess*>(container)) access->addObject(node);
}

// When from is the node's father this is a plain move. Otherwise the node is only added to the
// container, and this method takes it out of nothing: with father A, moving from B to C just adds
// it to C.
void VXDocument::moveQuelcom(Quelcom* node, Quelcom* container, Quelcom* from) {
    if (!node || container == node->father()) return;
    if (node->father() == from) {
        moveQuelcom(node, container);
        return;
    }
    if (auto* access = dynamic_cast<ContainerAccess*>(container)) access->addObject(node);
}

// Looks the selector up in the target's class and expects a method that takes a node and returns
// an int; nonzero selects the node. An unknown selector gives an empty result.
std::vector<Quelcom*> VXDocument::objectsWithCondition(std::string_view selector, Object& target) const {
    const auto* method = target.isa().method<int(Object&, Quelcom*)>(selector);
    if (!method) return {};
    return objectsWithCondition([&](Quelcom* n) { return (*method)(target, n) != 0; });
}

std::vector<Quelcom*> VXDocument::objectsWithCondition(const std::function<bool(Quelcom*)>& condition) const {
    std::vector<Quelcom*> out;
    userQuelcoms_.forEach([&](Quelcom* n) {
        if (condition(n)) out.push_back(n);
    });
    return out;
}

// Deletes the given nodes in one edit bracket and returns those refused because their operands are
// locked. The lock is read from the object itself, but for a vignette the node deleted or refused
// is its representant.
std::vector<Quelcom*> VXDocument::deleteObjects(std::span<Quelcom* const> objects) {
    std::vector<Quelcom*> refused;
    std::vector<Ref<Quelcom>> deleted;
    NodeSet deletedSet;
    NodeSet affected;
    for (Quelcom* object : objects) {
        if (!object) continue;
        const bool locked = object->hasOperandsLocked();
        Quelcom* node = object;
        if (object->isVignette()) node = static_cast<Vignette*>(object)->representant();
        if (!node) continue;
        if (locked) {
            refused.push_back(node);
            continue;
        }
        // The set filters duplicates, as when a vignette and its representant are both selected,
        // while the vector keeps the selection's order and owns the nodes.
        if (deletedSet.insert(node)) deleted.emplace_back(node);
        node->builtOnMeAsCountedSet().forEach([&](Quelcom* user, uint32_t) { affected.insert(user); });
    }
    // Only surviving users need an update. If B uses A and C uses B, deleting A and B collects B
    // and C, and this leaves C.
    affected.eraseAll(deletedSet);
    const std::vector<Ref<Quelcom>> affectedNodes = refsOf(affected.members());

    // The opening bracket lists deleted and affected nodes alike, since undo replays it as a
    // closing bracket once the deleted ones are back. The closing bracket below names only the
    // survivors.
    std::vector<Quelcom*> started = pointersOf(deleted);
    started.insert(started.end(), affected.begin(), affected.end());
    startPerformingChangesInItems(started, true);
    {
        // A pass must not run while the graph loses nodes.
        EditLock lock(*engine_);
        // The nodes leave their scopes and containers in the selection's order, from anywhere in
        // them: the gaps close once, at the end.
        RemovalBatch batch;
        for (const auto& n : deleted) guard("deleteObjects", [&] { n->deleteQuelcomNoUpdate(); });
    }
    endPerformingChangesInItems(pointersOf(affectedNodes), true);
    return refused;
}

// Finds the user node of the bubble class whose operation carries exactly this time; the doubles
// are compared without tolerance. Null when there is none or the class is unknown.
Quelcom* VXDocument::searchMasterWithTime(double t) const {
    const Class* bubble = Class::named(rootClassNames().bubble);
    if (!bubble) return nullptr;
    std::vector<Quelcom*> masters;
    userQuelcoms_.forEach([&](Quelcom* n) {
        if (!n->isKindOf(*bubble)) return;
        auto* timed = dynamic_cast<BubbleTime*>(n->operation());
        if (timed && timed->time() == t) masters.push_back(n);
    });
    VX_ASSERT(masters.size() <= 1, "We found several masters with the same time !");
    return masters.empty() ? nullptr : masters.front();
}

// Returns what a marking walk from the list reaches, without asking for an update. The lock keeps
// a pass from marking at the same time, and one update id covers the whole list, so the starting
// nodes share a single bundle.
std::vector<Quelcom*> VXDocument::consolidateQuelcomsBasedOnArray(std::span<Quelcom* const> list) {
    EditLock lock(*engine_);
    const uint32_t id = engine_->nextUpdateId();
    NodeSet bundle;
    for (Quelcom* n : list)
        if (n) n->marksAsUpdate(id, bundle);
    return bundle.members();
}

Ref<Quelcom> VXDocument::equivalentSphere() const {
    Ref<Quelcom> plain = make<Quelcom>();
    userQuelcoms_.forEach([&](Quelcom* n) {
        Vec3f c;
        if (!n->center(c)) return;
        const float r = n->radius();
        // Computed in double, where squares of large float coordinates cannot overflow. A centre
        // at (6000, 8000, 0) has length 10000 and still counts; farther centres, negative or
        // larger radii and NaN are left out, so stray nodes do not blow up the sphere.
        const double length = std::sqrt(double(c.x) * c.x + double(c.y) * c.y + double(c.z) * c.z);
        if (std::fabs(r) <= 10000.0f && r >= 0.0f && length <= 10000.0) plain->aggregateCenter(c, r);
    });
    return plain;
}

void VXDocument::openBrowser(Object* controller) {
    if (controller) browsers_.emplace_back(controller);
}

void VXDocument::closeBrowser(Object* controller) {
    std::erase_if(browsers_, [&](const Ref<Object>& b) { return b.get() == controller; });
}

void VXDocument::registerWindowController(Object* controller) {
    if (!controller) return;
    std::lock_guard lock(controllersMutex_);
    registeredWindowControllers_.emplace_back(controller);
}

std::vector<Ref<Object>> VXDocument::registeredWindowControllers() const {
    std::lock_guard lock(controllersMutex_);
    return registeredWindowControllers_;
}

std::vector<Ref<Object>> VXDocument::makeWindowControllers() {
    if (SharedParameters::isPlayerMode()) return {};
    std::lock_guard lock(controllersMutex_);
    // Hands the controllers over and leaves the list empty, so a second call returns none unless
    // more were registered.
    return std::exchange(registeredWindowControllers_, {});
}

std::vector<Object*> VXDocument::browsers() const {
    std::vector<Object*> out;
    for (const auto& b : browsers_) out.push_back(b.get());
    return out;
}

// --- mode and time ------------------------------------------------------------------------------

void VXDocument::setDocumentMode(int32_t mode) {
    // The clock is switched before the mode is stored: stopTime reads the old running bit to work
    // out the elapsed time, and would miss the current run if the bit were already gone. The store
    // then sets the mode exactly as asked.
    if (mode & kModeTimeRunning)
        startTime();
    else
        stopTime();
    documentMode_.store(mode);
}

// Drops the running bit and posts nothing, so a restored mode does not claim a clock that was
// never started.
void VXDocument::setSavedMode(int32_t mode) { documentMode_.store(mode & ~kModeTimeRunning); }

void VXDocument::setClockSource(ClockSource source) {
    std::lock_guard lock(clockMutex_);
    clock_ = std::move(source);
}

void VXDocument::startTime() {
    double now;
    {
        std::lock_guard lock(clockMutex_);
        now = clock_ ? clock_() : secondsSinceReferenceDate();
    }
    resetSequenceTime_.store(now);
    documentMode_.fetch_or(kModeTimeRunning);
    NotificationCenter::defaultCenter().post(nameStartClocks(), this);
}

void VXDocument::stopTime() {
    // Has to come before the bit is cleared, because sequenceTime adds the current run only while
    // the clock runs. On a stopped clock it stores the same value again.
    stopSequenceTime_.store(sequenceTime());
    // The mask clears the bit of value 2 and everything above the low twelve bits: 0x1007 becomes
    // 0x005.
    documentMode_.fetch_and(0xffd);
    NotificationCenter::defaultCenter().post(nameStopClocks(), this);
}

void VXDocument::resetTime() {
    stopSequenceTime_.store(0.0);
    NotificationCenter::defaultCenter().post(nameResetClocks(), this);
}

double VXDocument::sequenceTime() const {
    if (!isTimeRunning()) return stopSequenceTime_.load();
    double now;
    {
        std::lock_guard lock(clockMutex_);
        now = clock_ ? clock_() : secondsSinceReferenceDate();
    }
    // The time of earlier runs plus the current one. Started at 100 and stopped at 130, the clock
    // holds 30; restarted at 200, it reads 205 - 200 + 30 = 35 at 205.
    return now - resetSequenceTime_.load() + stopSequenceTime_.load();
}

// Consumes a pending request to toggle immediate update and returns the mode as it was before, so
// the caller can tell from the request bit whether a switch took place. Turning immediate off also
// trims the mode to its low twelve bits; turning it on keeps the upper ones.
int32_t VXDocument::switchImmediateIfAsked() {
    int32_t old = documentMode_.load();
    for (;;) {
        if ((old & kModeSwitchImmediate) == 0) return old;
        int32_t mode = old & ~kModeSwitchImmediate;
        if (mode & kModeImmediate)
            mode = (mode & ~kModeImmediate) & kLow12Bits;
        else
            mode |= kModeImmediate;
        // If another thread changed the mode meanwhile, the exchange fails and reloads old, and
        // the new mode is worked out again from there, so neither change is lost.
        if (documentMode_.compare_exchange_weak(old, mode)) return old;
    }
}

void VXDocument::switchImmediateUpdateOff() { documentMode_.fetch_and(~kModeImmediate); }

// --- logs -----------------------------------------------------------------------------------------

void VXDocument::logPhrase(std::string_view phrase, std::span<Quelcom* const> referringTo) {
    std::lock_guard lock(logMutex_);
    if (!log_) log_ = make<MutableString>();
    log_->append(phrase);
    for (Quelcom* n : referringTo)
        if (n) quelcomsInLog_.emplace_back(n);
}

// Answers a new string built under the lock, so later phrases do not show up in it; null before
// the first phrase.
Ref<String> VXDocument::log() const {
    std::lock_guard lock(logMutex_);
    return log_ ? make<String>(log_->utf8()) : nullptr;
}

std::vector<Quelcom*> VXDocument::quelcomsInLog() const {
    std::lock_guard lock(logMutex_);
    return pointersOf(quelcomsInLog_);
}

void VXDocument::clearLog() {
    {
        std::lock_guard lock(logMutex_);
        log_ = nullptr;
        quelcomsInLog_.clear();
    }
    // Leaves an empty log instead of none, so log() answers an empty string after a clear.
    // logPhrase takes the same mutex, hence the block above ends first.
    logPhrase("", {});
}

void VXDocument::consolidateLogs(std::span<Quelcom* const> depot) {
    for (Quelcom* n : depot) {
        if (!n) continue;
        if (String* nodeLog = n->log()) {
            Quelcom* one[1] = {n};
            logPhrase(nodeLog->utf8(), one);
        }
    }
}

// --- spells ---------------------------------------------------------------------------------------

void VXDocument::pushOnSpellStack(Quelcom* node) {
    if (!node) return;
    std::lock_guard lock(spellMutex_);
    spellStack_.emplace_back(node);
}

void VXDocument::popSpellStack() {
    Ref<Quelcom> popped;  // released outside the lock
    std::lock_guard lock(spellMutex_);
    if (spellStack_.empty()) {
        vx::log("Alert : Trying to pop from empty spellStack !");
        return;
    }
    popped = std::move(spellStack_.back());
    spellStack_.pop_back();
}

bool VXDocument::isActiveSpell(const Quelcom* node) const {
    std::lock_guard lock(spellMutex_);
    return !spellStack_.empty() && spellStack_.back().get() == node;
}

// Returns an owning reference, so the spell stays alive for the caller even if another thread pops
// it.
Ref<Quelcom> VXDocument::activeSpell() const {
    std::lock_guard lock(spellMutex_);
    return spellStack_.empty() ? nullptr : spellStack_.back();
}

std::vector<Quelcom*> VXDocument::spellStack() const {
    std::lock_guard lock(spellMutex_);
    return pointersOf(spellStack_);
}

void VXDocument::emptySpellStack() {
    // Declared before the lock, so the nodes are released only after the mutex is free.
    std::vector<Ref<Quelcom>> dropped;
    std::lock_guard lock(spellMutex_);
    dropped.swap(spellStack_);
}

// --- edit brackets --------------------------------------------------------------------------------

void VXDocument::startPerformingChangesInItems(std::span<Quelcom* const> items, bool edited) {
    if (UndoRecorder* undo = undoRecorder())
        undo->registerInverse(this, "endPerformingChangesInItems:edited:", nullptr,
                              [this, copy = refsOf(items), edited] { endPerformingChangesInItems(pointersOf(copy), edited); });
}

void VXDocument::endPerformingChangesInItems(std::span<Quelcom* const> items, bool edited) {
    // Definitions are refreshed before the update is requested, so that the pass works from the
    // edited ones. With edited false, only the request and the views follow.
    if (edited)
        for (Quelcom* n : items)
            if (n && n->operation()) n->operation()->updateDefinition();
    needsUpdateDueToChangedItems(items, edited);
    if (UndoRecorder* undo = undoRecorder())
        undo->registerInverse(this, "startPerformingChangesInItems:edited:", nullptr,
                              [this, copy = refsOf(items), edited] { startPerformingChangesInItems(pointersOf(copy), edited); });
    updateViews();
}

void VXDocument::startPerformingChangesInItem(Quelcom* node, bool edited) {
    if (UndoRecorder* undo = undoRecorder())
        undo->registerInverse(this, "endPerformingChangesInItem:edited:", node,
                              [this, keep = Ref<Quelcom>(node), edited] { endPerformingChangesInItem(keep.get(), edited); });
}

void VXDocument::endPerformingChangesInItem(Quelcom* node, bool edited) {
    if (!node) return;
    Quelcom* one[1] = {node};
    endPerformingChangesInItems(one, edited);
}

void VXDocument::startPerformingChangesInPoolEdited(bool edited) {
    // The pool's references are held here for the whole bracket, so the borrowed pointers passed
    // on stay valid.
    const std::vector<Ref<Quelcom>> pool = engine_->takeUpdatePool();
    startPerformingChangesInItems(pointersOf(pool), edited);
}

void VXDocument::endPerformingChangesInPoolEdited(bool edited) {
    const std::vector<Ref<Quelcom>> pool = engine_->takeUpdatePool();
    endPerformingChangesInItems(pointersOf(pool), edited);
}

// --- closing ----------------------------------------------------------------------------------------

void VXDocument::close() {
    if (engine_->isClosed()) return;
    if (engine_->isUpdateThread()) {
        vx::log("A document cannot be closed from its own update thread");
        return;
    }
    // Requests are refused from now on; a running pass ends first.
    engine_->beginClosing();
    // Waits for the running pass, so nothing computes on the graph while it is taken apart.
    engine_->acquireUpdateLock();
    engine_->markClosed();
    // Undo actions own nodes and could bring them back, so they go first. Registration stays off,
    // and the deletions below record nothing.
    if (myUndoMgr_) {
        myUndoMgr_->removeAllActions();
        myUndoMgr_->disableUndoRegistration();
    }
    emptySpellStack();
    // Every node lives until all have been deleted, those deleted within another's deletion (a
    // scope's elements) too: a deletion that failed half-way, or a link of a damaged file that its
    // target does not answer (a node naming as its container one that does not hold it), may leave
    // a link to a node deleted earlier, which the later deletions still follow.
    std::vector<Ref<Quelcom>> deleted = refsOf(allQuelcoms_.members());
    // Starts again from the first node each turn, since one deletion may take others along, say
    // from 10 nodes to 7. If the count did not fall, the node is forced out, so every turn shrinks
    // the registry and the loop ends.
    while (!allQuelcoms_.empty()) {
        const size_t before = allQuelcoms_.size();
        Ref<Quelcom> first(allQuelcoms_.first());
        guard("close", [&] { first->deleteQuelcom(); });
        if (allQuelcoms_.size() >= before) {
            // A node that stays would keep the graph alive: it leaves the registry all the same.
            vx::log("close: " + first->description() + " did not leave the document");
            leaveRegistry(first.get());
        }
    }
    userQuelcoms_.clear();
    // Drops the references that kept the deleted nodes alive, now that no deletion is left to
    // follow a link to them.
    deleted.clear();
    {
        std::lock_guard lock(logMutex_);
        quelcomsInLog_.clear();
    }
    browsers_.clear();
    {
        std::lock_guard lock(controllersMutex_);
        registeredWindowControllers_.clear();
    }
    // Comes last because nodes leaving the registry are still handed to the engine during the loop
    // above.
    engine_->endThread();
}

}  // namespace vx
