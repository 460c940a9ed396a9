#include "files/NativeFormat.h"

#include "bubbles/RootBulle.h"
#include "collections/ExplicitContainer.h"
#include "core/Quelcom.h"
#include "core/VXDocument.h"
#include "core/VXResourceInfo.h"
#include "files/DocumentLock.h"
#include "files/PlaceholderClasses.h"
#include "platform/Array.h"
#include "platform/Class.h"
#include "platform/DataBlock.h"
#include "platform/Dictionary.h"
#include "platform/Log.h"
#include "platform/StackRoom.h"
#include "platform/String.h"
#include "platform/TypedArchiver.h"
#include "platform/TypedUnarchiver.h"

namespace vx::NativeFormat {
namespace {

// Null gives "nil", so the error messages can name the class of an absent element without a check
// of their own.
std::string className(const Object* o) { return o ? o->isa().name() : std::string("nil"); }

Ref<Array> readRootList(TypedUnarchiver& reader, const char* what, std::string& error) {
    Ref<Object> root = reader.decodeObject();
    auto* list = as<Array>(root.get());
    if (!list) {
        error = std::string(what) + " is a " + className(root.get()) + ", not a list";
        return nullptr;
    }
    return Ref<Array>(list);
}

bool readLayout(std::span<const uint8_t> data, NodeCoderContext& context, PlaceholderClasses& placeholders,
                Parts& parts, std::string& error);
bool checkContent(Parts& parts, int firstScopeVersion, std::string& error);

// The archive's coders stop with an error naming a larger stack when the thread's stack runs short.
bool isStackShortage(std::string_view what) { return what.find("larger stack") != std::string_view::npos; }

// What a node of a usual document takes in the file (the benchmark's take 184 bytes) and the
// objects written with it (itself, its operation, the operation's couples, its name: 5 or so).
constexpr size_t kExpectedBytesPerNode = 256;
constexpr size_t kExpectedObjectsPerNode = 6;

}  // namespace

std::optional<std::vector<uint8_t>> write(VXDocument& doc, NodeCoderContext& context, Lock lock) {
    doc.initResourceInfo();
    std::optional<std::vector<uint8_t>> out;
    // A pass must not change the graph while it is written; the emergency save waits a little only.
    DocumentLock hold(doc, lock == Lock::Wait ? Duration::max() : std::chrono::milliseconds(200));
    if (!hold.held()) vx::log("Saving while an update runs: the file may not be consistent");
    guard("Saving the document", [&] {
        if (!doc.root() || !doc.rootB()) {
            vx::log("The document has no root container or root scope: not saved");
            return;
        }
        context.clearRepository();
        context.setScope(nullptr);
        // The player's documents have no window controllers.
        Ref<Array> content = make<Array>(std::vector<Ref<Object>>{make<Array>(), Ref<Object>(doc.root()),
                                                                  Ref<Object>(doc.rootB())});
        // Nodes write their users in full, so a long chain nests deeply: an archive too deep for
        // this thread's stack is written again on a large stack (a new thread costs more than
        // most documents take).
        // Room for what a usual node takes: a large document's content then grows with no copies
        // of its bytes and no new tables of its objects.
        const ArchiveSize expected{doc.quelcomCount() * kExpectedBytesPerNode,
                                               doc.quelcomCount() * kExpectedObjectsPerNode};
        std::vector<uint8_t> contentBytes;
        try {
            contentBytes = TypedArchiver::archivedDataWithRootObject(content.get(), &context, expected);
        } catch (const ArchiveError& e) {
            if (!isStackShortage(e.what())) throw;
            context.clearRepository();
            runWithLargeStack(
                [&] { contentBytes = TypedArchiver::archivedDataWithRootObject(content.get(), &context, expected); });
        }

        Ref<MutableArray> names = make<MutableArray>();
        for (const Class* c : context.repository()) names->addObject(make<String>(c->name()));
        // A copy: the settings may be asked for on another thread while the file is written.
        Ref<MutableDictionary> settings = doc.docSettings()->mutableCopy();
        Ref<Object> info(doc.resourceInfo());
        // The file is written around the content's bytes, which are never copied: the save holds
        // them once.
        Ref<Array> file = make<Array>(std::vector<Ref<Object>>{
            names, MutableDataBlock::borrowing(contentBytes), info, settings});
        TypedArchiver outer;
        outer.leaveOutDataObject(contentBytes);
        outer.encodeRootObject(file.get());
        out = outer.archiveAround(std::move(contentBytes));
    });
    context.clearRepository();
    return out;
}

bool read(std::span<const uint8_t> data, NodeCoderContext& context, PlaceholderClasses& placeholders,
          int firstScopeVersion, Parts& parts, std::string& error) {
    // The archive nests along the graph's chains: one too deep for this thread's stack is read
    // again on a thread with stack to spare.
    bool ok = readLayout(data, context, placeholders, parts, error);
    // readLayout turns exceptions into text but keeps the original wording at the end of it, so
    // the shortage can still be recognised in `error`.
    if (!ok && isStackShortage(error)) {
        // Nodes decoded before the failure are already in the depot; kept, they would join those
        // of the second try as duplicates. `parts` may be half filled for the same reason.
        context.discardDepot();
        parts = Parts();
        error.clear();
        runWithLargeStack([&] { ok = readLayout(data, context, placeholders, parts, error); });
    }
    if (!ok) return false;
    return checkContent(parts, firstScopeVersion, error);
}

namespace {

bool readLayout(std::span<const uint8_t> data, NodeCoderContext& context, PlaceholderClasses& placeholders,
                Parts& parts, std::string& error) {
    try {
        TypedUnarchiver outer(data);
        // Old files hold the graph in this archive itself.
        outer.setContext(&context);
        // The content is read where it lies in the file: no copy of most of the file.
        outer.setBorrowsDataObjects(true);
        placeholders.install(outer);
        parts.rootList = readRootList(outer, "The root object", error);
        if (!parts.rootList) return false;
        const Array& r = *parts.rootList;
        if (r.count() < 2) {
            error = "The root list has " + std::to_string(r.count()) + " element(s); a document has at least two";
            return false;
        }

        auto* contentData = as<DataBlock>(r.objertAtIndex(1));
        parts.nested = contentData != nullptr;
        // The content is read while the data is held; any other block may be kept (in the
        // settings, or in the graph of an old file).
        for (DataBlock* block : outer.borrowedDataObjects())
            if (block != contentData) block->ownBytes();
        if (parts.nested) {
            if (r.count() > 2) {
                Object* info = r.objertAtIndex(2);
                parts.resourceInfo = Ref<VXResourceInfo>(as<VXResourceInfo>(info));
                if (info && !parts.resourceInfo) {
                    error = "The resource information is a " + className(info);
                    return false;
                }
            }
            if (r.count() > 3) {
                Object* settings = r.objertAtIndex(3);
                parts.settings = Ref<Dictionary>(as<Dictionary>(settings));
                if (settings && !parts.settings) {
                    error = "The settings are a " + className(settings) + ", not a dictionary";
                    return false;
                }
            }
            if (auto* names = as<Array>(r.objertAtIndex(0)))
                for (const Ref<Object>& n : *names)
                    if (auto* s = as<String>(n.get())) parts.classNames.push_back(s->utf8());

            parts.contentData = Ref<DataBlock>(contentData);
            TypedUnarchiver inner(parts.contentData->span());
            inner.setContext(&context);
            placeholders.install(inner);
            parts.content = readRootList(inner, "The content", error);
            if (!parts.content) return false;
            parts.bubbleOpVersion = inner.versionForClassName("BubbleOp");
            placeholders.logUnmet(parts.classNames);
        } else {
            // Without nesting, settings and resource information stand only where they can be told
            // apart from the content.
            if (r.count() > 3) parts.settings = Ref<Dictionary>(as<Dictionary>(r.objertAtIndex(3)));
            if (r.count() > 2) parts.resourceInfo = Ref<VXResourceInfo>(as<VXResourceInfo>(r.objertAtIndex(2)));
            parts.content = parts.rootList;
            parts.bubbleOpVersion = outer.versionForClassName("BubbleOp");
        }
    } catch (const std::exception& e) {
        error = std::string("The file could not be read: ") + e.what();
        return false;
    }
    return true;
}

// Checks the content list in either layout. The window controllers may be null, but the root
// container may not.
bool checkContent(Parts& parts, int firstScopeVersion, std::string& error) {
    const Array& c = *parts.content;
    if (c.count() < 2) {
        error = "The content list has " + std::to_string(c.count()) + " element(s); it needs the root container";
        return false;
    }
    Object* controllers = c.objertAtIndex(0);
    parts.windowControllers = Ref<Array>(as<Array>(controllers));
    if (controllers && !parts.windowControllers) {
        error = "The window controllers are a " + className(controllers) + ", not a list";
        return false;
    }
    Object* root = c.objertAtIndex(1);
    parts.rootContainer = Ref<ExplicitContainer>(as<ExplicitContainer>(root));
    if (!parts.rootContainer) {
        error = "The root container is a " + className(root) + ", not an ExplicitContainer";
        return false;
    }
    // With a first version of 4, a recorded 5 reads the scope, while 3 or the default 2147483647
    // skips it; with a first version of 6, the same 5 is skipped. A list of two elements passes
    // without a scope, but a third element that is null or of another class fails.
    if (hasRootScope(parts.bubbleOpVersion, firstScopeVersion) && c.count() > 2) {
        Object* scope = c.objertAtIndex(2);
        parts.rootScope = Ref<RootBulle>(as<RootBulle>(scope));
        if (!parts.rootScope) {
            error = "The root scope is a " + className(scope) + ", not a RootBulle";
            return false;
        }
    }
    return true;
}

}  // namespace
}  // namespace vx::NativeFormat
