// group DOC --nodes A,B,... --name N -o OUT: makes a bubble named N of the named nodes, with an
// operand for each outside node they read and a result for each of them read outside.
// dissolve DOC --bubble N -o OUT: puts the bubble's nodes back into the scope around it.
// Both run the document's first pass before and a pass after, and write OUT only when the change
// was made; every refusal says why.
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "Commands.h"
#include "DocumentSession.h"
#include "bubbles/BubbleGrouping.h"
#include "bubbles/BubbleOp.h"
#include "bubbles/Bulle.h"
#include "bubbles/Clone.h"
#include "bubbles/RootBulle.h"
#include "files/DocumentFiles.h"
#include "platform/Log.h"

namespace vxtool {

namespace {

// Bounds each wait for the engine separately, not the command as a whole.
constexpr auto kPatience = std::chrono::seconds(60);

struct Options {
    std::vector<std::string> paths;
    std::map<std::string, std::string> values;
    std::string error;
};

// Positional paths and the given "--key VALUE" options.
Options parse(const std::vector<std::string>& args, const std::vector<std::string>& keys) {
    // Stops at the first error and leaves the message in `error`, so callers test that before the
    // paths or values. Whether an option is required is also left to them.
    Options o;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        bool known = false;
        for (const std::string& k : keys)
            if (a == k) {
                known = true;
                if (i + 1 >= args.size()) {
                    o.error = a + " needs a value";
                    return o;
                }
                // Takes the next word whatever it looks like, so "--name -x" gives the name "-x".
                // The index moves past it, which keeps the value from being read as a path. A
                // repeated option keeps its last value.
                o.values[k] = args[++i];
            }
        if (known) continue;
        // A lone "-" is let through as a path.
        if (a.size() > 1 && a[0] == '-') {
            o.error = "unknown option " + a;
            return o;
        }
        o.paths.push_back(a);
    }
    return o;
}

std::vector<std::string> splitNames(const std::string& list) {
    std::vector<std::string> out;
    size_t start = 0;
    // The end position is allowed too, for a list that ends in a comma. "A,,B," gives A and B:
    // empty pieces are dropped. Spaces are kept, so "A, B" names the node " B" with its space.
    while (start <= list.size()) {
        const size_t comma = list.find(',', start);
        const std::string name = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!name.empty()) out.push_back(name);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return out;
}

// The nodes of the document named `name`, outside interface nodes and extra outputs.
std::vector<vx::Quelcom*> nodesNamed(vx::VXDocument& doc, const std::string& name) {
    // Names need not be unique in a document, so all matches are returned and the commands refuse
    // anything but exactly one.
    std::vector<vx::Quelcom*> out;
    for (vx::Quelcom* q : doc.allQuelcoms())
        if (q->nameText() == name && doc.containsUserQuelcom(q)) out.push_back(q);
    return out;
}

std::string scopeName(vx::Quelcom* scope) {
    if (!scope) return "no scope";
    // The root scope is tested first because it would otherwise be reported as a bubble with a
    // name.
    if (scope->isKindOf<vx::RootBulle>()) return "the root scope";
    return "bubble \"" + scope->nameText() + "\"";
}

// A document opened for one edit: its first passes ended, closed when the command returns.
struct OpenedForEditing {
    // A failed open has already printed its reason, so the commands only test `document` for null
    // and answer 1. Declare this after the session: it is then destroyed first, and the document
    // closes while the session's loop still exists.
    OpenedForEditing(DocumentSession& session, const std::string& path) : document(session.open(path).document) {
        if (document) document->engine().waitUntilIdle(kPatience);
    }
    ~OpenedForEditing() {
        if (document) document->close();
    }
    vx::Ref<vx::VXDocument> document;
};

int fail(const std::string& doc, const std::string& message) {
    std::fprintf(stderr, "vexilo-tool: %s: %s\n", doc.c_str(), message.c_str());
    return 1;
}

// Marks every node as changed, not just those the edit touched, and waits for the resulting pass.
// Answers false when the engine is not idle within the time limit; the callers then leave without
// saving.
bool settle(vx::VXDocument& doc, bool edited) {
    std::vector<vx::Quelcom*> all = doc.allQuelcoms();
    doc.needsUpdateDueToChangedItems(all, edited);
    return doc.engine().waitUntilIdle(kPatience);
}

std::string listed(const vx::Bulle::NodeList& nodes) {
    std::string out;
    for (const vx::Ref<vx::Quelcom>& q : nodes) out += (out.empty() ? "" : ", ") + q->nameText();
    return out.empty() ? "none" : out;
}

}  // namespace

