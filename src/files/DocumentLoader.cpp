#include "files/DocumentLoader.h"

#include <atomic>
#include <chrono>
#include <cmath>

#include "bubbles/Bulle.h"
#include "bubbles/RootBulle.h"
#include "collections/ExplicitContainer.h"
#include "core/NodeCoderContext.h"
#include "core/Quelcom.h"
#include "core/VXDocument.h"
#include "core/VXResourceInfo.h"
#include "files/DocumentLock.h"
#include "files/NativeFormat.h"
#include "files/PlaceholderClasses.h"
#include "platform/Array.h"
#include "platform/Class.h"
#include "platform/MappedFile.h"
#include "platform/DataBlock.h"
#include "platform/Dictionary.h"
#include "platform/Log.h"
#include "platform/Number.h"

namespace vx {
namespace {

constexpr std::string_view kUpdateTimeOut = "Update Time Out";
constexpr std::string_view kImmediateConfiguration = "Immediate Configuration";
constexpr int kFirstScopeVersionFull = 4;
constexpr int kFirstScopeVersionIncremental = 6;

template <class List>
std::vector<Quelcom*> pointers(const List& nodes) {
    std::vector<Quelcom*> out;
    out.reserve(nodes.size());
    for (const Ref<Quelcom>& n : nodes) out.push_back(n.get());
    return out;
}

// The settings of a file, as the document keeps them: a mutable copy with a usable time-out.
Ref<MutableDictionary> settingsOf(const Dictionary& file) {
    Ref<MutableDictionary> settings = file.mutableCopy();
    Object* value = settings->objectForKey(kUpdateTimeOut);
    const auto* timeOut = as<Number>(value);
    const double seconds = timeOut ? timeOut->doubleValue() : value ? 0.0 : 1.0;
    if (!std::isfinite(seconds) || seconds <= 0) {
        vx::log("The document's \"Update Time Out\" is not a positive number of seconds: 1 is used");
        settings->setObject(Number::withDouble(1.0), kUpdateTimeOut);
    }
    return settings;
}

int32_t savedMode(const Dictionary* settings) {
    const auto* n = settings ? as<Number>(settings->objectForKey(kImmediateConfiguration)) : nullptr;
    // Only the low 12 bits have a meaning.
    return n ? (n->intValue() & VXDocument::kLow12Bits) : 0;
}

std::vector<Quelcom*> nodesHeldBy(const ExplicitContainer& root) {
    NodeSet set;
    root.bundleContentsRecursively(set);
    return set.members();
}

// The interface-file bridge belongs to a later layer: looked up by name until it is found (once
// per load, not per node).
const Class* interfaceBridgeClass() {
    static std::atomic<const Class*> bridge{nullptr};
    const Class* c = bridge.load(std::memory_order_acquire);
    if (!c && (c = Class::named("NIBBridge"))) bridge.store(c, std::memory_order_release);
    return c;
}

// Seconds since `since`, and `since` moved on to now.
double lap(std::chrono::steady_clock::time_point& since) {
    const auto now = std::chrono::steady_clock::now();
    const double s = std::chrono::duration<double>(now - since).count();
    since = now;
    return s;
}

// Nothing made from the file points into its bytes, except the content's data block when
// something beyond the layout holds it (a file whose settings name it): that one takes its own
// copy, as the bytes' owner may let them go as soon as the load returns.
void detachFromFileBytes(NativeFormat::Parts& parts) {
    if (DataBlock* block = parts.contentData.get(); block && block->isBorrowed()) {
        const int32_t heldHere = parts.rootList ? 2 : 1;
        if (block->retainCount() > heldHere || (parts.rootList && parts.rootList->retainCount() > 1)) block->ownBytes();
    }
    parts.rootList = nullptr;
    parts.contentData = nullptr;
}

constexpr const char* kChangedWhileRead = "The file changed while it was being read (it was cut short or written meanwhile)";

// `owned`, when given, holds `data` and is let go once the file is read; `mapped`, when given, is
// the mapped file `data` is, given back as it is read and let go once it is read.
LoadResult fullLoad(VXDocument& doc, std::span<const uint8_t> data, bool compact, std::vector<uint8_t>* owned,
                    std::unique_ptr<MappedFile>* mapped = nullptr) {
    LoadResult result;
    auto since = std::chrono::steady_clock::now();
    VX_ASSERT(!doc.root() || !doc.rootAccess() || doc.rootAccess()->count() == 0, "Must delete objects first");

    NodeCoderContext context(compact ? NodeCoderContext::kCompactFlavour : 0.0f);
    PlaceholderClasses placeholders(PlaceholderClasses::Load::Full);
    if (mapped) context.setReadProgress([file = mapped->get()](const unsigned char* p) { file->readUpTo(p); });
    NativeFormat::Parts parts;
    std::string error;
    const bool read = NativeFormat::read(data, context, placeholders, kFirstScopeVersionFull, parts, error);
    if (read) detachFromFileBytes(parts);
    // What was read from a file that changed meanwhile may be anything: none of it is kept.
    const bool changed = mapped && (*mapped)->changed();
    if (!read || changed) {
        context.discardDepot();
        result.message = changed ? kChangedWhileRead : error;
        return result;
    }
    // The bytes go before the first pass, which a large document would otherwise hold them through.
    if (owned) std::vector<uint8_t>().swap(*owned);
    if (mapped) mapped->reset();
    result.timings.read = lap(since);
    result.replacements = placeholders.replacements();

    // Settings and resource information (the document keeps its defaults without them).
    int32_t mode;
    if (parts.settings) {
        Ref<MutableDictionary> settings = settingsOf(*parts.settings);
        mode = savedMode(settings.get());
        doc.docSettings()->setDictionary(*settings);
    } else {
        mode = savedMode(doc.docSettings());
    }
    if (parts.resourceInfo) doc.setResourceInfo(parts.resourceInfo.get());
    if (parts.windowControllers)
        for (const Ref<Object>& c : *parts.windowControllers) {
            result.windowControllers.push_back(c);
            doc.registerWindowController(c.get());
        }

    // The graph.
    const std::vector<Quelcom*> users = nodesHeldBy(*parts.rootContainer);
    Ref<Quelcom> scope = parts.rootScope;
    if (!scope) {
        const std::vector<Quelcom*> members = pointers(parts.rootContainer->content());
        scope = RootBulle::makeRootScope(members);
    }
    doc.adoptLoadedGraph(parts.rootContainer, scope, users);
    const std::vector<Quelcom*> depot = pointers(context.depot());
    for (Quelcom* n : depot) {
        n->keepNameAlone();  // the reader has let go of what it read
        n->setDocument(&doc);
    }

    // The clock starts after the first pass, when it ran at the save.
    result.savedMode = mode;
    const bool clockRan = (mode & VXDocument::kModeTimeRunning) != 0;
    doc.setSavedMode(mode);
    result.timings.attach = lap(since);

    // updateAbortersFirst: interface files load one by one before the general update. These first
    // passes run to their end: the document's time-out bounds the passes of a running document,
    // and cutting its first computation short would leave it half made.
    constexpr auto toEnd = UpdateEngine::PassLimit::RunToEnd;
    if (const Class* bridge = interfaceBridgeClass())
        for (Quelcom* n : depot)
            if (n->operation() && n->operation()->isKindOf(*bridge)) doc.needsUpdateDueToChangedItem(n, true, toEnd);
    doc.needsUpdateDueToChangedItems(depot, true, toEnd);
    doc.setNewWindowInhibitor(true);  // the file's window controllers stand for new ones

    {
        // Waits for the first pass; no pass runs until the check, the logs and the clock are done.
        DocumentLock hold(doc);
        result.timings.firstPass = lap(since);
        result.consistency = checkConsistency(doc, context);
        if (clockRan) doc.startTime();
        result.timings.check = lap(since);
    }
    result.loaded = true;
    return result;
}

IncrementalLoadResult incrementalLoad(VXDocument& doc, std::span<const uint8_t> data, Quelcom* target) {
    IncrementalLoadResult result;
    NodeCoderContext context;
    PlaceholderClasses placeholders(PlaceholderClasses::Load::Incremental);
    NativeFormat::Parts parts;
    std::string error;
    if (!NativeFormat::read(data, context, placeholders, kFirstScopeVersionIncremental, parts, error)) {
        context.discardDepot();
        result.message = error;
        return result;
    }
    // The file's window controllers are not wanted: read as plain objects, they close with no effect.
    Quelcom* fileRoot = parts.rootContainer.get();
    Quelcom* topScope = parts.rootScope.get();
    const std::vector<Quelcom*> nodes = nodesHeldBy(*parts.rootContainer);
    // A file without exactly one top-level scope is refused before any of its nodes joins the
    // document, which stays as it was; the nodes read are let go.
    size_t topScopes = 0;
    for (Quelcom* n : nodes)
        if (n->bubble() == topScope && n->isKindOf<Bulle>()) ++topScopes;
    if (topScopes != 1) {
        context.discardDepot();
        result.message = topScopes == 0 ? "No bulle found at top level in incremental loading"
                                        : "Several bulles at top level in incremental loading";
        return result;
    }
    Ref<Quelcom> top;
    std::vector<Quelcom*> others;
    {
        DocumentLock hold(doc);
        auto* rootScope = as<Bulle>(doc.rootB());
        for (Quelcom* n : nodes) {
            const bool topLevel = n->bubble() == topScope;
            if (topLevel && n->isKindOf<Bulle>()) top = Ref<Quelcom>(n);
            Quelcom* formerFather = n->father();
            // The file's root scope goes with the load: its nodes join the document's.
            if (topLevel && topScope) n->setBubble(nullptr);
            doc.addUserQuelcom(n);
            if (topLevel && rootScope) rootScope->addElement(n);
            doc.moveQuelcom(n, formerFather == fileRoot ? target : formerFather);
        }
        // The other nodes read (interface nodes, vignettes) stay in the graph: they belong to the
        // document too.
        NodeSet taken;
        taken.insertAll(nodes);
        for (const Ref<Quelcom>& n : context.depot())
            if (n.get() != fileRoot && n.get() != topScope && !taken.contains(n.get())) {
                n->setDocument(&doc);
                others.push_back(n.get());
            }
        // The file's root container and scope are let go with the load: a node of a damaged file
        // may still name one as its scope, container or special link, which would then dangle.
        auto isFileRoot = [&](const Quelcom* q) { return q && (q == fileRoot || q == topScope); };
        auto forgetFileRoots = [&](Quelcom* n) {
            if (isFileRoot(n->bubble())) n->setBubble(nullptr);
            if (isFileRoot(n->father())) n->setFather(nullptr);
            if (isFileRoot(n->specialLink())) n->setSpecialLink(nullptr);
        };
        for (Quelcom* n : nodes) forgetFileRoots(n);
        for (Quelcom* n : others) forgetFileRoots(n);
    }
    std::vector<Quelcom*> requested = nodes;
    requested.insert(requested.end(), others.begin(), others.end());
    doc.needsUpdateDueToChangedItems(requested, true, UpdateEngine::PassLimit::RunToEnd);
    {
        DocumentLock hold(doc);
        result.consistency = checkConsistency(doc, context);
        doc.clearLog();
    }
    result.topBubble = top;
    return result;
}

template <class Result, class Fn>
Result guarded(const char* action, Fn&& fn) {
    Result result;
    try {
        result = fn();
        if (!result.message.empty()) {
            std::string line(action);
            line.append(" failed: ").append(result.message);
            vx::log(line);
        }
    } catch (const AssertionFailure& failure) {
        logFailure(action, failure);
        result = Result();
        result.message = failure.what();
    } catch (const std::exception& failure) {
        logFailure(action, failure);
        result = Result();
        result.message = failure.what();
    }
    return result;
}

}  // namespace

LoadResult DocumentLoader::load(VXDocument& doc, std::span<const uint8_t> data, bool compact) {
    return guarded<LoadResult>("Loading the document", [&] { return fullLoad(doc, data, compact, nullptr); });
}

LoadResult DocumentLoader::load(VXDocument& doc, std::vector<uint8_t>&& data, bool compact) {
    std::vector<uint8_t> bytes = std::move(data);
    return guarded<LoadResult>("Loading the document", [&] { return fullLoad(doc, bytes, compact, &bytes); });
}

LoadResult DocumentLoader::load(VXDocument& doc, std::unique_ptr<MappedFile> file, bool compact) {
    const std::span<const uint8_t> bytes = file->bytes();
    return guarded<LoadResult>("Loading the document", [&] { return fullLoad(doc, bytes, compact, nullptr, &file); });
}

IncrementalLoadResult DocumentLoader::loadIncremental(VXDocument& doc, std::span<const uint8_t> data,
                                                      Quelcom* targetContainer) {
    return guarded<IncrementalLoadResult>("Loading into the document",
                                          [&] { return incrementalLoad(doc, data, targetContainer); });
}

}  // namespace vx
