// Service discovery through the system's Avahi daemon: one client per process on Avahi's own
// polling thread. Calls from other threads hold the poll's lock; events run on that thread with
// the lock held, so a handle freed under the lock gets no event afterwards.
#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-client/publish.h>
#include <avahi-common/domain.h>
#include <avahi-common/error.h>
#include <avahi-common/thread-watch.h>

#include <arpa/inet.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "network/ServiceDiscovery.h"
#include "platform/Log.h"

namespace vx {

namespace {

// True while one of the handle events below runs on this thread. Lock reads it to avoid taking a
// lock the thread already holds.
thread_local bool onAvahiThread = false;

// Folds Avahi's codes into the few that callers know: a daemon or network that is away becomes
// kCannotProcessNow, a malformed name, type or port kBadArgument. Codes not listed become
// kUnknown.
int errorFromAvahi(int avahiError) {
    switch (avahiError) {
    case AVAHI_ERR_COLLISION:
        return ServiceDiscovery::kCollision;
    case AVAHI_ERR_NOT_FOUND:
        return ServiceDiscovery::kNotFound;
    case AVAHI_ERR_NO_DAEMON:
    case AVAHI_ERR_DISCONNECTED:
    case AVAHI_ERR_BAD_STATE:
    case AVAHI_ERR_NO_NETWORK:
    case AVAHI_ERR_TIMEOUT:
        return ServiceDiscovery::kCannotProcessNow;
    case AVAHI_ERR_INVALID_HOST_NAME:
    case AVAHI_ERR_INVALID_DOMAIN_NAME:
    case AVAHI_ERR_INVALID_SERVICE_NAME:
    case AVAHI_ERR_INVALID_SERVICE_TYPE:
    case AVAHI_ERR_INVALID_PORT:
    case AVAHI_ERR_INVALID_ARGUMENT:
    case AVAHI_ERR_INVALID_FLAGS:
    case AVAHI_ERR_INVALID_SERVICE_SUBTYPE:
        return ServiceDiscovery::kBadArgument;
    case AVAHI_ERR_INVALID_CONFIG:
        return ServiceDiscovery::kImproperConfiguration;
    default:
        return ServiceDiscovery::kUnknown;
    }
}

// Avahi wants types and domains without the final dot.
std::string withoutFinalDot(std::string s) {
    // "_http._tcp." becomes "_http._tcp"; a lone "." stays, since removing it would leave an empty
    // name.
    if (s.size() > 1 && s.back() == '.') s.pop_back();
    return s;
}

// Handles hold a shared_ptr to this object, so it outlives them and must itself be owned by a
// shared_ptr.
class AvahiDiscovery final : public ServiceDiscovery, public std::enable_shared_from_this<AvahiDiscovery> {
public:
    AvahiDiscovery() = default;
    ~AvahiDiscovery() override {
        // The order matters: the thread is stopped first, so no event runs and no lock is needed;
        // the clients go next, as they still use the poll; the poll goes last.
        if (poll_) avahi_threaded_poll_stop(poll_);
        for (AvahiClient* c : clients_) avahi_client_free(c);
        if (poll_) avahi_threaded_poll_free(poll_);
    }

    // Holds the poll's lock, except on Avahi's own thread (inside an event), which holds it.
    class Lock {
    public:
        // The poll's lock is not recursive, so taking it again inside an event would hang or
        // abort. The choice is made once and kept in poll_, so the destructor matches it even if
        // the flag changes in between.
        explicit Lock(AvahiThreadedPoll* poll) : poll_(onAvahiThread ? nullptr : poll) {
            if (poll_) avahi_threaded_poll_lock(poll_);
        }
        ~Lock() {
            if (poll_) avahi_threaded_poll_unlock(poll_);
        }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        AvahiThreadedPoll* poll_;
    };

    // Empty when there is no client or Avahi gives no name. The text belongs to the client, so it
    // is copied into the result before the lock is released.
    std::string hostName() override {
        std::lock_guard guard(mutex_);
        AvahiClient* c = client();
        if (!c) return {};
        Lock lock(poll_);
        const char* name = avahi_client_get_host_name(c);
        return name ? name : "";
    }

    std::unique_ptr<Handle> publish(const std::string& name, const std::string& type, uint16_t port,
                                    PublishEvents events, int& error) override;
    std::unique_ptr<Handle> browse(const std::string& type, BrowseEvents events, int& error) override;
    std::unique_ptr<Handle> resolve(const Service& service, ResolveEvents events, int& error) override;

