#pragma once
// Notifications by name: observers register for a name (or any) and an object (or any), and a post
// calls the matching observers synchronously on the posting thread, in registration order.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vx {

class Object;

struct Notification {
    const std::string& name;
    Object* object;    // the sender, or none
    Object* userInfo;  // extra data, or none
};

class NotificationCenter;

// Unregisters its observer when destroyed (or reset).
class ObserverToken {
public:
    ObserverToken() = default;
    ObserverToken(NotificationCenter* center, uint64_t id) : center_(center), id_(id) {}
    ObserverToken(ObserverToken&& other) noexcept;
    ObserverToken& operator=(ObserverToken&& other) noexcept;
    ObserverToken(const ObserverToken&) = delete;
    ObserverToken& operator=(const ObserverToken&) = delete;
    ~ObserverToken() { reset(); }

    void reset();
    uint64_t id() const { return id_; }
    explicit operator bool() const { return center_ != nullptr; }

private:
    NotificationCenter* center_ = nullptr;
    uint64_t id_ = 0;
};

class NotificationCenter {
public:
    using Observer = std::function<void(const Notification&)>;

    NotificationCenter() = default;
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // The process-wide centre.
    static NotificationCenter& defaultCenter();

    // Registers an observer for name (empty: every name) and object (none: every sender); answers
    // its id for removeObserver().
    uint64_t addObserver(std::string name, const Object* object, Observer observer);
    // The same, unregistered by the token's destructor.
    [[nodiscard]] ObserverToken observe(std::string name, const Object* object, Observer observer);
    // After this returns the observer is never called again: a delivery that already copied it
    // skips it, and a call under way on another thread is waited for (a call under way on this
    // thread, the observer removing itself, is not). Unknown ids are ignored.
    void removeObserver(uint64_t id);

    // Calls every matching observer on this thread. An observer that fails is logged; the others
    // still run.
    void post(const std::string& name, Object* object = nullptr, Object* userInfo = nullptr);

    size_t observerCount() const;

private:
    struct Entry;

    // Observers by id, which is their registration order.
    using Entries = std::map<uint64_t, std::shared_ptr<Entry>>;

    mutable std::mutex mutex_;
    // Those of one name, and those of every name: a post reads only the two that can match, so
    // that observers of other names (three per timer node) cost it nothing.
    std::unordered_map<std::string, Entries> byName_;
    Entries anyName_;
    std::unordered_map<uint64_t, std::string> nameOf_;  // every observer's name, for removal
    uint64_t nextId_ = 1;
};

}  // namespace vx
