/*
 * Finds the receivers of a channel and sends packets to them over TCP, one receiver after another.
 * Discovery events pass through post() to the run loop, where they change entries_, and a service
 * that resolves and connects also gets a link in links_. send() walks links_ under linkMutex_ from
 * a different thread and leaves the matching change of entries_ to a posted task. A shared_ptr
 * must own the object before start(), because the event handlers reach it through
 * weak_from_this().
 */
#include "network/BroadcastTalker.h"

#include "network/PacketFraming.h"
#include "network/ServiceNames.h"
#include "platform/Log.h"
#include "platform/RunLoop.h"

namespace vx {

// host_ is read through the member discovery_, since the parameter has been moved from by then.
// This relies on discovery_ being declared before host_ in the class.
BroadcastTalker::BroadcastTalker(std::shared_ptr<ServiceDiscovery> discovery, std::string channel,
                                 std::shared_ptr<RunLoop> loop, CountChanged countChanged)
    : discovery_(std::move(discovery)),
      channel_(std::move(channel)),
      host_(discovery_->hostName()),
      loop_(loop),
      countChanged_(std::move(countChanged)) {}

BroadcastTalker::~BroadcastTalker() { stop(); }

// The separators keep name "ab" with type "c" apart from name "a" with type "bc".
BroadcastTalker::Key BroadcastTalker::keyOf(const ServiceDiscovery::Service& s) {
    return s.name + '\n' + s.type + '\n' + s.domain;
}

bool BroadcastTalker::start() {
    const std::string type = serviceNames::serviceType(channel_);
    if (!serviceNames::isValidType(type)) {
        logf("Broadcast: the channel %s gives no valid service type: values stay in this process", channel_.c_str());
        return false;
    }
    // Weak, so that handlers stored in the discovery do not keep the talker alive. An event that
    // comes after its end is dropped.
    std::weak_ptr<BroadcastTalker> weak = weak_from_this();
    auto onLoop = [weak](std::function<void(BroadcastTalker&)> task) {
        if (auto self = weak.lock()) self->post(std::move(task));
    };
    ServiceDiscovery::BrowseEvents events;
    events.found = [onLoop](const ServiceDiscovery::Service& s, bool local) {
        onLoop([s, local](BroadcastTalker& t) { t.found(s, local); });
    };
    events.removed = [onLoop](const ServiceDiscovery::Service& s) {
        onLoop([s](BroadcastTalker& t) { t.removed(s); });
    };
    events.allForNow = [onLoop] {
        onLoop([](BroadcastTalker& t) {
            // Stays true from here on. Until then found() and removed() update count_ without
            // announcing it, so the first listing does not cause a call for each service.
            t.listComplete_ = true;
            t.recount(true);
        });
    };
    events.failed = [](int error) { logf("Broadcast: browsing failed: %s", ServiceDiscovery::errorText(error)); };
    int error = 0;
    std::unique_ptr<ServiceDiscovery::Handle> handle = discovery_->browse(type, std::move(events), error);
    if (!handle) {
        logf("Broadcast: cannot browse for %s: %s", type.c_str(), ServiceDiscovery::errorText(error));
        return false;
    }
    std::lock_guard lock(eventMutex_);
    browsing_ = std::move(handle);
    return true;
}

void BroadcastTalker::stop() {
    std::unique_ptr<ServiceDiscovery::Handle> browsing;
    {
        // An announcement holds this mutex while it runs, so stop() waits for it and a later one
        // sees stopped_. The mutex is not recursive: calling stop() from countChanged_ would
        // deadlock.
        std::lock_guard lock(eventMutex_);
        stopped_ = true;
        browsing = std::move(browsing_);
    }
    browsing.reset();  // outside our locks: it waits for an event under way
    std::vector<Link> links;
    {
        // Waits for a send() under way, which holds this mutex throughout. The descriptors are
        // closed when links goes out of scope, after the mutex is released.
        std::lock_guard lock(linkMutex_);
        links.swap(links_);
    }
    count_.store(0);
}

void BroadcastTalker::post(std::function<void(BroadcastTalker&)> task) {
    std::shared_ptr<RunLoop> loop = loop_.lock();
    if (!loop) return;
    std::weak_ptr<BroadcastTalker> weak = weak_from_this();
    loop->post([weak, task = std::move(task)] {
        std::shared_ptr<BroadcastTalker> self = weak.lock();
        if (!self) return;
        {
            // Released again before the task runs, because recount() takes the same mutex and
            // would deadlock if it were still held.
            std::lock_guard lock(self->eventMutex_);
            if (self->stopped_) return;
        }
        task(*self);
    });
}

void BroadcastTalker::found(const ServiceDiscovery::Service& s, bool local) {
    // The first sighting creates the entry with instances 0. A service seen on two interfaces goes
    // 0, 1, 2, is resolved at the first step only, and is forgotten when the second removal brings
    // it back to 0.
    Entry& e = entries_[keyOf(s)];
    if (e.instances++ > 0) return;  // seen already on another interface
    // An internal entry adds to the count but is not resolved. The name test also catches a
    // receiver of this host that discovery did not mark as local.
    e.internal = local || serviceNames::isOwnReceiverName(s.name, host_, channel_);
    if (!e.internal) {
        logf("Service found : Resolving %s", s.name.c_str());
        std::weak_ptr<BroadcastTalker> weak = weak_from_this();
        ServiceDiscovery::ResolveEvents events;
        events.resolved = [weak](const ServiceDiscovery::Service& r, const std::string&, const sockaddr_in& a) {
            if (auto self = weak.lock()) self->post([r, a](BroadcastTalker& t) { t.resolved(r, a); });
        };
        events.failed = [](const ServiceDiscovery::Service&, int) { vx::log("netService didNotResolve"); };
        int error = 0;
        e.resolving = discovery_->resolve(s, std::move(events), error);
        if (!e.resolving) vx::log("netService didNotResolve");
    }
    recount(listComplete_);
}

void BroadcastTalker::resolved(const ServiceDiscovery::Service& s, const sockaddr_in& address) {
    auto it = entries_.find(keyOf(s));
    if (it == entries_.end() || it->second.internal) return;
    Entry& e = it->second;
    // A service may resolve to several addresses, and further results can be queued before the
    // handle is destroyed. The first one that connects is kept, so a service gets one link.
    if (e.connected) {
        vx::log("Resolve service already resolved");
        return;
    }
    std::string why;
    // Can block the run loop for up to kConnectTimeout. linkMutex_ is not held here, so send()
    // goes on serving the existing links meanwhile.
    sockets::Descriptor fd = sockets::connectTo(address, kConnectTimeout, kAcknowledgeTimeout, &why);
    // The handle may be destroyed here because this is a posted task, not the handler whose event
    // brought the address.
    e.resolving.reset();
    if (!fd) {
        logf("Broadcast: cannot connect to %s at %s (%s)", s.name.c_str(), sockets::describe(address).c_str(),
             why.c_str());
        // This ends the life of e as well. A later removed() for the service finds no entry and
        // returns.
        entries_.erase(it);
        recount(true);
        return;
    }
    e.connected = true;
    logf("Connected to service %s", s.name.c_str());
    std::lock_guard lock(linkMutex_);
    links_.push_back({s, std::move(fd)});
    std::string list;
    for (const Link& l : links_) list += (list.empty() ? "" : ", ") + l.service.name;
    logf("Connections : (%s)", list.c_str());
}

void BroadcastTalker::removed(const ServiceDiscovery::Service& s) {
    logf("Removing netService %s", s.name.c_str());
    auto it = entries_.find(keyOf(s));
    if (it == entries_.end()) return;
    if (--it->second.instances > 0) return;
    forget(s);
    recount(listComplete_);
}

void BroadcastTalker::forget(const ServiceDiscovery::Service& s) {
    entries_.erase(keyOf(s));
    // Declared before the lock and so destroyed after it: the socket is closed once linkMutex_ is
    // free. When send() has already dropped the link, the loop finds nothing and only the entry
    // goes.
    sockets::Descriptor closing;
    std::lock_guard lock(linkMutex_);
    for (auto l = links_.begin(); l != links_.end(); ++l)
        if (l->service == s) {
            closing = std::move(l->fd);
            links_.erase(l);
            break;
        }
}

void BroadcastTalker::recount(bool announce) {
    count_.store(entries_.size());
    if (!announce || !countChanged_) return;
    // Held during the callback, which is what lets stop() promise that no count follows it.
    std::lock_guard lock(eventMutex_);
    if (!stopped_) countChanged_(entries_.size());
}

size_t BroadcastTalker::connectionCount() const {
    std::lock_guard lock(linkMutex_);
    return links_.size();
}

// Works in lock step: a link must return its 4 bytes before the next link is served, so a slow
// receiver delays those after it, and linkMutex_ stays held all that time. A link that fails to
// take the packet or to answer is erased at once.
void BroadcastTalker::send(std::span<const uint8_t> packet) {
    std::vector<ServiceDiscovery::Service> bad;
    {
        std::lock_guard lock(linkMutex_);
        if (links_.empty()) return;
        logf("Packet sent with %d bytes", int(packet.size()));
        for (auto l = links_.begin(); l != links_.end();) {
            bool ok = sockets::sendAll(l->fd.get(), packet);
            if (ok) {
                uint8_t ack[4];
                ok = sockets::readExact(l->fd.get(), ack);
                if (!ok) vx::log("Failed to synchronize Broadcast");
            }
            if (ok) {
                ++l;
                continue;
            }
            vx::log("Closing bad connection");
            bad.push_back(l->service);
            l = links_.erase(l);
        }
        vx::log("Sent data");
    }
    // entries_ belongs to the run loop, so the entries of dropped links are removed there and the
    // new count is announced from there.
    for (const auto& s : bad) post([s](BroadcastTalker& t) {
            t.forget(s);
            t.recount(true);
        });
}

}  // namespace vx