    // Read by handles without mutex_: the poll exists before the first handle is made and does not
    // change until the discovery is destroyed.
    AvahiThreadedPoll* poll() const { return poll_; }

private:
    // The client, made (again, after the daemon went away) on demand. Under mutex_.
    AvahiClient* client() {
        // A failed client is not used again; the next call made under mutex_ replaces it.
        if (live_ && !failed_) return live_;
        if (!poll_) {
            poll_ = avahi_threaded_poll_new();
            if (!poll_) return nullptr;
            // If the thread won't start, the poll is undone completely, so a later call begins
            // afresh instead of using a poll that never runs.
            if (avahi_threaded_poll_start(poll_) < 0) {
                avahi_threaded_poll_free(poll_);
                poll_ = nullptr;
                return nullptr;
            }
        }
        // The thread is already running at this point, so making a client on its poll needs the
        // lock.
        Lock lock(poll_);
        int error = 0;
        // Cleared before the call, not after: avahi_client_new can run clientEvent before it
        // returns, and a failure reported there must not be erased.
        failed_ = false;
        // Without flags the call fails when the daemon is not running, rather than waiting for it.
        // The caller then reports kCannotProcessNow and may try again.
        AvahiClient* c = avahi_client_new(avahi_threaded_poll_get(poll_), AvahiClientFlags(0), &AvahiDiscovery::clientEvent,
                                          this, &error);
        if (!c) {
            // Logged once per outage; the flag is cleared when a client is made again.
            if (!reported_) vx::log(std::string("Service discovery is unavailable: ") + avahi_strerror(error));
            reported_ = true;
            return nullptr;
        }
        // A failed client may still own objects of live handles: it is freed with the discovery.
        clients_.push_back(c);
        live_ = c;
        reported_ = false;
        return c;
    }

    // Just notes the failure. Replacing the client is left to client(), because freeing it inside
    // its own event would pull it from under Avahi.
    static void clientEvent(AvahiClient*, AvahiClientState state, void* self) {
        if (state == AVAHI_CLIENT_FAILURE) static_cast<AvahiDiscovery*>(self)->failed_ = true;
    }

    // Guards the making and choice of the client. Where both are needed, it is taken before the
    // poll's lock.
    std::mutex mutex_;
    AvahiThreadedPoll* poll_ = nullptr;
    AvahiClient* live_ = nullptr;
    std::vector<AvahiClient*> clients_;
    // Atomic because clientEvent sets it on Avahi's thread while client() reads it before taking
    // the poll's lock.
    std::atomic<bool> failed_{false};
    bool reported_ = false;

