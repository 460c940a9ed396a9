/*
 * Moves node values between senders and receivers that share a channel name, inside the process
 * through NotificationCenter and between hosts through a talker and a listener. performOperation()
 * reads the attributes, arms the channel, then either sends the source or installs one received
 * value. Received values enter by receive() or packetReceived(), go through enqueue() and reach
 * the document in deliver(), which puts them in installs_ and requests the pass that takes them
 * out again. mutex_ guards the queues and the sampling state, netMutex_ the armed network state;
 * calls into the document are made with neither held.
 */
#include "network/Broadcast.h"

#include <exception>
#include <vector>

#include "core/Quelcom.h"
#include "core/VXDocument.h"
#include "network/BroadcastListener.h"
#include "network/BroadcastTalker.h"
#include "network/PacketFraming.h"
#include "network/ServiceNames.h"
#include "platform/BinarySemaphore.h"
#include "platform/Class.h"
#include "platform/Dictionary.h"
#include "platform/Log.h"
#include "platform/Number.h"
#include "platform/RunLoop.h"
#include "platform/String.h"
#include "platform/Thread.h"
#include "values/Data.h"

namespace vx {

VX_DEFINE_CLASS(Broadcast, Operation, 0)

namespace {

constexpr size_t kThreadStackBytes = size_t(512) << 10;
// How long a hand-over waits for updateLock before it looks again whether the broadcast dies.
constexpr auto kLockSlice = std::chrono::milliseconds(20);
// Received values kept while the update engine is busy; the oldest go beyond this.
constexpr size_t kMaxWaiting = 10000;

std::atomic<size_t> liveThreads{0};
std::atomic<bool> networkOn{true};

// Null for an operand that is not a Data, which updateDefinition() turns into status 512. Once the
// status is 0 the result for "Attributes" can be used without a test.
Data* dataOf(Quelcom* node) { return as<Data>(static_cast<Object*>(node)); }

}  // namespace

Broadcast::Broadcast() = default;

Broadcast::~Broadcast() { shutDown(); }

Ref<Quelcom> Broadcast::initWithRepresentant(Quelcom* node) {
    Ref<Quelcom> rep = Operation::initWithRepresentant(node);
    initOperandsWithKeys({kSourceKey, kAttributesKey});
    return rep;
}

const Class& Broadcast::expectedResult() const { return Quelcom::staticClass(); }

// Null without a representant, and also when its document is not a VXDocument. Callers take null
// to mean that there is no update engine to hand values to.
VXDocument* Broadcast::documentOfNode() const {
    Quelcom* node = representant();
    return node ? dynamic_cast<VXDocument*>(node->document()) : nullptr;
}

// --- definition and computation --------------------------------------------------------------

void Broadcast::updateDefinition() {
    // Only a change: a new flavour counts as a change of links for every operation.
    const uint32_t flavor = operandForKey(kSourceKey) ? 0 : 1;
    if (flavor != this->flavor()) setFlavor(flavor);
    Quelcom* attributes = operandForKey(kAttributesKey);
    const uint32_t status = !attributes ? 1 : dataOf(attributes) ? 0 : 512;
    setStatus(status);
    setDefined(status == 0);
    // Tried again at each definition until a thread exists, because the node may enter a document
    // only later. Testing dying_ keeps a late definition from starting a thread after shutDown().
    if (!thread_ && !dying_.load() && documentOfNode()) startThread();
}

// Needs a status of 0, since the attributes are used without a null test. The fields it sets are
// read by the threads that receive, so they change together under mutex_.
void Broadcast::readAttributes() {
    Data* attributes = dataOf(operandForKey(kAttributesKey));
    float rate = 0.0f;
    if (Object* sample = attributes->valueForKey("SAMPLE")) Data::readFloatFromData(sample, rate);
    // Starts from the present setting: "APPLICATION" turns the restriction on, removing "RESTRICT
    // TO" turns it off, and any other text leaves it as it was.
    bool appOnly = appOnly_;
    if (Object* restrict = attributes->valueForKey("RESTRICT TO")) {
        Ref<String> text;
        if (Data::readStringFromData(restrict, text) && text && text->utf8() == "APPLICATION") appOnly = true;
    } else {
        appOnly = false;
    }
    std::lock_guard lock(mutex_);
    // Only the presence of the entry counts, not its value.
    skip_ = attributes->valueForKey("SKIP") != nullptr;
    synced_ = attributes->valueForKey("SYNC") != nullptr;
    samplingRate_ = rate;
    appOnly_ = appOnly;
    // A lowered rate starts a new count. With 5 values counted and a new rate of 3, the count goes
    // back to 0, so three values are passed over and the fourth is taken; otherwise the very next
    // one would be.
    if (samplingRate_ < float(currentSample_)) currentSample_ = 0;
}

uint32_t Broadcast::performOperation() {
    if (status() != 0) return result::kIrregular;
    readAttributes();
    Ref<String> channelName;
    Object* channel = dataOf(operandForKey(kAttributesKey))->valueForKey("CHANNEL");
    if (!channel || !Data::readStringFromData(channel, channelName) || !channelName) return result::kIrregular;

    Armed wanted;
    wanted.channel = serviceNames::channelString(channelName->utf8());
    wanted.receiver = isReceiver();
    {
        std::lock_guard lock(mutex_);
        wanted.network = !appOnly_ && networkOn.load();
    }
    // Comes before the sending and installing below, so that both work with the channel and role
    // of this run. It costs little when nothing changed.
    arm(wanted);

    if (!wanted.receiver) {
        Quelcom* source = operandForKey(kSourceKey);
        if (source) {
            // Receivers in this process copy the value during this call, so the source must not
            // change until it returns.
            NotificationCenter::defaultCenter().post(wanted.channel, source);
            if (wanted.network) sendToRemoteHosts(source);
        }
        return result::kChanged;
    }
    Ref<Quelcom> copy;
    {
        std::lock_guard lock(mutex_);
        // Takes one value a run, the oldest. deliver() requests a pass for each value it adds, so
        // several values show one after the other instead of only the last.
        if (!installs_.empty()) {
            copy = std::move(installs_.front());
            installs_.pop_front();
        }
    }
    delivered_.notify_all();
    if (copy) representant()->setIndirection(copy.get());
    return result::kChanged;
}

// --- arming -----------------------------------------------------------------------------------

// What was armed is torn down from the record of it, so that a change of "RESTRICT TO" between
// runs leaves no listener or browser of the old setting behind.
void Broadcast::arm(const Armed& wanted) {
    {
        std::lock_guard lock(netMutex_);
        if (isArmed_ && armed_ == wanted) return;
    }
    // Called with netMutex_ free, because disarm() and the stop methods lock it themselves and
    // std::mutex is not recursive.
    disarm();
    uint64_t generation = 0;
    {
        std::lock_guard lock(netMutex_);
        armed_ = wanted;
        isArmed_ = true;
        // Kept by the failure handler of this arming. The first arming gets 2, since disarm() has
        // already raised the count to 1; the next disarm() makes it 3, and a failure still
        // carrying 2 is then ignored.
        generation = ++generation_;
    }
    if (wanted.receiver) {
        channelToken_ = NotificationCenter::defaultCenter().observe(wanted.channel, nullptr,
                                                                    [this](const Notification& note) { receive(note); });
        if (wanted.network) startListening(wanted.channel, generation);
    } else if (wanted.network) {
        startTalking(wanted.channel);
    }
}

void Broadcast::disarm() {
    channelToken_.reset();
    stopListening();
    stopTalking();
    std::lock_guard lock(netMutex_);
    isArmed_ = false;
    armed_ = Armed{};
    // Raised here too, so that a failure reported after the teardown finds no arming of its own,
    // even when no new one follows.
    ++generation_;
}

void Broadcast::startListening(const std::string& channel, uint64_t generation) {
    // Opened before anything is published, because both the service name and the registration
    // contain the port that was actually obtained.
    std::shared_ptr<BroadcastListener> listener =
        BroadcastListener::open([this](BroadcastListener& l, uint64_t connection, std::span<const uint8_t> payload,
                                       uint32_t length) { packetReceived(l, connection, payload, length); });
    if (!listener) {
        logf("Broadcast: no free port from %d for the channel %s: values stay in this process",
             int(BroadcastListener::kFirstPort), channel.c_str());
        return;
    }
    std::shared_ptr<ServiceDiscovery> discovery = ServiceDiscovery::shared();
    const std::string host = discovery->hostName();
    const std::string type = serviceNames::serviceType(channel);
    const std::string name = serviceNames::receiverName(host, channel, listener->port());
    // Stays as it is when the type or the name is invalid, so that the log below has a reason even
    // though publish() was never called.
    int error = ServiceDiscovery::kBadArgument;
    std::unique_ptr<ServiceDiscovery::Handle> publication;
    if (host.empty()) {
        error = ServiceDiscovery::kCannotProcessNow;
    } else if (serviceNames::isValidType(type) && serviceNames::isValidName(name)) {
        ServiceDiscovery::PublishEvents events;
        events.published = [this] { published_.store(true); };
        events.failed = [this, generation](int code) {
            // Posted to the broadcast thread rather than handled here: publishFailed() destroys
            // the publication, and that waits for a discovery event under way, which would be this
            // very one.
            if (loop_) loop_->post([this, code, generation] { publishFailed(code, generation); });
        };
        publication = discovery->publish(name, type, listener->port(), std::move(events), error);
    }
    if (!publication) {
        // Not published: the receiver stays reachable inside the process only.
        vx::log("netService did not publish");
        vx::log(ServiceDiscovery::errorText(error));
        // The local listener goes out of scope here, which closes its port and ends its thread.
        // The channel's observer stays, so values from this process still arrive.
        return;
    }
    std::lock_guard lock(netMutex_);
    listener_ = std::move(listener);
    publication_ = std::move(publication);
}

void Broadcast::publishFailed(int error, uint64_t generation) {
    {
        std::lock_guard lock(netMutex_);
        // The channel was armed again or disarmed since the failure was posted; stopping now would
        // take down the newer listener.
        if (generation != generation_) return;
    }
    vx::log("netService did not publish");
    vx::log(ServiceDiscovery::errorText(error));
    stopListening();
}

void Broadcast::stopListening() {
    // Both are moved out under the lock and destroyed after it. Destroying the listener joins its
    // thread, which may be in the middle of handing over a value, and state queries need netMutex_
    // meanwhile.
    std::unique_ptr<ServiceDiscovery::Handle> publication;
    std::shared_ptr<BroadcastListener> listener;
    {
        std::lock_guard lock(netMutex_);
        publication = std::move(publication_);
        listener = std::move(listener_);
    }
    published_.store(false);
    publication.reset();  // outside our locks: it waits for a discovery event under way
    listener.reset();
}

void Broadcast::startTalking(const std::string& channel) {
    // Outside a document there is no broadcast thread to serve the talker, so values are sent
    // inside the process only.
    if (!loop_) return;
    auto talker = std::make_shared<BroadcastTalker>(ServiceDiscovery::shared(), channel, loop_,
                                                    [this](size_t count) { postServiceCount(count); });
    if (!talker->start()) return;
    std::lock_guard lock(netMutex_);
    talker_ = std::move(talker);
}

void Broadcast::stopTalking() {
    std::shared_ptr<BroadcastTalker> talker;
    {
        std::lock_guard lock(netMutex_);
        talker = std::move(talker_);
    }
    if (!talker) return;
    talker->stop();
    // Tells observers that the services found so far no longer count. Without a talker nothing is
    // posted, so a plain disarm() stays silent.
    postServiceCount(0);
}

void Broadcast::postServiceCount(size_t count) {
    Dictionary info{{str("ServicesCount"), Number::withUnsigned(uint32_t(count))}};
    NotificationCenter::defaultCenter().post(kServiceListDidChange, this, &info);
}

void Broadcast::sendToRemoteHosts(Quelcom* source) {
    // The copied pointer keeps the talker alive during the send, which can wait for
    // acknowledgements; holding netMutex_ that long would block the state queries.
    std::shared_ptr<BroadcastTalker> talker;
    {
        std::lock_guard lock(netMutex_);
        talker = talker_;
    }
    // Without a connection the value is not even serialized, which can be costly for large values.
    if (!talker || talker->connectionCount() == 0) return;
    Quelcom* value = source->resolveIndirection();
    const std::vector<uint8_t> data = (value ? value : source)->dataRepresentation();
    talker->send(wire::packet(data));
}

float Broadcast::queryLISTENERS() const {
    std::lock_guard lock(netMutex_);
    return talker_ ? float(talker_->serviceCount()) : 0.0f;
}

// --- receiving --------------------------------------------------------------------------------

bool Broadcast::takeSampleLocked() {
    // Counts every value that arrives and takes one when the count exceeds the rate. Rate 0 takes
    // each value; rate 3 passes over three and takes the fourth; rate 2.5 takes the third. Needs
    // mutex_ held.
    ++currentSample_;
    if (float(currentSample_) <= samplingRate_) return false;
    currentSample_ = 0;
    return true;
}

void Broadcast::receive(const Notification& note) {
    auto* node = as<Quelcom>(note.object);
    if (!node) return;
    {
        std::lock_guard lock(mutex_);
        // Sampling comes before "SKIP", so a value that is skipped has still used up its turn in
        // the count.
        if (!takeSampleLocked()) return;
        if (skip_ && updateInProgressLocked()) return;
    }
    // On the sending thread, which owns the source for the length of the post.
    Quelcom* value = node->resolveIndirection();
    Ref<Quelcom> copy = (value ? value : node)->deepCopy();
    // Connection 0 means that nobody waits for an acknowledgement. The null listener makes
    // enqueue() queue the value, so the posting thread never runs a hand-over itself.
    if (copy) enqueue({std::move(copy), 0, {}}, nullptr);
}

void Broadcast::packetReceived(BroadcastListener& listener, uint64_t connection, std::span<const uint8_t> payload,
                               uint32_t length) {
    bool taken = false;
    bool skip = false;
    bool busy = false;
    {
        std::lock_guard lock(mutex_);
        taken = takeSampleLocked();
        skip = skip_;
        busy = updateInProgressLocked();
    }
    // Every complete packet is acknowledged once: at once with "SKIP" (its length), at once when
    // it is not taken, otherwise after its update.
    if (skip) listener.acknowledge(connection, length);
    if (!taken || (skip && busy)) {
        if (!skip) listener.acknowledge(connection, 0);
        return;
    }
    Ref<Quelcom> node = Quelcom::initFromData(payload);
    if (!node) {
        logf("Broadcast: a packet of %u bytes holds no value that can be read: ignored", length);
        if (!skip) listener.acknowledge(connection, 0);
        return;
    }
    // With "SKIP" the acknowledgement has already gone out, so connection 0 prevents a second one.
    // The weak pointer lets the listener close while the value still waits.
    enqueue({std::move(node), skip ? 0 : connection, listener.weak_from_this()}, &listener);
}

void Broadcast::enqueue(Received r, BroadcastListener* onItsThread) {
    bool now = false;
    {
        std::lock_guard lock(mutex_);
        if (!loop_) {
            // Outside a document there is no pass to wait for: the next run installs it.
            installs_.push_back(std::move(r.node));
            return;
        }
        // The listener's thread hands a value over itself when nothing waits and no pass runs: one
        // thread less on the way.
        if (onItsThread && arrived_.empty() && !updating_) {
            // Set in the same locked section as the test, which reserves the hand-over: drain()
            // waits and later values queue behind this one.
            updating_ = true;
            now = true;
        } else {
            if (arrived_.size() >= kMaxWaiting) {
                vx::log("Broadcast: too many values waiting for the update engine: the oldest is dropped");
                arrived_.pop_front();
            }
            arrived_.push_back(std::move(r));
        }
    }
    bool queued = true;
    if (now) {
        const bool done = deliver(r, onItsThread, false);
        std::lock_guard lock(mutex_);
        updating_ = false;
        // deliver() moves the node out only after it has updateLock, so a refused value is still
        // whole. It goes to the front because it is older than whatever was queued during the
        // attempt.
        if (!done) arrived_.push_front(std::move(r));
        queued = !arrived_.empty();
    }
    delivered_.notify_all();
    // One drain() empties the whole queue, so a further posted one may find nothing and return at
    // once.
    if (queued) loop_->post([this] { drain(); });
}

void Broadcast::drain() {
    for (;;) {
        Received r;
        {
            std::unique_lock lock(mutex_);
            // The listener's thread may be handing over a value of its own; waiting for it keeps
            // the order and allows one hand-over at a time.
            delivered_.wait(lock, [&] { return !updating_ || dying_.load(); });
            if (dying_.load() || arrived_.empty()) return;
            r = std::move(arrived_.front());
            arrived_.pop_front();
            // Set before the lock is released, so that waitUntilDelivered() cannot find the queue
            // empty while this value is between queue and engine.
            updating_ = true;
        }
        // The packet's own listener, even when the channel was re-armed meanwhile.
        std::shared_ptr<BroadcastListener> listener = r.listener.lock();
        // A false answer is not retried: with waiting allowed it means that the broadcast dies or
        // the document is closed, and the value is dropped.
        deliver(r, listener.get(), true);
        {
            std::lock_guard lock(mutex_);
            updating_ = false;
        }
        delivered_.notify_all();
    }
}

bool Broadcast::deliver(Received& r, BroadcastListener* ackVia, bool wait) {
    VXDocument* doc = documentOfNode();
    if (!doc) {
        std::lock_guard lock(mutex_);
        installs_.push_back(std::move(r.node));
        return true;
    }
    // Taken before the value enters installs_, so a pass already under way cannot install it ahead
    // of the pass requested for it below.
    if (!takeUpdateLock(*doc, wait)) {
        // Given up (the broadcast dies, or a pass runs and the caller will queue it): a sender
        // still gets its acknowledgement when the value is dropped for good.
        if (wait && ackVia && r.connection) ackVia->acknowledge(r.connection, 0);
        return false;
    }
    {
        std::lock_guard lock(mutex_);
        installs_.push_back(std::move(r.node));
    }
    // The value is the engine's now: its pass installs it. The sender may go on meanwhile.
    if (ackVia && r.connection) ackVia->acknowledge(r.connection, 0);
    Quelcom* items[1] = {representant()};
    doc->propagatesUpdateWithChangedItems(items, false);  // the pass releases updateLock
    doc->updateViews();
    return true;
}

bool Broadcast::takeUpdateLock(VXDocument& doc, bool wait) const {
    if (!wait) return !doc.isClosed() && !dying_.load() && doc.updateLock().tryAcquire();
    while (!dying_.load()) {
        if (doc.isClosed()) return false;
        if (doc.updateLock().tryAcquireFor(kLockSlice)) {
            // shutDown() may have begun during the wait. No pass will follow in that case, so the
            // lock has to be given back here or the document could not update again.
            if (!dying_.load()) return true;
            doc.updateLock().release();
            return false;
        }
    }
    return false;
}

size_t Broadcast::waitingValues() const {
    std::lock_guard lock(mutex_);
    return arrived_.size() + installs_.size() + (updating_ ? 1 : 0);
}

bool Broadcast::waitUntilDelivered(Duration timeout) const {
    std::unique_lock lock(mutex_);
    // Values in installs_ are not waited for: they have been handed over, and only
    // performOperation() takes them out.
    return delivered_.wait_until(lock, deadlineAfter(timeout), [&] { return arrived_.empty() && !updating_; });
}

// --- state ------------------------------------------------------------------------------------

std::string Broadcast::currentChannel() const {
    std::lock_guard lock(netMutex_);
    return isArmed_ ? armed_.channel : std::string();
}

uint16_t Broadcast::listeningPort() const {
    std::lock_guard lock(netMutex_);
    return listener_ ? listener_->port() : 0;
}

bool Broadcast::isPublished() const { return published_.load(); }

size_t Broadcast::connectionCount() const {
    std::lock_guard lock(netMutex_);
    return talker_ ? talker_->connectionCount() : 0;
}

size_t Broadcast::liveThreadCount() noexcept { return liveThreads.load(); }

// performOperation() reads the switch at each run and compares it as part of Armed, so a change
// makes arm() tear down and set up again.
void Broadcast::setNetworkEnabled(bool enabled) noexcept { networkOn.store(enabled); }
bool Broadcast::networkEnabled() noexcept { return networkOn.load(); }

// --- the broadcast thread ---------------------------------------------------------------------

void Broadcast::startThread() {
    // Counted before the thread exists, because its own decrement could otherwise come first and
    // wrap the unsigned count. The handler below takes it back when creation fails.
    liveThreads.fetch_add(1);
    try {
        thread_ = std::make_unique<Thread>("Broadcast", kThreadStackBytes, [](RunLoop& loop) {
            loop.run();
            vx::log("Broadcast run loop did terminate");
            liveThreads.fetch_sub(1);
        });
        loop_ = thread_->runLoop();
    } catch (const std::exception& failure) {
        liveThreads.fetch_sub(1);
        logFailure("Broadcast thread", failure);
    }
}

void Broadcast::willDie() { shutDown(); }

void Broadcast::shutDown() {
    // Both willDie() and the destructor come here; the exchange lets only the first call do the
    // work.
    if (dying_.exchange(true)) return;
    delivered_.notify_all();
    // Comes before the thread is stopped, so that the listener and the talker are gone before the
    // run loop they post to ends.
    disarm();
    std::unique_ptr<Thread> thread = std::move(thread_);
    if (!thread) return;
    thread->stop();
    // A thread cannot join itself, so when the last step of the shutdown runs on the broadcast
    // thread it is detached instead.
    if (thread->isCurrent())
        thread->detach();
    else
        thread->join();  // a hand-over waiting for updateLock gives up within one slice
}

}  // namespace vx
