// The full load: settings and mode taken from the file, the first pass, the consistency check with
// its messages and repairs, the clock started last while no pass can run, malformed files refused
// cleanly, dispatch by type name, and the incremental load.
#include "FormatTestSupport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "core/NodeCoderContext.h"
#include "core/VXUndoManager.h"
#include "platform/Array.h"
#include "platform/Class.h"
#include "platform/DataBlock.h"
#include "platform/Dictionary.h"
#include "platform/Log.h"
#include "platform/MainThread.h"
#include "platform/MappedFile.h"
#include "platform/NotificationCenter.h"
#include "platform/Number.h"
#include "platform/String.h"
#include "platform/TypedArchiver.h"
#include "platform/TypedUnarchiver.h"

using namespace vx;

namespace vxtest {
namespace {

// The root list of a saved file, to build altered files from.
std::vector<Ref<Object>> rootListOf(const std::vector<uint8_t>& file) {
    Ref<Object> root = TypedUnarchiver::unarchiveObjectWithData(file);
    return as<Array>(root.get())->objects();
}

std::vector<uint8_t> fileOf(std::vector<Ref<Object>> elements) {
    Ref<Array> list = make<Array>(std::move(elements));
    return TypedArchiver::archivedDataWithRootObject(list.get());
}

std::vector<uint8_t> contentOf(std::vector<Ref<Object>> items) {
    Ref<Array> list = make<Array>(std::move(items));
    NodeCoderContext context;
    return TypedArchiver::archivedDataWithRootObject(list.get(), &context);
}

// A parameter that counts the living ones, to see that a read given up frees every node it made.
class CountedParameter : public Parameter {
    VX_OBJECT(CountedParameter)
public:
    CountedParameter() { ++live; }
    ~CountedParameter() override { --live; }
    static inline int live = 0;
};
VX_DEFINE_CLASS(CountedParameter, Parameter, 0)

std::string logOf(const Quelcom* n) { return n && n->log() ? n->log()->utf8() : std::string(); }

std::string idOf(const void* p) {
    char id[32];
    std::snprintf(id, sizeof id, "0x%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p)));
    return id;
}

// Records the pass in which each node is first computed.
struct FirstPasses {
    static std::vector<std::pair<std::string, uint64_t>>& list() {
        static std::vector<std::pair<std::string, uint64_t>> l;
        return l;
    }
    static void note(Operation& op) {
        Quelcom* node = op.representant();
        auto* doc = node ? dynamic_cast<VXDocument*>(node->document()) : nullptr;
        if (!doc) return;
        for (const auto& [name, serial] : list())
            if (name == node->nameText()) return;
        list().emplace_back(node->nameText(), doc->engine().passSerial());
    }
};

// Stands for the interface-file bridge of the interface layer.
class TestBridgeOp : public Operation {
public:
    static const Class& staticClass() {
        static const Class c("NIBBridge", &Operation::staticClass(), 2, &makeObject<TestBridgeOp>);
        return c;
    }
    const Class& isa() const override { return staticClass(); }
    uint32_t performOperation() override {
        FirstPasses::note(*this);
        return 2;
    }
};

class TestRecorderOp : public Operation {
public:
    static const Class& staticClass() {
        static const Class c("FormatTestRecorder", &Operation::staticClass(), 0, &makeObject<TestRecorderOp>);
        return c;
    }
    const Class& isa() const override { return staticClass(); }
    uint32_t performOperation() override {
        FirstPasses::note(*this);
        return 2;
    }
};

// Outlasts the document's time-out: computing waits until the main thread has served a task due
// after twice that time (so it has been past the time-out's fire date too), or until the pass is
// told to stop. Its node then takes the value 7.
class TestOutlastingOp : public Operation {
public:
    static constexpr double kTimeOut = 0.05;
    static const Class& staticClass() {
        static const Class c("FormatTestOutlasting", &Operation::staticClass(), 0, &makeObject<TestOutlastingOp>);
        return c;
    }
    const Class& isa() const override { return staticClass(); }
    uint32_t performOperation() override {
        auto* doc = dynamic_cast<VXDocument*>(representant()->document());
        auto served = std::make_shared<std::atomic<bool>>(false);
        MainThread::postAfter(durationFromSeconds(2 * kTimeOut), [served] { served->store(true); });
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (!served->load() && !(doc && doc->engine().exitUpdateNow()) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        // The time-out's timer is due before that task: once the task ran, an abort is seen.
        stoppedEarly = doc && doc->engine().exitUpdateNow();
        if (auto* p = as<Parameter>(representant())) p->setValue(7.0f);
        return 2;
    }
    static inline std::atomic<bool> stoppedEarly{false};
};

class LoadSequenceTest : public FormatTest {};

TEST_F(LoadSequenceTest, TheFirstPassOutlastsTheTimeOutThenLaterPassesAreAbortedAndLogged) {
    TestOutlastingOp::staticClass();
    VXDocument& doc = newDocument();
    Ref<Parameter> slow = Parameter::withValue(0.0f);
    Ref<TestOutlastingOp> op = make<TestOutlastingOp>();
    op->initWithRepresentant(slow.get());
    slow->initWithOperation(op.get());
    add(doc, slow, "Slow");
    addLinear(doc, "After", slow.get());
    doc.docSettings()->setObject(Number::withDouble(TestOutlastingOp::kTimeOut), "Update Time Out");
    const std::vector<uint8_t> bytes = save(doc);

    // The load waits for its first pass while serving the main thread's loop, where the
    // time-out's timer is: the pass must still reach the node after the slow one.
    LogCapture logs;
    VXDocument& back = loaded(bytes);
    EXPECT_FALSE(TestOutlastingOp::stoppedEarly.load());
    EXPECT_EQ(valueOf(back, "Slow"), 7.0f);
    EXPECT_EQ(valueOf(back, "After"), 7.0f);
    EXPECT_FALSE(logs.contains("time-out")) << logs.lines().size();

    // Once loaded, the document's time-out bounds its passes again; an abort says so.
    back.needsUpdateDueToChangedItem(named(back, "Slow"), false);
    ASSERT_TRUE(back.engine().waitUntilIdle(kPatience));
    EXPECT_TRUE(TestOutlastingOp::stoppedEarly.load());
    EXPECT_TRUE(logs.contains("Update time-out of 0.05 s has expired: the pass is aborted"));
}

TEST_F(LoadSequenceTest, InterfaceBridgesAreUpdatedFirstOneByOne) {
    TestBridgeOp::staticClass();
    TestRecorderOp::staticClass();
    VXDocument& doc = newDocument();
    add(doc, Operation::makeNode<TestRecorderOp>(), "Ordinary");
    add(doc, Operation::makeNode<TestBridgeOp>(), "Bridge 1");
    add(doc, Operation::makeNode<TestBridgeOp>(), "Bridge 2");
    const std::vector<uint8_t> bytes = save(doc);
    FirstPasses::list().clear();
    ASSERT_TRUE(loadInto(newDocument(), bytes).loaded);
    const auto passes = FirstPasses::list();
    ASSERT_EQ(passes.size(), 3u);
    EXPECT_EQ(passes[0].first, "Bridge 1");
    EXPECT_EQ(passes[1].first, "Bridge 2");
    EXPECT_EQ(passes[2].first, "Ordinary");
    // Each bridge has a pass of its own before the general one.
    EXPECT_LT(passes[0].second, passes[1].second);
    EXPECT_LT(passes[1].second, passes[2].second);
}

TEST_F(LoadSequenceTest, ConsistencyMessagesAndRepairs) {
    // The places of computed nodes are checked (constants only for their users).
    VXDocument& doc = newDocument();
    Parameter* p = addParameter(doc, "P", 2.0f);
    Quelcom* loose = addLinear(doc, "Loose", p);
    Quelcom* misfathered = addLinear(doc, "Misfathered", p);
    Quelcom* stale = addLinear(doc, "Stale", p);
    Ref<ExplicitContainer> group = make<ExplicitContainer>();
    add(doc, group, "Group");
    Bulle* b = addBubble(doc, "B");
    Parameter* outer = addParameter(doc, "Outer", 5.0f);
    addLinear(doc, "Crossing", outer, nullptr, b);  // reads a node of another scope directly
    // A computed node that is no user node of the document.
    Ref<Quelcom> hidden = Operation::makeNode<Linear>();
    hidden->setName("Hidden");
    hidden->operation()->connect(p, "Reference parameter");
    hidden->setDocument(&doc);
    runFirstPass(doc);
    // Places that do not answer each other.
    as<Bulle>(doc.rootB())->removeElement(loose);
    loose->setBubble(nullptr);
    misfathered->setFather(p);
    stale->isUsedIn(group.get());

    const std::vector<uint8_t> bytes = save(doc);
    // The places are mended in the original, whose father links are plain.
    misfathered->setFather(doc.root());
    stale->isNoLongerUsedIn(group.get());

    VXDocument& back = newDocument();
    const LoadResult r = loadInto(back, bytes);
    ASSERT_TRUE(r.loaded) << r.message;
    Quelcom* bLoose = named(back, "Loose");
    Quelcom* bP = named(back, "P");
    Quelcom* bMis = named(back, "Misfathered");
    Quelcom* bStale = named(back, "Stale");
    Quelcom* bGroup = named(back, "Group");
    Quelcom* bOuter = named(back, "Outer");
    Quelcom* bCrossing = named(back, "Crossing");
    Quelcom* bHidden = named(back, "Hidden");
    ASSERT_TRUE(bLoose && bP && bMis && bStale && bGroup && bOuter && bCrossing && bHidden);

    // A user node without scope joins the root scope.
    EXPECT_EQ(logOf(bLoose), "Is in document but has no Aggregate");
    EXPECT_EQ(bLoose->bubble(), back.rootB());
    EXPECT_TRUE(as<Bulle>(back.rootB())->hasElement(bLoose));
    // A father that is no container is cleared.
    EXPECT_EQ(logOf(bMis), "Father " + bP->description() + " is not a Container");
    EXPECT_EQ(bMis->father(), nullptr);
    // A container that does not hold the node is forgotten.
    EXPECT_EQ(logOf(bStale), "whereUsed in " + bGroup->description() + " is not corresponded");
    EXPECT_EQ(std::count(bStale->whereUsed().begin(), bStale->whereUsed().end(), bGroup), 0);
    // A node that is no user node, no extra output and no interface node is reported and kept.
    EXPECT_EQ(logOf(bHidden), "Not in document. ");
    ASSERT_EQ(r.consistency.faulty.size(), 1u);
    EXPECT_EQ(r.consistency.faulty[0].get(), bHidden);
    EXPECT_TRUE(back.containsQuelcom(bHidden));
    // A user in another scope that does not come through the interface.
    EXPECT_EQ(logOf(bOuter), bCrossing->description() + " " + idOf(bCrossing) + " is built on it but in different logical context");
    // A constant's places are not checked, its users are: the hidden node has no scope.
    EXPECT_EQ(logOf(bP), bHidden->description() + " " + idOf(bHidden) + " is built on it but in different logical context");

    // The findings are gathered into the document's log, with the nodes they came from.
    ASSERT_TRUE(back.log());
    for (Quelcom* n : {bLoose, bMis, bStale, bHidden, bOuter, bP})
        EXPECT_NE(back.log()->utf8().find(logOf(n)), std::string::npos) << logOf(n);
    const std::vector<Quelcom*> inLog = back.quelcomsInLog();
    EXPECT_NE(std::find(inLog.begin(), inLog.end(), bHidden), inLog.end());
    EXPECT_EQ(r.consistency.findings.size(), 6u) << r.consistency.text();
    size_t repaired = 0;
    for (const auto& f : r.consistency.findings) repaired += f.repaired ? 1 : 0;
    EXPECT_EQ(repaired, 3u);
}

TEST_F(LoadSequenceTest, SavedModeAndClockStartAfterTheCheckWithTheLockHeld) {
    VXDocument& doc = newDocument();
    addParameter(doc, "P", 1.0f);
    // A finding, so that the document's log shows whether the check ran before the clock started.
    Ref<Quelcom> hidden = Operation::makeNode<Linear>();
    hidden->setName("Hidden");
    hidden->operation()->connect(named(doc, "P"), "Reference parameter");
    hidden->setDocument(&doc);
    doc.setDocumentMode(VXDocument::kModeImmediate | VXDocument::kModeTimeRunning | 16);
    runFirstPass(doc);
    const std::vector<uint8_t> bytes = save(doc);

    VXDocument& back = newDocument();
    // The clock of a document being loaded never ran: nothing tells its timers it stopped.
    int stops = 0;
    ObserverToken stopToken = NotificationCenter::defaultCenter().observe("StopClocks", nullptr,
                                                                          [&](const Notification&) { ++stops; });
    bool started = false, lockFree = true, checked = false;
    ObserverToken token = NotificationCenter::defaultCenter().observe("StartClocks", &back, [&](const Notification&) {
        started = true;
        lockFree = back.updateLock().tryAcquire();
        if (lockFree) back.updateLock().release();
        Ref<String> log = back.log();
        checked = log && log->utf8().find("Not in document. ") != std::string::npos;
    });
    ASSERT_TRUE(loadInto(back, bytes).loaded);
    EXPECT_EQ(stops, 0);
    EXPECT_TRUE(started);
    EXPECT_FALSE(lockFree);
    EXPECT_TRUE(checked);
    EXPECT_TRUE(back.isTimeRunning());
    EXPECT_EQ(back.documentMode(), VXDocument::kModeImmediate | VXDocument::kModeTimeRunning | 16);
    EXPECT_LT(back.sequenceTime(), 60.0);
    // Without bit 2 the clock stays stopped.
    doc.stopTime();
    const std::vector<uint8_t> stoppedBytes = save(doc);
    stops = 0;
    VXDocument& stopped = loaded(stoppedBytes);
    EXPECT_FALSE(stopped.isTimeRunning());
    EXPECT_EQ(stopped.documentMode(), VXDocument::kModeImmediate | 16);
    EXPECT_EQ(stops, 0);
}

TEST_F(LoadSequenceTest, SettingsAreACopyWithAUsableTimeOut) {
    VXDocument& doc = newDocument();
    const std::vector<Ref<Object>> parts = rootListOf(save(doc));
    struct Case {
        const char* label;
        Ref<Object> timeOut;
        double expected;
    };
    const Case cases[] = {
        {"kept", Number::withDouble(2.5), 2.5},
        {"negative", Number::withDouble(-3.0), 1.0},
        {"zero", Number::withDouble(0.0), 1.0},
        {"not a number", Number::withDouble(std::nan("")), 1.0},
        {"infinite", Number::withDouble(INFINITY), 1.0},
        {"a text", make<String>("soon"), 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // An immutable dictionary in the file: the document changes a copy of its own.
        Ref<MutableDictionary> m = as<Dictionary>(parts[3].get())->mutableCopy();
        m->setObject(c.timeOut, "Update Time Out");
        m->setObject(Number::withInt(64 | 0x7000), "Immediate Configuration");
        Ref<Object> settings = m->copy();
        VXDocument& back = loaded(fileOf({parts[0], parts[1], parts[2], settings}));
        auto* timeOut = as<Number>(back.docSettings()->objectForKey(std::string_view("Update Time Out")));
        ASSERT_TRUE(timeOut);
        EXPECT_EQ(timeOut->doubleValue(), c.expected);
        EXPECT_NE(back.docSettings(), settings.get());
        // Only the low 12 bits of the saved mode mean something.
        EXPECT_EQ(back.documentMode(), 64);
    }
}

// The content is read where it lies in the file's bytes; a data block the document keeps (in its
// settings) holds bytes of its own once the file is gone.
TEST_F(LoadSequenceTest, ADataBlockOfTheSettingsOutlivesTheFilesBytes) {
    VXDocument& doc = newDocument();
    const uint8_t raw[] = {0xca, 0xfe, 0x01};
    doc.docSettings()->setObject(make<DataBlock>(raw, sizeof raw), "Blob");
    std::vector<uint8_t> file = save(doc);
    VXDocument& back = newDocument();
    ASSERT_TRUE(loadInto(back, file).loaded);
    std::fill(file.begin(), file.end(), 0);
    file = std::vector<uint8_t>();
    auto* blob = as<DataBlock>(back.docSettings()->objectForKey(std::string_view("Blob")));
    ASSERT_TRUE(blob);
    EXPECT_FALSE(blob->isBorrowed());
    EXPECT_EQ(blob->description(), "<cafe01>");
}

// A load that takes the file's bytes lets them go once read, before the first pass; a file
// whose settings hold the content's own data block (a back reference) keeps that block whole
// after the bytes are gone, whether the load took them or only read them.
TEST_F(LoadSequenceTest, ALoadTakingTheBytesKeepsWhatTheSettingsShareWithTheContent) {
    VXDocument& doc = newDocument();
    addParameter(doc, "input", 7.0f);
    runFirstPass(doc);
    const std::vector<uint8_t> file = save(doc);
    std::vector<Ref<Object>> elements = rootListOf(file);
    ASSERT_GE(elements.size(), 4u);
    auto* content = as<DataBlock>(elements[1].get());
    ASSERT_TRUE(content);
    const std::vector<uint8_t> contentBytes(content->span().begin(), content->span().end());
    Ref<MutableDictionary> settings = as<Dictionary>(elements[3].get())->mutableCopy();
    settings->setObject(elements[1], "Blob");
    elements[3] = settings;

    struct Case {
        bool shared, taken;
    };
    for (const Case c : {Case{false, true}, Case{true, true}, Case{true, false}}) {
        SCOPED_TRACE(std::string(c.shared ? "settings share the content block" : "plain file") +
                     (c.taken ? ", bytes taken" : ", bytes read"));
        const bool shared = c.shared;
        std::vector<uint8_t> bytes = shared ? fileOf(elements) : file;
        VXDocument& back = newDocument();
        const LoadResult r = c.taken ? DocumentLoader::load(back, std::move(bytes), false)
                                     : DocumentLoader::load(back, std::span<const uint8_t>(bytes), false);
        std::fill(bytes.begin(), bytes.end(), 0);
        bytes = std::vector<uint8_t>();
        ASSERT_TRUE(r.loaded) << r.message;
        EXPECT_EQ(valueOf(back, "input"), 7.0f);
        auto* blob = as<DataBlock>(back.docSettings()->objectForKey(std::string_view("Blob")));
        if (!shared) {
            EXPECT_FALSE(blob);
            EXPECT_EQ(save(back), file);
            continue;
        }
        ASSERT_TRUE(blob);
        EXPECT_FALSE(blob->isBorrowed());
        EXPECT_TRUE(std::equal(blob->span().begin(), blob->span().end(), contentBytes.begin(), contentBytes.end()));
    }
}

TEST_F(LoadSequenceTest, AMappedFileThatChangesWhileItIsReadIsNotKept) {
    VXDocument& doc = newDocument();
    addParameter(doc, "input", 7.0f);
    runFirstPass(doc);
    const std::vector<uint8_t> file = save(doc);
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("vexilo-changed-" + std::to_string(::getpid()) + ".pft");
    const std::string name = "input";
    const size_t nameAt = std::search(file.begin(), file.end(), name.begin(), name.end()) - file.begin();
    ASSERT_LT(nameAt, file.size());

    enum class Change { none, cutShort, written };
    for (const Change change : {Change::none, Change::cutShort, Change::written}) {
        SCOPED_TRACE(change == Change::none ? "unchanged" : change == Change::cutShort ? "cut short" : "written");
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
        }
        // An old time, so that a write gives another whatever the clock's grain.
        const struct timespec old[2] = {{1000, 0}, {1000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), old, 0), 0);
        std::unique_ptr<MappedFile> mapped = MappedFile::open(path.string());
        ASSERT_TRUE(mapped);
        // After the file is mapped and before its pages are read: the read meets the change.
        if (change == Change::cutShort) std::filesystem::resize_file(path, file.size() / 2);
        if (change == Change::written) {
            std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
            out.seekp(static_cast<std::streamoff>(nameAt));
            out.put('I');  // a name, so that the file still reads whole
        }
        VXDocument& back = newDocument();
        const LoadResult r = DocumentLoader::load(back, std::move(mapped), false);
        if (change == Change::none) {
            ASSERT_TRUE(r.loaded) << r.message;
            EXPECT_EQ(valueOf(back, "input"), 7.0f);
            EXPECT_EQ(save(back), file);
            continue;
        }
        EXPECT_FALSE(r.loaded);
        EXPECT_NE(r.message.find("changed while it was being read"), std::string::npos) << r.message;
        // The document is as it was: the file as saved loads into it afterwards.
        EXPECT_EQ(back.userQuelcomCount(), 0u);
        ASSERT_TRUE(loadInto(back, file).loaded);
        EXPECT_EQ(valueOf(back, "input"), 7.0f);
    }
    std::filesystem::remove(path);
}

TEST_F(LoadSequenceTest, AnInterfaceNodeWithoutItsRoutingKeyLoadsRunsAndCloses) {
    // A damaged file whose interface node's operation lost its "Invisible" key: deleting the
    // scope's outer operand (at close) must not fail half-way, which left links to freed nodes.
    VXDocument& doc = newDocument();
    Parameter* input = addParameter(doc, "input", 7.0f);
    Bulle* scope = addBubble(doc, "triple");
    Quelcom* x = scope->addOperand(input);
    ASSERT_TRUE(x);
    addLinear(doc, "tripled", x, addParameter(doc, "three", 3.0f, scope), scope);
    runFirstPass(doc);
    EXPECT_EQ(valueOf(doc, "tripled"), 21.0f) << graphText(doc);
    std::vector<uint8_t> file = save(doc);
    // The key as the archive writes a string: its length, then its bytes (the class name
    // "InvisibleId" must stay whole).
    const std::string key = "\tInvisible";
    auto at = std::search(file.begin(), file.end(), key.begin(), key.end());
    ASSERT_NE(at, file.end());
    at[5] = '$';

    LogCapture logs;
    VXDocument& damaged = newDocument();
    const LoadResult r = loadInto(damaged, file);
    ASSERT_TRUE(r.loaded) << r.message;
    damaged.close();
    EXPECT_FALSE(logs.contains("Tries to connect to unknown key"));
    EXPECT_EQ(damaged.allQuelcoms().size(), 0u);
}

TEST_F(LoadSequenceTest, AReadGivenUpHalfWayFreesEveryNodeItMade) {
    // Nodes read in part hold their users, operation, couples and content, which may hold them
    // back (a node that is its own user, a container that lists itself): damaged anywhere, the
    // content must leave nothing alive once the load has failed.
    CountedParameter::staticClass();
    VXDocument& source = newDocument();
    Quelcom* first = nullptr;
    Quelcom* previous = nullptr;
    for (int i = 0; i < 6; ++i) {
        Ref<CountedParameter> n = make<CountedParameter>();
        if (previous) {
            // Each reads the one before and the first; one reads itself too, so that it is its
            // own user (a node read in part then holds itself).
            Ref<Linear> op = make<Linear>();
            op->initWithRepresentant(n.get());
            n->initWithOperation(op.get());
            op->connect(previous, "Reference parameter");
            op->connect(first, "Linear factor");
            op->connect(i == 3 ? n.get() : first, "Affine modifier");
        }
        previous = add(source, n, "P" + std::to_string(i));
        if (!first) first = previous;
    }
    // A container that lists itself, and holds the last node so that the count sees it go.
    Ref<ExplicitContainer> box = make<ExplicitContainer>();
    add(source, box, "Box");
    box->addObject(box.get());
    box->addObject(previous);
    runFirstPass(source);
    const std::vector<Ref<Object>> parts = rootListOf(save(source));
    const std::span<const uint8_t> content = as<DataBlock>(parts[1].get())->span();
    const int living = CountedParameter::live;

    LogCapture quiet;
    for (size_t at = 0; at < content.size(); ++at)
        for (uint8_t value : {uint8_t(0x00), uint8_t(0xff)}) {
            std::vector<uint8_t> damaged(content.begin(), content.end());
            damaged[at] = value;
            {
                Ref<VXDocument> target = make<VXDocument>();
                if (loadInto(*target, fileOf({parts[0], make<DataBlock>(damaged), parts[2], parts[3]})).loaded) continue;
                target->close();
            }
            ASSERT_EQ(CountedParameter::live, living) << "content byte " << at << " of " << content.size() << " set to " << int(value);
        }
}

TEST_F(LoadSequenceTest, AUserCountOfADamagedFileIsWrittenAtOnce) {
    // A file may give a user any count; the writer added a user to its set once per count, which
    // took minutes for a count near 2^32.
    VXDocument& source = newDocument();
    Parameter* p = addParameter(source, "P", 1.0f);
    Quelcom* l = addLinear(source, "L", p, p);
    l->operation()->connect(p, "Affine modifier");
    runFirstPass(source);
    ASSERT_EQ(p->builtOnMeAsCountedSet().countFor(l), 3u);
    const std::vector<Ref<Object>> parts = rootListOf(save(source));
    const std::span<const uint8_t> content = as<DataBlock>(parts[1].get())->span();

    // The count 3 becomes 0xffffff00: each byte 3 of the content is tried as the count, written
    // as a four-byte integer, until a file reads with that count.
    constexpr uint32_t kHuge = 0xffffff00u;
    LogCapture quiet;
    for (size_t at = 0; at < content.size(); ++at) {
        if (content[at] != 3) continue;
        std::vector<uint8_t> damaged(content.begin(), content.begin() + static_cast<std::ptrdiff_t>(at));
        for (uint8_t b : {uint8_t(0x82), uint8_t(0x00), uint8_t(0xff), uint8_t(0xff), uint8_t(0xff)}) damaged.push_back(b);
        damaged.insert(damaged.end(), content.begin() + static_cast<std::ptrdiff_t>(at) + 1, content.end());
        VXDocument& doc = newDocument();
        if (!loadInto(doc, fileOf({parts[0], make<DataBlock>(damaged), parts[2], parts[3]})).loaded) continue;
        Quelcom* readP = named(doc, "P");
        Quelcom* readL = named(doc, "L");
        if (!readP || !readL || readP->builtOnMeAsCountedSet().countFor(readL) != kHuge) continue;
        EXPECT_FALSE(save(doc).empty());
        return;
    }
    FAIL() << "no byte of the content was the user's count";
}

TEST_F(LoadSequenceTest, MalformedFilesFailCleanly) {
    VXDocument& doc = newDocument();
    addParameter(doc, "P", 1.0f);
    Bulle* b = addBubble(doc, "B");
    (void)b;
    runFirstPass(doc);
    const std::vector<uint8_t> good = save(doc);
    const std::vector<Ref<Object>> parts = rootListOf(good);
    DecodedNodes decoded;
    Ref<Object> content =
        TypedUnarchiver::unarchiveObjectWithData(as<DataBlock>(parts[1].get())->span(), nullptr, &decoded.context);
    const std::vector<Ref<Object>> c = as<Array>(content.get())->objects();

    const std::vector<uint8_t> truncated(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));
    struct Case {
        const char* label;
        std::vector<uint8_t> data;
    };
    const Case cases[] = {
        {"empty", {}},
        {"not an archive", {'h', 'e', 'l', 'l', 'o'}},
        {"truncated", truncated},
        {"root object not a list", TypedArchiver::archivedDataWithRootObject(make<String>("doc").get())},
        {"root list of one element", fileOf({parts[0]})},
        {"content not an archive", fileOf({parts[0], make<DataBlock>(std::vector<uint8_t>{4, 1, 2, 3}), parts[2], parts[3]})},
        {"settings not a dictionary", fileOf({parts[0], parts[1], parts[2], make<String>("settings")})},
        {"resource information of another class", fileOf({parts[0], parts[1], make<String>("info"), parts[3]})},
        {"content of one element", fileOf({parts[0], make<DataBlock>(contentOf({c[0]})), parts[2], parts[3]})},
        {"root container of another class",
         fileOf({parts[0], make<DataBlock>(contentOf({c[0], Parameter::withValue(1), c[2]})), parts[2], parts[3]})},
        {"root scope of another class",
         fileOf({parts[0], make<DataBlock>(contentOf({c[0], c[1], Parameter::withValue(1)})), parts[2], parts[3]})},
        {"window controllers not a list",
         fileOf({parts[0], make<DataBlock>(contentOf({make<String>("w"), c[1], c[2]})), parts[2], parts[3]})},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        VXDocument& target = newDocument();
        LogCapture logs;
        const LoadResult r = loadInto(target, k.data);
        EXPECT_FALSE(r.loaded);
        EXPECT_FALSE(r.message.empty());
        EXPECT_TRUE(logs.contains("Loading the document failed"));
        // The document is as it was: a good file loads into it afterwards.
        EXPECT_EQ(target.userQuelcomCount(), 0u);
        EXPECT_TRUE(loadInto(target, good).loaded);
        EXPECT_EQ(valueOf(target, "P"), 1.0f);
    }
}

TEST_F(LoadSequenceTest, TheFilesWindowControllersAreRegisteredAndReused) {
    VXDocument& doc = newDocument();
    addParameter(doc, "P", 1.0f);
    runFirstPass(doc);
    const std::vector<Ref<Object>> parts = rootListOf(save(doc));
    Ref<Object> content = TypedUnarchiver::unarchiveObjectWithData(as<DataBlock>(parts[1].get())->span());
    const std::vector<Ref<Object>> c = as<Array>(content.get())->objects();
    Ref<Array> controllers = make<Array>(std::vector<Ref<Object>>{make<String>("first"), make<String>("second")});
    const std::vector<uint8_t> file = fileOf({parts[0], make<DataBlock>(contentOf({controllers, c[1], c[2]})), parts[2], parts[3]});

    VXDocument& target = newDocument();
    EXPECT_FALSE(target.newWindowInhibitor());
    const LoadResult r = loadInto(target, file);
    ASSERT_TRUE(r.loaded) << r.message;
    EXPECT_EQ(r.windowControllers.size(), 2u);
    const std::vector<Ref<Object>> registered = target.registeredWindowControllers();
    ASSERT_EQ(registered.size(), 2u);
    EXPECT_EQ(as<String>(registered[0].get())->utf8(), "first");
    EXPECT_EQ(as<String>(registered[1].get())->utf8(), "second");
    EXPECT_TRUE(target.newWindowInhibitor());
    EXPECT_EQ(valueOf(target, "P"), 1.0f);
}

TEST_F(LoadSequenceTest, ADocumentThatHoldsNodesRefusesALoad) {
    VXDocument& doc = newDocument();
    addParameter(doc, "P", 1.0f);
    const std::vector<uint8_t> bytes = save(doc);
    LogCapture logs;
    const LoadResult r = loadInto(doc, bytes);
    EXPECT_FALSE(r.loaded);
    EXPECT_EQ(r.message, "Must delete objects first");
    EXPECT_EQ(doc.userQuelcomCount(), 1u);
}

TEST_F(LoadSequenceTest, FormatsAreFoundByTypeName) {
    SharedParameters::setPlayerMode(false);  // a document with an undo manager
    VXDocument& doc = newDocument();
    addParameter(doc, "P", 1.0f);
    ASSERT_TRUE(doc.undoManager());
    EXPECT_FALSE(DocumentFormats::dataRepresentationOfType(doc, "RichText").has_value());
    std::optional<std::vector<uint8_t>> bytes = DocumentFormats::dataRepresentationOfType(doc, DocumentFormats::kPimFormat);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(doc.undoManager()->history().front(), "Document just saved");
    EXPECT_TRUE(DocumentFormats::dataRepresentationOfType(doc, DocumentFormats::kNativeFormat).has_value());
    EXPECT_TRUE(DocumentFormats::dataRepresentationOfType(doc, DocumentFormats::kCompactFormat).has_value());

    VXDocument& back = newDocument();
    EXPECT_FALSE(DocumentFormats::loadDataRepresentation(back, *bytes, "RichText"));
    EXPECT_FALSE(DocumentFormats::loadDataRepresentation(back, *bytes, DocumentFormats::kNativeFormat));
    EXPECT_TRUE(DocumentFormats::loadDataRepresentation(back, *bytes, DocumentFormats::kPimFormat));
    ASSERT_TRUE(back.undoManager());
    EXPECT_EQ(back.undoManager()->history().front(), "Document just loaded");
    EXPECT_TRUE(back.undoManager()->isUndoRegistrationEnabled());
    EXPECT_FALSE(back.undoManager()->canUndo());
    EXPECT_EQ(valueOf(back, "P"), 1.0f);
    VXDocument& compact = newDocument();
    EXPECT_TRUE(DocumentFormats::loadDataRepresentation(compact, *bytes, DocumentFormats::kCompactFormat));
    // Shared parameter 11 tells which flavour was last written or read in the compact format.
    EXPECT_EQ(SharedParameters::getP(SharedParameters::kArchiveFlavour), 64.0f);
    DocumentFormats::dataRepresentationOfType(doc, DocumentFormats::kPimFormat);
    EXPECT_EQ(SharedParameters::getP(SharedParameters::kArchiveFlavour), 0.0f);
}

class IncrementalLoadTest : public FormatTest {
protected:
    std::vector<uint8_t> fileWithBubbles(int count) {
        VXDocument& source = newDocument();
        Parameter* p = addParameter(source, "Shared", 2.0f);
        for (int i = 0; i < count; ++i) {
            Bulle* b = addBubble(source, "Part" + std::to_string(i));
            addLinear(source, "Inside" + std::to_string(i), b->addOperand(p), nullptr, b);
        }
        runFirstPass(source);
        return save(source);
    }
};

TEST_F(IncrementalLoadTest, TheFilesTopLevelBubbleJoinsTheTargetContainer) {
    VXDocument& doc = newDocument();
    Ref<ExplicitContainer> target = make<ExplicitContainer>();
    add(doc, target, "Target");
    runFirstPass(doc);
    const IncrementalLoadResult r = DocumentLoader::loadIncremental(doc, fileWithBubbles(1), target.get());
    ASSERT_TRUE(r.topBubble) << r.message;
    EXPECT_EQ(r.topBubble->nameText(), "Part0");
    // Every node the file's root container held is a user node; those it held directly now lie in
    // the target container, the others stay in their own container.
    for (const char* name : {"Shared", "Part0", "Inside0"}) {
        Quelcom* n = named(doc, name);
        ASSERT_TRUE(n) << name;
        EXPECT_TRUE(doc.containsUserQuelcom(n)) << name;
    }
    EXPECT_EQ(named(doc, "Shared")->father(), target.get());
    EXPECT_EQ(valueOf(doc, "Inside0"), 2.0f) << graphText(doc);
    // The check ran and the document's log was cleared after it.
    Ref<String> log = doc.log();
    EXPECT_TRUE(!log || log->utf8().empty());
}

TEST_F(IncrementalLoadTest, NoNodeKeepsTheFilesRootsThatGoWithTheLoad) {
    // A node of the file's root scope that its root container does not hold (a damaged file) is
    // read into the document with the rest, but the file's root container and scope are let go
    // after the load: naming either as its scope or container, it pointed to freed memory, which
    // the close then followed.
    VXDocument& source = newDocument();
    Parameter* p = addParameter(source, "Shared", 2.0f);
    Bulle* b = addBubble(source, "Part");
    addLinear(source, "Inside", b->addOperand(p), nullptr, b);
    Quelcom* stray = addLinear(source, "Stray", p);
    as<Container>(source.root())->removeObject(stray);
    runFirstPass(source);
    ASSERT_EQ(stray->bubble(), source.rootB());
    const std::vector<uint8_t> file = save(source);

    VXDocument& doc = newDocument();
    Ref<ExplicitContainer> target = make<ExplicitContainer>();
    add(doc, target, "Target");
    const IncrementalLoadResult r = DocumentLoader::loadIncremental(doc, file, target.get());
    ASSERT_TRUE(r.topBubble) << r.message;
    Quelcom* read = named(doc, "Stray");
    ASSERT_TRUE(read);
    for (Quelcom* n : doc.allQuelcoms())
        for (Quelcom* link : {n->bubble(), n->father(), n->specialLink()})
            EXPECT_TRUE(!link || doc.containsQuelcom(link)) << n->nameText() << " links to a node outside the document";
    doc.close();
    EXPECT_EQ(doc.allQuelcoms().size(), 0u);
}

TEST_F(IncrementalLoadTest, OneTopLevelBubbleIsRequired) {
    for (int count : {0, 2}) {
        SCOPED_TRACE(count);
        VXDocument& doc = newDocument();
        Ref<ExplicitContainer> target = make<ExplicitContainer>();
        add(doc, target, "Target");
        const std::vector<uint8_t> file = fileWithBubbles(count);
        const size_t before = doc.userQuelcomCount();
        LogCapture logs;
        const IncrementalLoadResult r = DocumentLoader::loadIncremental(doc, file, target.get());
        EXPECT_FALSE(r.topBubble);
        EXPECT_EQ(r.message, count == 0 ? "No bulle found at top level in incremental loading"
                                        : "Several bulles at top level in incremental loading");
        // Refused before any node of the file joined: the document is as it was.
        EXPECT_EQ(doc.userQuelcomCount(), before);
        EXPECT_EQ(named(doc, "Shared"), nullptr);
        EXPECT_TRUE(target->content().empty());
    }
}

}  // namespace
}  // namespace vxtest
