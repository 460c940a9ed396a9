/*
 * Keeps a process-wide list of class names and widget-making functions, searched in order under
 * one mutex.
 */
#include "render/ViewFactory.h"

#include <QWidget>
#include <mutex>
#include <utility>
#include <vector>

namespace vx {
namespace {

struct Table {
    std::mutex mutex;
    std::vector<std::pair<QString, ViewFactory::Creator>> entries;
};

Table& table() {
    // Made on first use and never destroyed, so it can be used during static initialization and at
    // exit.
    static auto* t = new Table();
    return *t;
}

}  // namespace

void ViewFactory::registerClass(const QString& className, Creator creator) {
    Table& t = table();
    std::lock_guard lock(t.mutex);
    for (auto& entry : t.entries)
        if (entry.first == className) {
            // Replaced in place, so the name keeps its position in classNames().
            entry.second = std::move(creator);
            return;
        }
    t.entries.emplace_back(className, std::move(creator));
}

QWidget* ViewFactory::create(const QString& className, QWidget* parent) {
    Creator creator;
    {
        Table& t = table();
        std::lock_guard lock(t.mutex);
        for (const auto& entry : t.entries)
            if (entry.first == className) creator = entry.second;
    }
    // Called on a copy after the mutex is released: a creator may use the factory itself, which
    // would deadlock on the non-recursive mutex.
    return creator ? creator(parent) : nullptr;
}

bool ViewFactory::has(const QString& className) {
    Table& t = table();
    std::lock_guard lock(t.mutex);
    for (const auto& entry : t.entries)
        if (entry.first == className) return true;
    return false;
}

QStringList ViewFactory::classNames() {
    Table& t = table();
    std::lock_guard lock(t.mutex);
    QStringList names;
    for (const auto& entry : t.entries) names.append(entry.first);
    return names;
}

}  // namespace vx