    friend class PublishHandle;
    friend class BrowseHandle;
    friend class ResolveHandle;
};

// Marks Avahi's thread while our code runs in an event.
struct OnAvahiThread {
    // Not counted: the destructor simply clears the flag, so marks must not be nested.
    OnAvahiThread() { onAvahiThread = true; }
    ~OnAvahiThread() { onAvahiThread = false; }
};

// What every handle holds: its owner (which keeps Avahi's poll alive), the caller's events and
// the Avahi object it made, freed under the poll's lock so that no event of it runs meanwhile.
template <class Events, class Avahi, int (*Free)(Avahi*)>
class AvahiHandle : public ServiceDiscovery::Handle {
public:
    AvahiHandle(std::shared_ptr<AvahiDiscovery> owner, Events events)
        : owner_(std::move(owner)), events_(std::move(events)) {}
    ~AvahiHandle() override {
        // The lock is released at the end of this body, while owner_ still holds the poll. owner_
        // is declared first and so destroyed last of the members.
        AvahiDiscovery::Lock lock(owner_->poll());
        // Null when Avahi refused to make the object or the arguments were rejected before that.
        if (avahi_) Free(avahi_);
    }
    std::shared_ptr<AvahiDiscovery> owner_;
    Events events_;
    // Owned by the handle. Set after Avahi's constructor call returns, so an event during that
    // call still finds it null.
    Avahi* avahi_ = nullptr;
};

class PublishHandle final : public AvahiHandle<ServiceDiscovery::PublishEvents, AvahiEntryGroup, avahi_entry_group_free> {
public:
    using AvahiHandle::AvahiHandle;
    // Reports the final states; the states before and during registration pass without an event.
    static void event(AvahiEntryGroup* group, AvahiEntryGroupState state, void* data) {
        OnAvahiThread mark;
        auto* self = static_cast<PublishHandle*>(data);
        if (state == AVAHI_ENTRY_GROUP_ESTABLISHED) {
            if (self->events_.published) self->events_.published();
        } else if (state == AVAHI_ENTRY_GROUP_COLLISION) {
            if (self->events_.failed) self->events_.failed(ServiceDiscovery::kCollision);
        } else if (state == AVAHI_ENTRY_GROUP_FAILURE) {
            // Uses the group passed in, not self->avahi_: Avahi calls this for the first time from
            // within avahi_entry_group_new, before the handle has the pointer.
            const int e = avahi_client_errno(avahi_entry_group_get_client(group));
            if (self->events_.failed) self->events_.failed(errorFromAvahi(e));
        }
    }
};

class BrowseHandle final : public AvahiHandle<ServiceDiscovery::BrowseEvents, AvahiServiceBrowser, avahi_service_browser_free> {
public:
    using AvahiHandle::AvahiHandle;
    static void event(AvahiServiceBrowser* browser, AvahiIfIndex, AvahiProtocol, AvahiBrowserEvent event,
                      const char* name, const char* type, const char* domain, AvahiLookupResultFlags flags,
                      void* data) {
        OnAvahiThread mark;
        auto* self = static_cast<BrowseHandle*>(data);
        // Built on demand, as Avahi passes null names with events that concern no single service.
        // The strings are copied because Avahi's are valid just during the event.
        const auto service = [&] {
            return ServiceDiscovery::Service{name ? name : "", type ? type : "", domain ? domain : ""};
        };
        switch (event) {
        case AVAHI_BROWSER_NEW:
            // The flag tells the caller that the service was announced by this machine itself.
            if (self->events_.found) self->events_.found(service(), (flags & AVAHI_LOOKUP_RESULT_LOCAL) != 0);
            break;
        case AVAHI_BROWSER_REMOVE:
            if (self->events_.removed) self->events_.removed(service());
            break;
        // The first round of answers is in, but browsing goes on: found and removed may still come
        // later.
        case AVAHI_BROWSER_ALL_FOR_NOW:
            if (self->events_.allForNow) self->events_.allForNow();
            break;
        case AVAHI_BROWSER_FAILURE:
            if (self->events_.failed)
                self->events_.failed(errorFromAvahi(avahi_client_errno(avahi_service_browser_get_client(browser))));
            break;
        // Says just that Avahi's cached entries have been delivered, so callers are not told.
        case AVAHI_BROWSER_CACHE_EXHAUSTED:
            break;
        }
    }
};

class ResolveHandle final : public AvahiHandle<ServiceDiscovery::ResolveEvents, AvahiServiceResolver, avahi_service_resolver_free> {
public:
    using AvahiHandle::AvahiHandle;
    static void event(AvahiServiceResolver*, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent event, const char* name,
                      const char* type, const char* domain, const char* host, const AvahiAddress* address,
                      uint16_t port, AvahiStringList*, AvahiLookupResultFlags, void* data) {
        OnAvahiThread mark;
        auto* self = static_cast<ResolveHandle*>(data);
        ServiceDiscovery::Service service{name ? name : "", type ? type : "", domain ? domain : ""};
        // An answer without an IPv4 address counts as a failure: it goes to the branch below and
        // is reported as kNotFound, while Avahi's own failure becomes kUnknown.
        if (event == AVAHI_RESOLVER_FOUND && address && address->proto == AVAHI_PROTO_INET) {
            sockaddr_in a{};
            a.sin_family = AF_INET;
            // Avahi gives the port in host byte order but the address in network order, so just
            // the port is swapped. Port 7000 is 0x1B58 and is stored as the bytes 1B 58.
            a.sin_port = htons(port);
            a.sin_addr.s_addr = address->data.ipv4.address;
            if (self->events_.resolved) self->events_.resolved(service, host ? host : "", a);
        } else if (self->events_.failed) {
            self->events_.failed(service, event == AVAHI_RESOLVER_FOUND ? ServiceDiscovery::kNotFound
                                                                        : ServiceDiscovery::kUnknown);
        }
    }
};

std::unique_ptr<ServiceDiscovery::Handle> AvahiDiscovery::publish(const std::string& name, const std::string& type,
                                                                  uint16_t port, PublishEvents events, int& error) {
    std::lock_guard guard(mutex_);
    AvahiClient* c = client();
    if (!c) {
        error = kCannotProcessNow;
        return nullptr;
    }
    // Made before the lock so that it is destroyed after it. On an early return the lock is
    // released first and the handle's destructor can take it again; in the other order the thread
    // would block on itself.
    auto handle = std::make_unique<PublishHandle>(shared_from_this(), std::move(events));
    Lock lock(poll_);
    const std::string t = withoutFinalDot(type);
    // Checked here so that bad input gives kBadArgument without asking the daemon. The strict
    // check wants the form "_http._tcp"; a name must be non-empty and fit one DNS label, 63 bytes.
    if (!avahi_is_valid_service_type_strict(t.c_str()) || !avahi_is_valid_service_name(name.c_str())) {
        error = kBadArgument;
        return nullptr;
    }
    handle->avahi_ = avahi_entry_group_new(c, &PublishHandle::event, handle.get());
    if (!handle->avahi_) {
        error = errorFromAvahi(avahi_client_errno(c));
        return nullptr;
    }
    // The null host stands for this machine, and the last null ends an empty list of TXT strings.
    // The port is passed in host byte order.
    int r = avahi_entry_group_add_service(handle->avahi_, AVAHI_IF_UNSPEC, AVAHI_PROTO_INET, AvahiPublishFlags(0),
                                          name.c_str(), t.c_str(), "local", nullptr, port, nullptr);
    // Adding just fills the group; nothing is announced until the commit. After a failed add the
    // commit is skipped and r keeps the first error.
    if (r >= 0) r = avahi_entry_group_commit(handle->avahi_);
    if (r < 0) {
        error = errorFromAvahi(r);
        return nullptr;  // the handle frees the group
    }
    // The service is not announced yet: the outcome arrives through published or failed. `error`
    // is not written on success, so callers must test the handle.
    return handle;
}

std::unique_ptr<ServiceDiscovery::Handle> AvahiDiscovery::browse(const std::string& type, BrowseEvents events,
                                                                 int& error) {
    std::lock_guard guard(mutex_);
    AvahiClient* c = client();
    if (!c) {
        error = kCannotProcessNow;
        return nullptr;
    }
    // Before the lock, for the same reason as in publish: an early return must release the lock
    // before the handle is destroyed.
    auto handle = std::make_unique<BrowseHandle>(shared_from_this(), std::move(events));
    Lock lock(poll_);
    const std::string t = withoutFinalDot(type);
    if (!avahi_is_valid_service_type_strict(t.c_str())) {
        error = kBadArgument;
        return nullptr;
    }
    // IPv4 only: receivers listen on IPv4, and each service is then seen once per interface.
    handle->avahi_ = avahi_service_browser_new(c, AVAHI_IF_UNSPEC, AVAHI_PROTO_INET, t.c_str(), "local",
                                                 AvahiLookupFlags(0), &BrowseHandle::event, handle.get());
    if (!handle->avahi_) {
        error = errorFromAvahi(avahi_client_errno(c));
        return nullptr;
    }
    // From here on services arrive through the events, which may begin before the caller has
    // stored the handle.
    return handle;
}

std::unique_ptr<ServiceDiscovery::Handle> AvahiDiscovery::resolve(const Service& service, ResolveEvents events,
                                                                  int& error) {
    std::lock_guard guard(mutex_);
    AvahiClient* c = client();
    if (!c) {
        error = kCannotProcessNow;
        return nullptr;
    }
    // Again before the lock, so that a refusal below does not destroy the handle while the lock is
    // held.
    auto handle = std::make_unique<ResolveHandle>(shared_from_this(), std::move(events));
    Lock lock(poll_);
    // Asks over IPv4 and for an IPv4 address, the one kind ResolveHandle::event accepts. The
    // strings made by withoutFinalDot live until the call returns.
    handle->avahi_ = avahi_service_resolver_new(c, AVAHI_IF_UNSPEC, AVAHI_PROTO_INET, service.name.c_str(),
                                                   withoutFinalDot(service.type).c_str(),
                                                   withoutFinalDot(service.domain).c_str(), AVAHI_PROTO_INET,
                                                   AvahiLookupFlags(0), &ResolveHandle::event, handle.get());
    if (!handle->avahi_) {
        // Names and types are not checked beforehand here; a refusal by Avahi is translated
        // instead, so a malformed type still gives kBadArgument.
        error = errorFromAvahi(avahi_client_errno(c));
        return nullptr;
    }
    return handle;
}

}  // namespace

// make_shared is required, as publish, browse and resolve call shared_from_this. Avahi is not
// contacted until the first request.
std::shared_ptr<ServiceDiscovery> makeAvahiDiscovery() { return std::make_shared<AvahiDiscovery>(); }

}  // namespace vx
