/*
 * Keeps three tables under one mutex: targets by view, and runtime objects and Qt objects by
 * string key. Adding a view also connects its destroyed signal to viewDestroyed, which takes the
 * entry out again. Target references removed from the table are moved into locals and released
 * after the lock, and signals are connected and disconnected outside it too.
 */
#include "render/Associates.h"

#include <utility>

namespace vx {

void Associates::setTarget(QObject* view, Ref<Object> target) {
    if (!view) return;
    const bool removing = !target;
    // Releasing the last reference may run a destructor that calls back into this table, and the
    // mutex is not recursive.
    Ref<Object> dropped;  // released outside the lock
    bool added = false;
    {
        std::lock_guard lock(mutex_);
        auto it = targets_.find(view);
        if (removing) {
            if (it == targets_.end()) return;
            dropped = std::move(it->second);
            targets_.erase(it);
        } else if (it != targets_.end()) {
            // The view is already connected, so a replacement leaves added false and no second
            // connection is made.
            dropped = std::exchange(it->second, std::move(target));
        } else {
            targets_.emplace(view, std::move(target));
            added = true;
        }
    }
    if (removing) disconnect(view, &QObject::destroyed, this, nullptr);
    // A direct connection runs the slot inside the view's destructor, before its address can be
    // reused for another key.
    if (added) connect(view, &QObject::destroyed, this, &Associates::viewDestroyed, Qt::DirectConnection);
}

// The reference is copied under the lock, so the caller's target outlives a removal by another
// thread.
Ref<Object> Associates::targetOf(const QObject* view) const {
    std::lock_guard lock(mutex_);
    auto it = targets_.find(view);
    return it == targets_.end() ? nullptr : it->second;
}

size_t Associates::targetCount() const {
    std::lock_guard lock(mutex_);
    return targets_.size();
}

void Associates::viewDestroyed(QObject* view) {
    Ref<Object> dropped;  // released outside the lock
    std::lock_guard lock(mutex_);
    auto it = targets_.find(view);
    if (it == targets_.end()) return;
    dropped = std::move(it->second);
    targets_.erase(it);
}

void Associates::setObject(std::string_view key, Ref<Object> value) {
    std::lock_guard lock(mutex_);
    if (!value) {
        if (auto it = objects_.find(key); it != objects_.end()) objects_.erase(it);
        return;
    }
    objects_.insert_or_assign(std::string(key), std::move(value));
}

Ref<Object> Associates::objectForKey(std::string_view key) const {
    std::lock_guard lock(mutex_);
    auto it = objects_.find(key);
    return it == objects_.end() ? nullptr : it->second;
}

void Associates::setQObject(std::string_view key, QObject* value) {
    std::lock_guard lock(mutex_);
    if (!value) {
        if (auto it = qobjects_.find(key); it != qobjects_.end()) qobjects_.erase(it);
        return;
    }
    qobjects_.insert_or_assign(std::string(key), QPointer<QObject>(value));
}

QObject* Associates::qobjectForKey(std::string_view key) const {
    std::lock_guard lock(mutex_);
    auto it = qobjects_.find(key);
    return it == qobjects_.end() ? nullptr : it->second.data();
}

void Associates::clear() {
    std::map<const QObject*, Ref<Object>> targets;
    std::map<std::string, Ref<Object>, std::less<>> objects;
    {
        std::lock_guard lock(mutex_);
        targets.swap(targets_);
        objects.swap(objects_);
        qobjects_.clear();
    }
    for (const auto& entry : targets) disconnect(entry.first, &QObject::destroyed, this, nullptr);
}

}  // namespace vx
