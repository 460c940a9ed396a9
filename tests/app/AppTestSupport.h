#pragma once
// Support of the player's tests: application folders made in temporary folders, documents written
// with the document formats, a probe operation that counts its runs, a stand-in control node, and
// helpers that serve the Qt event loop until a condition holds.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/Operation.h"
#include "core/Quelcom.h"
#include "core/VXDocument.h"
#include "platform/Class.h"

class QObject;

namespace apptest {

using namespace std::chrono_literals;
constexpr auto kPatience = 30s;

// Serves Qt's event loop (and so the main thread's run loop) until done() holds or the time runs
// out; answers done().
bool serveUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = kPatience);

// Counts the runs of its node's operation, by node name (reset by tests).
class Probe : public vx::Operation {
    VX_OBJECT(Probe)
public:
    const vx::Class& expectedResult() const override;
    uint32_t performOperation() override;

    static int runs(const vx::VXDocument* doc, const std::string& name);
    static void reset();

private:
    static std::mutex mutex_;
    static std::map<std::pair<const void*, std::string>, int> runs_;
};

// A control node as the interface layer will have it: "myAction:" records the sender and what the
// image view showed, and that updateLock was free when the action came.
class ControlStandIn : public vx::Quelcom {
    VX_OBJECT(ControlStandIn)
public:
    struct Action {
        const QObject* sender;
        bool updateLockFree;
    };
    std::vector<Action> actions;
};

// Enters the test classes (and "NIBControl", standing for the interface layer's control node,
// when no such class exists yet).
void registerTestClasses();
// The class whose instances the views take for control nodes.
vx::Ref<vx::Quelcom> makeControlNode();

// A new document holding the user nodes named in `probes` (computed by probes) and written to
// `path` in the compact format; fails the test when it cannot be written.
void writeDocument(const QString& path, const std::vector<std::string>& probes = {"specialStart"});

// An application folder: Info.plist with the given keys, and the embedded documents named
// (relative to Resources/VXItems; names ending in ".cft" are real documents, others hold text).
class AppFolder {
public:
    AppFolder(const QVariantMap& info, const QStringList& items, bool withItemsFolder = true);
    QString path() const { return dir_.path(); }
    QString itemsFolder() const { return dir_.path() + QStringLiteral("/Resources/VXItems"); }
    QString item(const QString& relative) const { return itemsFolder() + QLatin1Char('/') + relative; }

private:
    QTemporaryDir dir_;
};

QVariantMap infoList(const QString& name, long long makeAppSettings);

}  // namespace apptest
