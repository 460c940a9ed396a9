#include "AppTestSupport.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QThread>

#include "app/InfoList.h"
#include "files/DocumentFiles.h"
#include "files/DocumentFormats.h"
#include "platform/BinarySemaphore.h"
#include "values/Parameter.h"

namespace apptest {

using namespace vx;

VX_DEFINE_CLASS_NAMED(Probe, "AppTestProbe", Operation, 0)
VX_DEFINE_CLASS_NAMED(ControlStandIn, "AppTestControl", Quelcom, 0)

namespace {

// Stands for the interface layer's control node until it exists.
class NIBControlStandIn : public ControlStandIn {
    VX_OBJECT(NIBControlStandIn)
};
VX_DEFINE_CLASS_NAMED(NIBControlStandIn, "NIBControl", ControlStandIn, 0)

using MyAction = void(Object&, QObject*);

void addMyAction(const Class& c) {
    c.addMethod<MyAction>("myAction:", [](Object& target, QObject* sender) {
        auto& control = dynamic_cast<ControlStandIn&>(target);
        bool lockFree = true;
        if (auto* doc = dynamic_cast<VXDocument*>(control.document())) {
            // Trying the lock from inside the action records whether it was free at that moment.
            // It is released at once so that the check does not hold up updates; without a
            // VXDocument the flag stays true.
            lockFree = doc->updateLock().tryAcquire();
            if (lockFree) doc->updateLock().release();
        }
        control.actions.push_back({sender, lockFree});
    });
}

}  // namespace

std::mutex Probe::mutex_;
std::map<std::pair<const void*, std::string>, int> Probe::runs_;

const Class& Probe::expectedResult() const { return Parameter::staticClass(); }

uint32_t Probe::performOperation() {
    Quelcom* node = representant();
    std::lock_guard lock(mutex_);
    // Counts are kept per document and node name, so probes of one document with the same name
    // share a count. A new key starts at 0.
    ++runs_[{static_cast<const void*>(node->document()), node->nameText()}];
    return 0;
}

int Probe::runs(const VXDocument* doc, const std::string& name) {
    std::lock_guard lock(mutex_);
    // The map compares raw addresses, and a base subobject can lie at another address than the
    // whole document. The cast to DocumentHooks comes before the type is erased, so that the key
    // matches the one stored by performOperation.
    auto it = runs_.find({static_cast<const void*>(static_cast<const DocumentHooks*>(doc)), name});
    return it == runs_.end() ? 0 : it->second;
}

void Probe::reset() {
    std::lock_guard lock(mutex_);
    runs_.clear();
}

void registerTestClasses() {
    // The static's initialiser runs once, even when several threads arrive together.
    static const bool done = [] {
        Probe::staticClass();
        addMyAction(ControlStandIn::staticClass());
        // A class already registered under this name is left in place; makeControlNode then checks
        // whether it can be used.
        if (!Class::named("NIBControl")) NIBControlStandIn::staticClass();
        return true;
    }();
    (void)done;
}

Ref<Quelcom> makeControlNode() {
    const Class* c = Class::named("NIBControl");
    if (c && c->isSubclassOf(ControlStandIn::staticClass())) return Ref<Quelcom>(dynamic_cast<Quelcom*>(c->create().get()));
    // The interface layer's own class exists: a stand-in derived from it is not available here.
    return nullptr;
}

bool serveUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    QDeadlineTimer deadline(timeout.count());
    while (!done()) {
        // One last check after the deadline accepts a condition that came true since the loop
        // tested it.
        if (deadline.hasExpired()) return done();
        // Events are served in short slices of about 5 ms, so that the condition and the deadline
        // are tested again between them.
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        QCoreApplication::sendPostedEvents();
    }
    return true;
}

void writeDocument(const QString& path, const std::vector<std::string>& probes) {
    Ref<VXDocument> doc = make<VXDocument>();
    for (const std::string& name : probes) {
        Ref<Quelcom> node = Operation::makeNode<Probe>();
        node->setName(name);
        node->setDocument(doc.get());
        doc->addUserQuelcom(node.get());
    }
    std::string error;
    QDir().mkpath(QFileInfo(path).path());
    const bool saved = DocumentFiles::save(*doc, path.toStdString(), DocumentFormats::kCompactFormat, &error);
    // The document is closed before the assertion, because a failed ASSERT_TRUE returns from this
    // function at once. The caller carries on after such a failure.
    doc->close();
    ASSERT_TRUE(saved) << "cannot write " << path.toStdString() << ": " << error;
}

QVariantMap infoList(const QString& name, long long makeAppSettings) {
    QVariantMap info;
    // An empty name leaves the key out instead of storing an empty value.
    if (!name.isEmpty()) info.insert(QStringLiteral("CFBundleName"), name);
    info.insert(QStringLiteral("MakeAppSettings"), makeAppSettings);
    return info;
}

AppFolder::AppFolder(const QVariantMap& info, const QStringList& items, bool withItemsFolder) {
    // Checks here are EXPECT ones: the fatal ASSERT kind returns from the function, which a
    // constructor does not allow.
    EXPECT_TRUE(dir_.isValid());
    EXPECT_TRUE(InfoList::write(dir_.path() + QStringLiteral("/Info.plist"), info));
    // Without the items folder the list of items is ignored.
    if (!withItemsFolder) return;
    QDir().mkpath(itemsFolder());
    for (const QString& relative : items) {
        const QString file = item(relative);
        // Creates the parent folders first, so an item such as "a/b.cft" may name a subfolder.
        QDir().mkpath(QFileInfo(file).path());
        if (relative.endsWith(QStringLiteral(".cft"))) {
            writeDocument(file);
        } else {
            QFile f(file);
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("not a document\n");
        }
    }
}

}  // namespace apptest
