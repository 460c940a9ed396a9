#pragma once
// Carries node values over named channels. A broadcast with a "Source" operand is a sender: each
// time it runs it publishes the source's value on its channel. Without "Source" it is a
// receiver: when a value arrives its result shows a copy of that value, and it is handed to the
// document's update engine as changed. Inside the process values travel as notifications named
// "Send" + channel; between hosts over TCP connections found by service discovery in "local.".
// "Attributes" (a Data) gives "CHANNEL" (required), "SKIP", "SAMPLE", "RESTRICT TO" and "SYNC".
//
// Threads. The update thread runs performOperation, including the sends and their bounded waits
// for acknowledgements. Each broadcast has a thread with a run loop that hands received values to
// the update engine one at a time, in order, and serves discovery events; a receiver's listener
// has a thread of its own for its sockets. Nothing that receives ever waits for a pass on the
// thread that posts a value: values wait in a queue, so that a sender and a receiver in one
// document cannot wait for each other. A value is installed by the pass that its request starts.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <string>

#include "core/Operation.h"
#include "network/ServiceDiscovery.h"
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "platform/Ref.h"

namespace vx {

class BroadcastListener;
class BroadcastTalker;
class Quelcom;
class RunLoop;
class Thread;
class VXDocument;

class Broadcast : public Operation {
    VX_OBJECT(Broadcast)
public:
    static constexpr const char* kSourceKey = "Source";
    static constexpr const char* kAttributesKey = "Attributes";
    static constexpr const char* kServiceListDidChange = "BroadcastServiceListDidChange";

    Broadcast();
    ~Broadcast() override;

    Ref<Quelcom> initWithRepresentant(Quelcom* node) override;
    // Flavour 1 (receiver) without "Source", else 0; status 1 without "Attributes", 512 when it
    // is not a Data. Starts the broadcast thread at the first definition in a document.
    void updateDefinition() override;
    // Arms the channel (again when its name, the role or "RESTRICT TO" changed), then sends the
    // source's value, or installs the received value waiting for this pass. Answers 2 (1 while
    // the status is not 0 or without "CHANNEL").
    uint32_t performOperation() override;
    const Class& expectedResult() const override;
    // The operation is deleted: listening and talking stop, the thread ends and is joined.
    void willDie() override;

    // A value on the channel from this process (the notification's object).
    void receive(const Notification& note);
    // Services of the channel found by a sender (on other hosts and on this one).
    float queryLISTENERS() const;

    // --- state, for tests and tools ------------------------------------------------------------
    bool isReceiver() const noexcept { return flavor() == 1; }
    // "Send" + channel name while armed, else empty.
    std::string currentChannel() const;
    uint16_t listeningPort() const;  // 0 while not listening
    bool isPublished() const;
    size_t connectionCount() const;  // a sender's connections
    // Values received and not yet handed to the update engine, or handed and not yet installed.
    size_t waitingValues() const;
    // Waits until every value received so far has been handed to the update engine.
    bool waitUntilDelivered(Duration timeout) const;
    static size_t liveThreadCount() noexcept;

    // Whether the broadcasts of the process reach other hosts (the default): listen on a port,
    // publish their service and look for receivers. Off, every broadcast keeps its values inside
    // the process, as with "RESTRICT TO" "APPLICATION": a program that only reads and writes
    // documents turns it off before it loads one. A change takes effect at each broadcast's next run.
    static void setNetworkEnabled(bool enabled) noexcept;
    static bool networkEnabled() noexcept;

private:
    struct Received {
        Ref<Quelcom> node;
        uint64_t connection = 0;  // the connection to acknowledge after the update; 0 for none
        std::weak_ptr<BroadcastListener> listener;  // the listener of that connection
    };
    struct Armed {
        std::string channel;
        bool receiver = false;
        bool network = false;
        bool operator==(const Armed&) const = default;
    };

    void readAttributes();
    void arm(const Armed& wanted);
    void disarm();
    void startListening(const std::string& channel, uint64_t generation);
    void stopListening();
    void startTalking(const std::string& channel);
    void stopTalking();
    void publishFailed(int error, uint64_t generation);
    void postServiceCount(size_t count);
    void sendToRemoteHosts(Quelcom* source);

    // Receiving (any thread).
    void packetReceived(BroadcastListener& listener, uint64_t connection, std::span<const uint8_t> payload,
                        uint32_t length);
    bool takeSampleLocked();
    bool updateInProgressLocked() const { return updating_ || !arrived_.empty(); }
    void enqueue(Received r, BroadcastListener* onItsThread);
    // On the broadcast thread: hands the waiting values to the update engine, in order.
    void drain();
    // Hands one value to the update engine; `wait` false gives up at once when a pass runs.
    bool deliver(Received& r, BroadcastListener* ackVia, bool wait);
    bool takeUpdateLock(VXDocument& doc, bool wait) const;
    void startThread();
    void shutDown();
    VXDocument* documentOfNode() const;

    mutable std::mutex mutex_;
    mutable std::condition_variable delivered_;
    std::deque<Received> arrived_;      // waiting for their request
    std::deque<Ref<Quelcom>> installs_;  // requested, waiting for performOperation
    bool updating_ = false;              // a value is being handed to the update engine
    uint64_t delivering_ = 0;            // values taken out of arrived_ and not yet handed over
    float samplingRate_ = 0.0f;
    uint32_t currentSample_ = 0;
    bool skip_ = false;
    bool synced_ = false;
    bool appOnly_ = false;

    // Armed state: changed on the update thread (and by failures on the broadcast thread), under
    // netMutex_.
    mutable std::mutex netMutex_;
    Armed armed_;
    bool isArmed_ = false;
    uint64_t generation_ = 0;  // grows at every arming, so that late events of an older one are ignored
    std::shared_ptr<BroadcastListener> listener_;
    std::unique_ptr<ServiceDiscovery::Handle> publication_;
    std::atomic<bool> published_{false};
    std::shared_ptr<BroadcastTalker> talker_;
    ObserverToken channelToken_;

    std::unique_ptr<Thread> thread_;  // update thread only
    // The broadcast thread's loop: set once, before any other thread can read it.
    std::shared_ptr<RunLoop> loop_;
    std::atomic<bool> dying_{false};
};

}  // namespace vx
