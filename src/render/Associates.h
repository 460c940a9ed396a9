#pragma once
// The associates table of the application: an interface view (the widget itself, compared by
// identity) to the object that acts as its target (a control node or another receiver of its
// actions), plus objects under the string keys "SHARED-GL-CONTEXT", "SHARED-GL-VIEW" and "EVENT".
//
// Widgets are keys by identity, so a view never needs to be copied to be a key. An entry goes
// when its view is destroyed, and widgets stored under string keys are held weakly. The update
// threads read targets while the main thread changes them, so the table has a lock.
#include <QObject>
#include <QPointer>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/Object.h"

namespace vx {

class Associates : public QObject {
    Q_OBJECT
public:
    static constexpr std::string_view kSharedGLContext = "SHARED-GL-CONTEXT";
    static constexpr std::string_view kSharedGLView = "SHARED-GL-VIEW";
    static constexpr std::string_view kEvent = "EVENT";

    Associates() = default;

    // The view's target; none removes the entry.
    void setTarget(QObject* view, Ref<Object> target);
    Ref<Object> targetOf(const QObject* view) const;
    size_t targetCount() const;

    // Objects of the runtime under a string key; none removes the entry.
    void setObject(std::string_view key, Ref<Object> value);
    Ref<Object> objectForKey(std::string_view key) const;
    // Widgets and other Qt objects under a string key (none once the object is destroyed).
    void setQObject(std::string_view key, QObject* value);
    QObject* qobjectForKey(std::string_view key) const;

    void clear();

private:
    void viewDestroyed(QObject* view);

    mutable std::mutex mutex_;
    std::map<const QObject*, Ref<Object>> targets_;
    std::map<std::string, Ref<Object>, std::less<>> objects_;
    std::map<std::string, QPointer<QObject>, std::less<>> qobjects_;
};

}  // namespace vx
