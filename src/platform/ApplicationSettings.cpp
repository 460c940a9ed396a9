/*
 * Guards one dictionary with a mutex; the number accessors go through the object ones, which lock
 * it, so they must not hold it themselves.
 */
#include "platform/ApplicationSettings.h"

#include "platform/Number.h"

namespace vx {

ApplicationSettings& ApplicationSettings::shared() {
    static auto* settings = new ApplicationSettings();
    return *settings;
}

void ApplicationSettings::setObject(std::string_view key, Ref<Object> value) {
    // Declared before the lock, hence destroyed after it: an old value's destructor that called
    // back into these settings would otherwise block on a mutex its own thread holds.
    Ref<Object> dropped;  // released outside the lock
    std::lock_guard lock(mutex_);
    dropped = values_->objectForKey(key);
    if (value)
        values_->setObject(std::move(value), key);
    else
        values_->removeObjectForKey(key);
}

Ref<Object> ApplicationSettings::objectForKey(std::string_view key) const {
    std::lock_guard lock(mutex_);
    return values_->objectForKey(key);
}

void ApplicationSettings::setNumber(std::string_view key, double value) { setObject(key, Number::withDouble(value)); }

std::optional<double> ApplicationSettings::number(std::string_view key) const {
    // This reference keeps the number alive while it is read, even if another thread replaces the
    // entry.
    Ref<Object> value = objectForKey(key);
    // The cast of a null pointer is null, so a missing entry and a non-number both give nullopt.
    const auto* n = dynamic_cast<const Number*>(value.get());
    if (!n) return std::nullopt;
    return n->doubleValue();
}

Ref<MutableDictionary> ApplicationSettings::snapshot() const {
    std::lock_guard lock(mutex_);
    // Copied under the lock, so no setObject lands halfway through.
    return values_->mutableCopy();
}

}  // namespace vx