int groupCommand(const std::vector<std::string>& args) {
    const Options o = parse(args, {"--nodes", "--name", "-o"});
    // A malformed command line answers 2, a refused or failed edit 1, so scripts can tell them
    // apart.
    if (!o.error.empty() || o.paths.size() != 1 || !o.values.count("--nodes") || !o.values.count("--name") ||
        !o.values.count("-o")) {
        if (!o.error.empty()) std::fprintf(stderr, "vexilo-tool group: %s\n", o.error.c_str());
        std::fputs("usage: vexilo-tool group DOC --nodes A,B,... --name N -o OUT\n", stderr);
        return 2;
    }
    const std::string& path = o.paths[0];
    const std::string bubbleName = o.values.at("--name");
    const std::vector<std::string> names = splitNames(o.values.at("--nodes"));
    if (names.empty()) return fail(path, "no node to group: --nodes names at least one");
    if (bubbleName.empty()) return fail(path, "the bubble needs a name");

    DocumentSession session;
    const OpenedForEditing opened(session, path);
    vx::VXDocument* doc = opened.document.get();
    if (!doc) return 1;

    std::vector<vx::Quelcom*> group;
    // Each name adds exactly one node or ends the command, so group[i] is always the node called
    // names[i]; the messages below rely on that.
    for (const std::string& n : names) {
        std::vector<vx::Quelcom*> found = nodesNamed(*doc, n);
        if (found.empty()) return fail(path, "no node is named \"" + n + "\"");
        if (found.size() > 1) return fail(path, std::to_string(found.size()) + " nodes are named \"" + n + "\": name them apart first");
        if (std::find(group.begin(), group.end(), found[0]) != group.end()) return fail(path, "\"" + n + "\" is named twice");
        group.push_back(found[0]);
    }
    // Checked against the nodes to be grouped as well. A second node of this name would also make
    // the bubble impossible to pick by name with dissolve.
    if (!nodesNamed(*doc, bubbleName).empty()) return fail(path, "a node is already named \"" + bubbleName + "\"");
    // The first node's scope becomes the bubble's own scope, and every other node must lie in that
    // same one.
    auto* context = vx::as<vx::Bulle>(group[0]->bubble());
    if (!context) return fail(path, "\"" + names[0] + "\" lies in no scope");
    for (size_t i = 0; i < group.size(); ++i) {
        if (group[i]->bubble() != context)
            return fail(path, "the nodes lie in different scopes: \"" + names[0] + "\" in " + scopeName(context) + ", \"" +
                                  names[i] + "\" in " + scopeName(group[i]->bubble()));
        if (auto* b = vx::as<vx::Bulle>(group[i]); b && b->hasClone())
            return fail(path, "bubble \"" + names[i] + "\" has clones: its interface is locked");
    }
    // The last test before the document changes; the checks above it exist to give a more precise
    // reason.
    if (!vx::BubbleGrouping::canMakeBulleWith(group)) return fail(path, "these nodes cannot be grouped");

    vx::Ref<vx::BubbleOp> op = vx::make<vx::BubbleOp>();
    // `node` holds a reference for the rest of the command, while `bubble` is only a plain pointer
    // to the same object.
    vx::Ref<vx::Quelcom> node = op->initWithRepresentant(nullptr);
    auto* bubble = vx::as<vx::Bulle>(node.get());
    bubble->setName(bubbleName);
    // The bubble gets its name, its scope and its place in the document before the nodes are moved
    // into it.
    bubble->setBubble(context);
    doc->addUserQuelcom(bubble);
    // A refusal here comes after the bubble was added, but only the document in memory has
    // changed: nothing is written to OUT.
    if (!vx::BubbleGrouping::initFromGroupOfOperations(*bubble, group, *context))
        return fail(path, std::string("the nodes could not be grouped (") + vx::BubbleGrouping::kNotSameLevel + ")");
    if (!settle(*doc, true)) return fail(path, "the pass after grouping did not end");
    // Saved only once the pass has ended. The file type follows from OUT's extension, not from the
    // type of the document that was opened.
    if (!session.save(*doc, o.values.at("-o"), vx::DocumentFiles::typeForPath(o.values.at("-o")))) return 1;
    // The operands and results are read from the bubble after the grouping, so the line shows the
    // interface it was given; an empty list prints "none".
    std::printf("grouped %zu node%s into bubble \"%s\"; operands: %s; results: %s\n", group.size(), group.size() == 1 ? "" : "s",
                bubbleName.c_str(), listed(bubble->operands()).c_str(), listed(bubble->results()).c_str());
    return 0;
}

int dissolveCommand(const std::vector<std::string>& args) {
    const Options o = parse(args, {"--bubble", "-o"});
    if (!o.error.empty() || o.paths.size() != 1 || !o.values.count("--bubble") || !o.values.count("-o")) {
        if (!o.error.empty()) std::fprintf(stderr, "vexilo-tool dissolve: %s\n", o.error.c_str());
        std::fputs("usage: vexilo-tool dissolve DOC --bubble N -o OUT\n", stderr);
        return 2;
    }
    const std::string& path = o.paths[0];
    const std::string name = o.values.at("--bubble");
    DocumentSession session;
    const OpenedForEditing opened(session, path);
    vx::VXDocument* doc = opened.document.get();
    if (!doc) return 1;

    std::vector<vx::Quelcom*> found = nodesNamed(*doc, name);
    if (found.empty()) return fail(path, "no node is named \"" + name + "\"");
    if (found.size() > 1) return fail(path, std::to_string(found.size()) + " nodes are named \"" + name + "\"");
    auto* bubble = vx::as<vx::Bulle>(found[0]);
    // The root scope is a kind of bubble as well, but has no scope around it to take its nodes, so
    // it is refused with the nodes that are no bubbles.
    if (!bubble || bubble->isKindOf<vx::RootBulle>()) return fail(path, "\"" + name + "\" is not a bubble");
    if (bubble->hasClone())
        return fail(path, "bubble \"" + name + "\" is the master of clones: dissolving it would leave them without one");
    // Counted before the bubble is dissolved, for the closing message. From the next call on
    // `bubble` is not used again, and the message takes the name from the command line.
    const size_t elements = bubble->elementCount();
    vx::BubbleGrouping::deleteBubble(*bubble);
    // The moved nodes get their pass in the outer scope before the document is saved; if it does
    // not end in time, OUT is not written.
    if (!settle(*doc, true)) return fail(path, "the pass after dissolving did not end");
    if (!session.save(*doc, o.values.at("-o"), vx::DocumentFiles::typeForPath(o.values.at("-o")))) return 1;
    std::printf("dissolved bubble \"%s\": %zu node%s moved to the scope around it\n", name.c_str(), elements, elements == 1 ? "" : "s");
    return 0;
}

}  // namespace vxtool
