/*
 * Registers observers and calls those that match a post. An entry is filed under its name, or in a
 * separate map when it wants every name; post() collects matches from both maps under the center's
 * mutex and calls them after releasing it. Each entry has its own mutex, an active flag and a list
 * of the threads inside it, which removeObserver() uses to wait for running calls. The center's
 * mutex and an entry's are never held together, nor is either held during a call, so an observer
 * may add, remove or post.
 */
#include "platform/NotificationCenter.h"

#include <algorithm>
#include <condition_variable>
#include <thread>
#include <utility>

#include "platform/Log.h"

namespace vx {

struct NotificationCenter::Entry {
    uint64_t id;
    std::string name;
    const Object* object;
    Observer observer;

    std::mutex mutex;
    std::condition_variable idle;
    bool active = true;
    // A thread is listed once per nested call, as when an observer posts a notification that
    // reaches itself.
    std::vector<std::thread::id> callers;  // threads inside the observer now

    bool matches(const std::string& n, const Object* o) const {
        return (name.empty() || name == n) && (object == nullptr || object == o);
    }
};

ObserverToken::ObserverToken(ObserverToken&& other) noexcept
    : center_(std::exchange(other.center_, nullptr)), id_(std::exchange(other.id_, 0)) {}

ObserverToken& ObserverToken::operator=(ObserverToken&& other) noexcept {
    if (this != &other) {
        // Removes the observer held so far, which may wait for a call running on another thread.
        reset();
        center_ = std::exchange(other.center_, nullptr);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

void ObserverToken::reset() {
    // The pointer is cleared before the removal, so a second reset() does nothing.
    if (NotificationCenter* center = std::exchange(center_, nullptr)) center->removeObserver(id_);
    id_ = 0;
}

NotificationCenter& NotificationCenter::defaultCenter() {
    // Never destroyed: threads may post while the process exits.
    static auto* center = new NotificationCenter();
    return *center;
}

uint64_t NotificationCenter::addObserver(std::string name, const Object* object, Observer observer) {
    auto entry = std::make_shared<Entry>();
    entry->name = std::move(name);
    entry->object = object;
    entry->observer = std::move(observer);
    std::lock_guard lock(mutex_);
    entry->id = nextId_++;
    nameOf_.emplace(entry->id, entry->name);
    Entries& entries = entry->name.empty() ? anyName_ : byName_[entry->name];
    // Ids only grow, so a new entry belongs at the end and the map stays in registration order.
    entries.emplace_hint(entries.end(), entry->id, entry);
    return entry->id;
}

ObserverToken NotificationCenter::observe(std::string name, const Object* object, Observer observer) {
    return ObserverToken(this, addObserver(std::move(name), object, std::move(observer)));
}

void NotificationCenter::removeObserver(uint64_t id) {
    std::shared_ptr<Entry> entry;
    {
        std::lock_guard lock(mutex_);
        auto named = nameOf_.find(id);
        if (named == nameOf_.end()) return;
        const bool anyName = named->second.empty();
        auto bucket = anyName ? byName_.end() : byName_.find(named->second);
        Entries& entries = anyName ? anyName_ : bucket->second;
        auto it = entries.find(id);
        entry = std::move(it->second);
        entries.erase(it);
        // Dropping emptied buckets keeps byName_ from growing with names that nobody observes now.
        if (!anyName && entries.empty()) byName_.erase(bucket);
        nameOf_.erase(named);
    }
    const auto self = std::this_thread::get_id();
    std::unique_lock lock(entry->mutex);
    entry->active = false;
    entry->idle.wait(lock, [&] {
        return std::all_of(entry->callers.begin(), entry->callers.end(), [&](auto t) { return t == self; });
    });
}

void NotificationCenter::post(const std::string& name, Object* object, Object* userInfo) {
    std::vector<std::shared_ptr<Entry>> matching;
    {
        std::lock_guard lock(mutex_);
        // The observers of this name and those of every name, merged in registration order.
        static const Entries none;
        auto bucket = byName_.find(name);
        const Entries& named = bucket == byName_.end() ? none : bucket->second;
        const Entries& any = anyName_;
        auto a = named.begin(), b = any.begin();
        while (a != named.end() || b != any.end()) {
            // Takes the smaller id of the two heads: named ids 2 and 5 with any-name id 3 come out
            // as 2, 3, 5.
            const bool fromNamed = b == any.end() || (a != named.end() && a->first < b->first);
            const std::shared_ptr<Entry>& entry = fromNamed ? (a++)->second : (b++)->second;
            if (entry->matches(name, object)) matching.push_back(entry);
        }
    }
    const Notification note{name, object, userInfo};
    const auto self = std::this_thread::get_id();
    for (const auto& entry : matching) {
        {
            std::lock_guard lock(entry->mutex);
            // The observer may have been removed since the list was collected. Testing the flag
            // and listing the thread under one lock means removeObserver() either finds this
            // thread or has already stopped the call.
            if (!entry->active) continue;
            entry->callers.push_back(self);
        }
        // guard() swallows an observer's exception, so the thread is still taken off the list
        // below.
        guard(name, [&] { entry->observer(note); });
        std::lock_guard lock(entry->mutex);
        // Erases a single occurrence, so a nested post leaves the outer call's mark in place.
        entry->callers.erase(std::find(entry->callers.begin(), entry->callers.end(), self));
        entry->idle.notify_all();
    }
}

size_t NotificationCenter::observerCount() const {
    std::lock_guard lock(mutex_);
    return nameOf_.size();
}

}  // namespace vx
