/*
 * Turns a document's graph into a JSON description, compares a document with an expected
 * description, and finds where two descriptions part. A Describer works in fixed stages: it marks
 * the nodes that get no entry of their own, puts the rest in order, gives the identifiers, and
 * then writes the entries, which refer to other nodes by those identifiers. Many fields are left
 * out when they hold what a new node, operation or document has, so an absent field carries
 * meaning. A reference to a node without an identifier becomes null and leaves a note. Comparisons
 * go through one recursive walk, diff.
 */
#include "description/DocumentDescriber.h"

#include <algorithm>
#include <deque>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "bubbles/BubbleOp.h"
#include "bubbles/Bulle.h"
#include "bubbles/BulleContainer.h"
#include "bubbles/Clone.h"
#include "collections/Barycenter.h"
#include "collections/Container.h"
#include "collections/CopExplicit.h"
#include "collections/DictionaryOp.h"
#include "collections/ExplicitContainer.h"
#include "core/Couple.h"
#include "core/Operation.h"
#include "core/Quelcom.h"
#include "core/UnknownOperation.h"
#include "core/VXDocument.h"
#include "description/DescriptionNames.h"
#include "description/FlavourNames.h"
#include "description/NodeDefaults.h"
#include "description/NodeForms.h"
#include "description/PointerTable.h"
#include "description/TextTable.h"
#include "description/ValueJson.h"
#include "platform/Array.h"
#include "platform/Class.h"
#include "platform/Dictionary.h"
#include "platform/Number.h"
#include "platform/String.h"
#include "values/Data.h"

namespace vx::description {

namespace {

// The explicit container whose members a description lists: not one computed by CopExplicit,
// whose members are copies that its operation makes again.
ExplicitContainer* writtenContents(Quelcom* n) {
    auto* c = as<ExplicitContainer>(n);
    // Both order() and describeNode ask this function, so the members followed to find further
    // nodes are the same ones that "contents" lists.
    return c && !(n->operation() && as<CopExplicit>(n->operation())) ? c : nullptr;
}

// The constants a dictionary operation's template holds (its numbers are Parameters): written
// with the template, not as nodes of their own. The nodes filling its slots are the rows' nodes,
// which are described where they stand.
void templateConstants(const DictionaryOp& op, std::vector<Quelcom*>& out) {
    // A slot is known by its dictionary's address and its position there, so equal numbers in two
    // nested dictionaries are not confused.
    std::vector<std::pair<const Object*, size_t>> slots;
    if (MutableArray* params = op.params())
        for (const Ref<Object>& o : *params) {
            auto* slot = as<Dictionary>(o.get());
            auto* at = slot ? as<Number>(slot->objectForKey("Enumerator")) : nullptr;
            if (slot && at) slots.emplace_back(slot->objectForKey("parentDic"), size_t(at->doubleValue()));
        }
    auto walk = [&](auto& self, const Dictionary* d, int depth) -> void {
        Array* values = Data::valuesOf(d);
        // The depth limit ends the walk even on a template whose dictionaries contain themselves.
        if (!values || depth > Data::kMaxNesting) return;
        for (size_t i = 0; i < values->count(); ++i) {
            // A slot's position is passed over whatever stands in it, because that node has its
            // own entry. With a slot at position 1 of a dictionary holding three nodes, the nodes
            // at 0 and 2 are the constants.
            if (std::find(slots.begin(), slots.end(), std::pair<const Object*, size_t>(d, i)) != slots.end()) continue;
            Object* v = values->objertAtIndex(i);
            if (auto* nested = as<Dictionary>(v)) self(self, nested, depth + 1);
            else if (auto* q = as<Quelcom>(v)) out.push_back(q);
        }
    };
    if (op.staticDic()) walk(walk, op.staticDic(), 0);
}

bool isAggregate(const Quelcom* n) { return n && n->operation() && as<BulleContainer>(n->operation()); }

// The bubble an aggregate container was made for.
const Quelcom* aggregatedBubble(const Quelcom* container) {
    return container->operation()->directOperandForKey(std::string(BulleContainer::kLink));
}

// A description is written as UTF-8 JSON: texts of the document are written in the bytes form
// where they are not UTF-8, and any left elsewhere (a key, a class name of a damaged file) are
// made valid here, with a note, rather than make the JSON text invalid. It does not recurse.
bool textsAreValid(const Json& description) {
    std::vector<const Json*> stack{&description};
    while (!stack.empty()) {
        const Json* v = stack.back();
        stack.pop_back();
        if (v->is_string()) {
            if (!isUtf8(v->get_ref<const std::string&>())) return false;
        } else if (v->is_object()) {
            for (const auto& item : v->items()) {
                if (!isUtf8(item.key())) return false;
                stack.push_back(&item.value());
            }
        } else if (v->is_array()) {
            for (const Json& e : *v) stack.push_back(&e);
        }
    }
    return true;
}

void keepTextsValid(Json& description, std::vector<std::string>& notes) {
    // The places are made only when there is something to mend (almost never).
    if (textsAreValid(description)) return;
    // Going to UTF-16 and back replaces the bad bytes, which leaves text that JSON can hold.
    auto valid = [](const std::string& s) { return utf16ToUtf8(utf8ToUtf16(s)); };
    std::vector<std::pair<Json*, JsonPath>> stack{{&description, JsonPath()}};
    while (!stack.empty()) {
        auto [v, path] = std::move(stack.back());
        stack.pop_back();
        if (v->is_string()) {
            if (!isUtf8(v->get_ref<const std::string&>())) {
                *v = valid(v->get<std::string>());
                notes.push_back(path.shown() + ": a text that is not UTF-8 is written with U+FFFD in place of its bad bytes");
            }
        } else if (v->is_object()) {
            // Keys are mended before any child is put on the stack: replacing *v destroys the old
            // members, so pointers to them taken earlier would dangle. The children pushed
            // afterwards belong to the rebuilt object, and their paths use the mended keys.
            bool keysValid = true;
            for (const auto& item : v->items()) keysValid = keysValid && isUtf8(item.key());
            if (!keysValid) {
                Json fixed = Json::object();
                for (auto& item : v->items()) {
                    if (!isUtf8(item.key()))
                        notes.push_back((path / valid(item.key())).shown() +
                                        ": a key that is not UTF-8 is written with U+FFFD in place of its bad bytes");
                    fixed[valid(item.key())] = std::move(item.value());
                }
                *v = std::move(fixed);
            }
            for (auto& item : v->items()) stack.emplace_back(&item.value(), path / item.key());
        } else if (v->is_array()) {
            for (size_t i = 0; i < v->size(); ++i) stack.emplace_back(&(*v)[i], path / i);
        }
    }
}

// A name as an identifier: itself when it is UTF-8, else with each bad byte written "%XX".
std::string idFromName(const std::string& name) {
    if (isUtf8(name)) return name;
    static const char digits[] = "0123456789ABCDEF";
    std::string id;
    for (size_t i = 0; i < name.size();) {
        const auto c = static_cast<unsigned char>(name[i]);
        // The lead byte tells how long the sequence should be, with 0 for a byte that cannot lead
        // one. The whole sequence is then checked, so a cut or malformed one loses just its first
        // byte to an escape and reading resumes at the next. The bytes 61 FF 62 give "a%FFb"; C3
        // followed by "A" gives "%C3A".
        const size_t n = c < 0x80 ? 1 : (c & 0xe0) == 0xc0 ? 2 : (c & 0xf0) == 0xe0 ? 3 : (c & 0xf8) == 0xf0 ? 4 : 0;
        if (n && i + n <= name.size() && isUtf8(std::string_view(name).substr(i, n))) {
            id.append(name, i, n);
            i += n;
        } else {
            id += '%';
            id += digits[c >> 4];
            id += digits[c & 15];
            ++i;
        }
    }
    return id;
}

// Whether two descriptions are equal: firstDifference finds no place (defined with it below).
bool sameDescription(const Json& a, const Json& b);

// Serves one public call and is then dropped: identify() appends to names_ and bubbleOrdinal_
// keeps counting, so a second call on the same object would not start from a clean state. The
// tables hold raw pointers to nodes, so the document must not change while it works. It passes
// itself as NodeLinks to the value forms and to objectToJson, which lets them turn nodes into
// identifiers.
class Describer : public NodeLinks {
public:
    explicit Describer(VXDocument& doc) : doc_(doc) {}

    DescribeResult run(std::optional<int32_t> fileMode) {
        identify();
        DescribeResult r;
        Json& d = r.description;
        d = head(fileMode);
        Json nodes = Json::array();
        // Entries must be written in order_'s sequence, since describeBubbleState counts the
        // bubble operations as it meets them.
        for (size_t i = 0; i < order_.size(); ++i) nodes.push_back(describeNode(*order_[i], *orderIds_[i]));
        d["nodes"] = std::move(nodes);
        keepTextsValid(d, notes_);
        r.notes = std::move(notes_);
        return r;
    }

    // The same fields as run() makes, each entry compared as soon as it is made. The texts are
    // made valid entry by entry, as run() does for the whole (only the notes' places differ, and
    // the notes are not kept).
    bool matches(const Json& expected, std::optional<int32_t> fileMode) {
        if (!expected.is_object()) return false;
        const auto nodes = expected.find("nodes");
        if (nodes == expected.end() || !nodes->is_array()) return false;
        identify();
        Json fields = head(fileMode);
        keepTextsValid(fields, notes_);
        // The 1 stands for "nodes", which head() does not make, and "notes" is ignored. With just
        // a version in fields, expected must have two fields, or three with notes. Equal counts,
        // together with the look-ups below, also rule out fields that head() would not write.
        if (expected.size() - expected.count("notes") != fields.size() + 1) return false;
        for (const auto& item : fields.items()) {
            const auto it = expected.find(item.key());
            if (it == expected.end() || !sameDescription(item.value(), *it)) return false;
        }
        if (nodes->size() != order_.size()) return false;
        for (size_t i = 0; i < order_.size(); ++i) {
            // Entries are compared by position, so the same nodes listed in another order do not
            // match. Stopping at the first difference saves describing the rest.
            Json e = describeNode(*order_[i], *orderIds_[i]);
            keepTextsValid(e, notes_);
            if (!sameDescription(e, (*nodes)[i])) return false;
        }
        return true;
    }

    // The order of these steps matters: add() needs to know which nodes to skip, and assignIds()
    // numbers nodes in the order that order() settled.
    void identify() {
        collectGenerated();
        order();
        assignIds();
    }

    std::unordered_map<const Quelcom*, std::string> identifiers() {
        identify();
        std::unordered_map<const Quelcom*, std::string> out;
        out.reserve(ids_.size() + 2);
        // The texts are copied because the result outlives the describer that holds them.
        // Interface nodes and extra outputs are included, as assignIds() gave them identifiers
        // too.
        ids_.forEach([&](const Quelcom* n, const std::string* id) { out.emplace(n, *id); });
        out[doc_.root()] = std::string(kRootContainerId);
        out[doc_.rootB()] = std::string(kRootScopeId);
        for (const Quelcom* n : generated_)
            if (isAggregate(n))
                if (std::string id = idOf(n); !id.empty()) out[n] = std::move(id);
        return out;
    }

    // --- NodeLinks ------------------------------------------------------------------------------
    std::string idOf(const Quelcom* node) const override {
        // The two roots are tested first because they never enter order_ and have fixed
        // identifiers. An aggregate container has no kept identifier either: its own is derived
        // from that of the bubble it was made for. An empty result means that the description
        // cannot refer to the node.
        if (!node) return {};
        if (node == doc_.root()) return std::string(kRootContainerId);
        if (node == doc_.rootB()) return std::string(kRootScopeId);
        if (const std::string* const* id = ids_.find(node)) return **id;
        if (isAggregate(node))
            if (const Quelcom* b = aggregatedBubble(node))
                if (const std::string* const* owner = ids_.find(b)) return aggregateId(**owner);
        return {};
    }
    // Writes a node in place where a value holds it, with no identifier. If the node has an
    // operation, neither the operation nor a value is written.
    Json inlineNode(const Quelcom* node) const override {
        Json e = Json::object();
        if (node->name()) e["name"] = textJson(node->nameText());
        e["class"] = node->isa().name();
        if (!node->operation()) describeValue(*node, e);
        Json props = describeProperties(*node);
        if (!props.empty()) e["properties"] = std::move(props);
        return e;
    }
    // Looking up and making nodes serve the reading of a description. The describer only writes,
    // so both give null.
    Quelcom* nodeWithId(std::string_view) const override { return nullptr; }
    Ref<Quelcom> makeInlineNode(const Json&, const JsonPath&, Errors&) override { return nullptr; }

private:
    // The fields before the nodes: the version, the mode and the settings that differ.
    Json head(std::optional<int32_t> fileMode) {
        Json d = Json::object();
        d["version"] = kDescriptionVersion;
        // A mode given by the caller takes the place of the document's own. In either case the
        // mode of a new document is left out.
        const int32_t mode = fileMode.value_or(doc_.documentMode());
        if (mode != VXDocument::kNewDocumentMode) d["mode"] = mode;
        Json settings = describeSettings();
        if (!settings.empty()) d["settings"] = std::move(settings);
        return d;
    }

    // --- what the document makes by itself ------------------------------------------------------
    void collectGenerated() {
        placed_.reserve(doc_.quelcomCount());
        order_.reserve(doc_.quelcomCount());
        generated_.insert(doc_.root());
        generated_.insert(doc_.rootB());
        // The whole registry is scanned before any node is placed, because an interface node or
        // extra output may come before its owner in the registry and would otherwise get an entry
        // of its own.
        for (Quelcom* n : doc_.allQuelcoms()) noteGenerated(n);
    }
    // Marks what n brings with it, and n itself if it is a vignette or an aggregate container.
    // Calling it again for the same node changes nothing, which add() relies on.
    void noteGenerated(Quelcom* n) {
        if (n->isVignette() || isAggregate(n)) generated_.insert(n);
        if (auto* b = as<Bulle>(n)) {
            for (const auto& q : b->operands()) owned_[q.get()] = n;
            for (const auto& q : b->results()) owned_[q.get()] = n;
        }
        Operation* op = n->operation();
        if (auto* dictionary = as<DictionaryOp>(op)) {
            std::vector<Quelcom*> constants;
            templateConstants(*dictionary, constants);
            for (Quelcom* q : constants) owned_[q] = n;
        }
        // The node that carries the operation can be among its outputs. It is left out here, or it
        // would count as owned and lose its entry. A BubbleOp is passed over, as a bubble's
        // interface nodes are recorded through the Bulle above.
        if (op && op->multipleOutput() && !as<BubbleOp>(op))
            for (Quelcom* o : op->outputs())
                if (o && o != n) owned_[o] = n;
    }
    // A skipped node gets no entry. Interface nodes are written within their bubble's "interface",
    // template constants with their template, and extra outputs under the node whose operation
    // makes them.
    bool skipped(const Quelcom* n) const { return generated_.count(n) || owned_.count(n); }

    // --- the order of the entries ---------------------------------------------------------------
    void order() {
        // The scopes come first, each bubble directly before its elements, so entries follow the
        // nesting. Registry nodes that no scope reached come after them in registry order.
        if (auto* root = as<Bulle>(doc_.rootB()))
            for (const auto& e : root->myElements()) visitScope(e.get());
        for (Quelcom* n : doc_.allQuelcoms()) add(n);
        // Nodes outside the registry that described nodes refer to.
        for (size_t i = 0; i < order_.size(); ++i) {
            // The loop goes by index because add() appends to order_ while it runs. The nodes
            // added are examined in turn, so whole chains outside the registry are followed to
            // their end.
            Quelcom* n = order_[i];
            if (Operation* op = n->operation())
                for (Quelcom* o : op->operands()) add(o);
            if (auto* c = writtenContents(n))
                for (const auto& m : c->content()) add(m.get());
            if (auto* b = as<Bulle>(n)) {
                // Interface nodes are not in order_, so the nodes they connect to must be followed
                // from the bubble here, or the links written by describeBubble could lack an
                // identifier.
                for (const auto& q : b->operands())
                    if (q->operation()) add(q->operation()->directOperandForKey("Invisible"));
                for (const auto& q : b->results())
                    if (q->operation()) add(q->operation()->directOperandForKey("Invisible"));
            }
        }
    }
    void visitScope(Quelcom* n) {
        // A node already placed ends the descent, so a scope that leads back to itself cannot
        // recurse without end.
        if (!add(n)) return;
        if (auto* b = as<Bulle>(n))
            for (const auto& e : b->myElements()) visitScope(e.get());
    }
    bool add(Quelcom* n) {
        if (!n || skipped(n) || placed_.contains(n)) return false;
        // An extra output of a node outside the registry belongs to that node.
        noteGenerated(n);
        // The test is repeated because noteGenerated() may just have found that n, seen for the
        // first time outside the registry, is a vignette or an aggregate container.
        if (skipped(n)) return false;
        placed_.emplace(n, true);
        order_.push_back(n);
        return true;
    }

    // --- identifiers ----------------------------------------------------------------------------
    void assignIds() {
        // The names are read once; the tables point into them (they are not moved again).
        std::vector<std::string>& names = names_;
        // Room for all the names is reserved at once: identifiers and tables point at these
        // strings, and a later reallocation would leave them dangling.
        names.reserve(order_.size());
        for (Quelcom* n : order_) names.push_back(n->nameText());
        TextTable<int> nameCount;
        nameCount.reserve(order_.size());  // sized once: the counts do not move
        ids_.reserve(order_.size());
        taken_.reserve(order_.size());
        std::vector<int*> counts;
        counts.reserve(order_.size());
        for (const std::string& name : names) {
            counts.push_back(nameCount.emplace(name, 0).first);
            ++*counts.back();
        }
        orderIds_.assign(order_.size(), nullptr);
        // Nodes that can use their own name get it before any identifier is made up, so a made-up
        // one cannot take the name of a later node. For plain names "x", "x" and "x-2", the third
        // keeps "x-2", then the first gets "x" and the second "x-3".
        for (size_t i = 0; i < order_.size(); ++i) {
            const std::string& name = names[i];
            if (!name.empty() && *counts[i] == 1 && isPlainId(name) && isUtf8(name)) orderIds_[i] = &keep(order_[i], name);
        }
        // A name that is not UTF-8 (a damaged file's) gives an identifier with its bad bytes
        // escaped: made from the name alone, so that it does not depend on the nodes' order.
        for (size_t i = 0; i < order_.size(); ++i)
            if (!orderIds_[i]) {
                // A node without a name is called after its class and numbered from 1, so even the
                // first of its kind has a number.
                const bool stem = names[i].empty();
                orderIds_[i] = &take(order_[i], freeId(stem ? classStem(*order_[i]) : idFromName(names[i]), stem));
            }
        // Interface nodes and extra outputs: owner.name.
        for (size_t i = 0; i < order_.size(); ++i) {
            // This pass comes last because these identifiers are built from the owner's. The
            // constants of a dictionary template are not gathered here and get none.
            Quelcom* n = order_[i];
            std::vector<Quelcom*> owned;
            if (auto* b = as<Bulle>(n)) {
                for (const auto& q : b->operands()) owned.push_back(q.get());
                for (const auto& q : b->results()) owned.push_back(q.get());
            }
            Operation* op = n->operation();
            if (op && op->multipleOutput() && !as<BubbleOp>(op))
                for (Quelcom* o : op->outputs())
                    if (o && o != n) owned.push_back(o);
            for (Quelcom* o : owned) {
                // A node that already has an identifier, perhaps through another owner, keeps it.
                if (ids_.contains(o)) continue;
                const std::string wanted = ownedId(*orderIds_[i], idFromName(o->nameText()));
                // A free identifier is used unchanged; freeId would rewrite a ".$" in it. Two
                // operands named "in" of bubble "b" become "b.in" and "b.in-2".
                take(o, taken_.find(wanted) ? freeId(wanted, false) : wanted);
            }
        }
    }
    // The text goes into a deque, whose elements stay in place when more are appended, so pointers
    // to it in ids_ and taken_ remain good.
    const std::string& take(const Quelcom* n, const std::string& id) { return keep(n, idTexts_.emplace_back(id)); }
    // The same for a text that stays where it is while the describer runs.
    const std::string& keep(const Quelcom* n, const std::string& kept) {
        if (auto [at, fresh] = ids_.emplace(n, &kept); !fresh) *at = &kept;
        taken_.emplace(kept, true);
        return kept;
    }
    // The identifier of a node, empty (and kept so) for one that has none.
    const std::string& idRef(const Quelcom* n) {
        // Not for aggregate containers: the empty text kept for a node without an identifier is
        // found first by idOf(), and would hide the identifier derived from the bubble.
        if (const std::string* const* id = ids_.find(n)) return **id;
        const std::string& none = idTexts_.emplace_back();
        ids_.emplace(n, &none);
        return none;
    }
    std::string freeId(std::string stem, bool numberFirst) {
        // A name the format keeps for itself ("$x", "a.$b") is made plain first.
        if (!stem.empty() && stem[0] == '$') stem[0] = '_';
        // Each round removes the occurrence it found, so the loop ends: "a.$b" becomes "a._b".
        for (size_t at; (at = stem.find(".$")) != std::string::npos;) stem[at + 1] = '_';
        if (!numberFirst && !taken_.find(stem) && isPlainId(stem)) return stem;
        // With numberFirst the numbers start at 1, otherwise at 2, the bare stem counting as the
        // first. If "n" and "n-2" are taken, "n" gives "n-3". A stem that isPlainId refuses is
        // numbered even when it is free.
        for (int k = numberFirst ? 1 : 2;; ++k) {
            std::string id = stem + "-" + std::to_string(k);
            if (!taken_.find(id)) return id;
        }
    }

    // --- entries --------------------------------------------------------------------------------
    // `id` is the node's own identifier.
    Json describeNode(Quelcom& n, const std::string& id) {
        Json e = Json::object();
        const std::string name = n.nameText();
        // An entry without "id" therefore has its name as its identifier. A node with no name
        // object is written with one in any case, as it has no "name" field to read it from.
        if (id != name || !n.name()) e["id"] = id;
        if (n.name()) e["name"] = textJson(name);
        e["class"] = n.isa().name();
        Operation* op = n.operation();
        if (op) describeOperation(n, *op, e);
        else describeValue(n, e);
        Json props = describeProperties(n);
        if (!props.empty()) e["properties"] = std::move(props);
        if (n.drawingInhibitor()) e["drawingInhibitor"] = true;
        const bool user = doc_.containsUserQuelcom(&n);
        if (!user) e["user"] = false;
        describeFather(n, user, e);
        if (auto* c = writtenContents(&n); c && !c->content().empty()) {
            Json list = Json::array();
            // A member that cannot be referred to is written as null rather than dropped, so the
            // members after it keep their positions.
            for (const auto& m : c->content()) list.push_back(reference(m.get(), [&] { return "a member of " + id; }));
            e["contents"] = std::move(list);
        }
        if (auto* b = as<Bulle>(&n)) describeBubble(*b, e);
        if (op && op->multipleOutput() && !as<BubbleOp>(op)) {
            Json outs = Json::array();
            bool plain = true;
            for (Quelcom* o : op->outputs()) {
                if (!o || o == &n) continue;
                outs.push_back(idRef(o));
                // The list is written in full as soon as one identifier differs from owner.name,
                // for example "n.out-2" when "n.out" was taken. The comparison uses the raw name,
                // so a name with escaped bytes also brings the list out.
                plain = plain && idRef(o) == ownedId(id, o->nameText());
            }
            if (!plain) e["outputs"] = std::move(outs);
        }
        return e;
    }

    void describeOperation(Quelcom& n, Operation& op, Json& e) {
        e["operation"] = op.isa().name();
        const NodeDefaults* fresh = defaults_.of(op.isa());
        // If no defaults are known for the class, the flavour is written even when it may be the
        // usual one.
        if (!fresh || op.flavor() != fresh->flavour) e["flavour"] = flavourJson(op.flavor(), op.isa());
        if (op.debugState() != 0) e["debug"] = op.debugState();
        // A bubble operation's operands are not listed here: its connections appear in the
        // bubble's "interface".
        if (!as<BubbleOp>(&op)) {
            Json operands = Json::object();
            // Keys a new operation of the class lacks (a file may hold them): built back as given.
            Json others = Json::object();
            // A placeholder's keys are its archive's, a clone's its master's: theirs stay under
            // "operands", which build reads so.
            const bool placeholder = as<UnknownOperation>(&op) != nullptr || as<Clone>(&op) != nullptr;
            for (const std::string& key : op.keys()) {
                const bool other = fresh && !placeholder &&
                                   std::find(fresh->keys.begin(), fresh->keys.end(), key) == fresh->keys.end();
                Json& into = other ? others : operands;
                Couple* c = op.coupleForKey(key);
                if (!c) continue;
                auto what = [&] { return "operand \"" + key + "\" of " + idRef(&n); };
                if (c->isRowKey()) {
                    if (c->rowCount() == 0) continue;
                    // A table's trailing empty rows are its free rows, which it makes again.
                    size_t count = c->rowCount();
                    // Only trailing rows are cut, since an empty row between filled ones holds a
                    // position. Rows A, empty, B, empty, empty give a count of 3 and are written
                    // as A, null, B. Other operations keep their empty rows, so their row count is
                    // preserved.
                    if (as<Barycenter>(&op))
                        while (count > 0 && !op.directOperandForKey(key, count - 1)) --count;
                    if (count == 0 && as<Barycenter>(&op)) continue;
                    Json rows = Json::array();
                    for (size_t r = 0; r < count; ++r) rows.push_back(reference(op.directOperandForKey(key, r), what));
                    into[keyText(key)] = std::move(rows);
                } else if (Quelcom* o = op.directOperandForKey(key)) {
                    into[keyText(key)] = reference(o, what);
                }
            }
            // Some classes give certain operands through a form instead of through keys(). They
            // always go under "operands", whatever the defaults say about the key.
            if (const FieldOperandsForm* fields = fieldOperandsFormFor(op.isa()))
                for (const std::string& key : fields->keys)
                    if (Quelcom* o = fields->get(op, key)) operands[key] = reference(o, [&] { return "operand \"" + key + "\" of " + idRef(&n); });
            if (!operands.empty()) e["operands"] = std::move(operands);
            if (!others.empty()) e["otherOperands"] = std::move(others);
        }
        Json state = Json::object();
        if (auto* bop = as<BubbleOp>(&op)) state = describeBubbleState(*bop);
        else if (const StateForm* form = stateFormFor(op.isa())) state = form->describe(op);
        if (!state.empty()) e["state"] = std::move(state);
    }

    void describeValue(const Quelcom& n, Json& e) const {
        // A value form has precedence, so a container class that has one is written through it and
        // not just by its lists.
        if (const ValueForm* form = valueFormFor(n.isa())) {
            e["value"] = form->describe(n, *this);
            return;
        }
        // Containers and bubbles are described by their lists.
        if (as<Container>(&n) || as<Bulle>(&n)) return;
        // Any other class: its single-node data representation, unless it is a new node's.
        const std::vector<uint8_t> data = n.dataRepresentation();
        // Without defaults for the class there is nothing to compare with, and the archive is
        // always written.
        const NodeDefaults* fresh = defaults_.ofNode(n.isa());
        if (!fresh || data != fresh->dataRepresentation) e["archived"] = base64Encode(data);
    }

    Json describeProperties(const Quelcom& n) const {
        Json props = Json::object();
        // The dictionary is asked for only if it exists, so describing a node does not give it
        // one.
        const MutableDictionary* d = n.objDicIfMade();  // a name alone is no property here
        if (!d) return props;
        for (const auto& entry : *d) {
            auto* key = as<String>(entry.key.get());
            if (!key) continue;
            // The name has its own field in the entry, and the log is not part of the description.
            if (key->utf8() == "NAME" || key->utf8() == "LOG") continue;
            props[keyText(key->utf8())] = objectToJson(entry.value.get(), *this);
        }
        return props;
    }

    // What an absent "father" means depends on "user": for a user node it is the root container or
    // an aggregate container, for any other node it is no father at all.
    void describeFather(const Quelcom& n, bool user, Json& e) {
        Quelcom* f = n.father();
        if (!user) {
            if (f) e["father"] = reference(f, [&] { return "the drawing container of " + idRef(&n); });
            return;
        }
        if (f == doc_.root() || (f && isAggregate(f))) return;
        // A user node without a father gets an explicit null, to tell it from one in the usual
        // container.
        e["father"] = f ? reference(f, [&] { return "the drawing container of " + idRef(&n); }) : Json();
    }

    void describeBubble(const Bulle& b, Json& e) {
        if (!b.myElements().empty()) {
            Json list = Json::array();
            // Elements that have no entry of their own are left out without a note, unlike members
            // of "contents", which become null.
            for (const auto& m : b.myElements())
                if (!skipped(m.get())) list.push_back(reference(m.get(), [&] { return "an element of " + idRef(&b); }));
            if (!list.empty()) e["elements"] = std::move(list);
        }
        Json iface = Json::object();
        auto side = [&](const Bulle::NodeList& list, const char* link) {
            Json out = Json::array();
            for (const auto& q : list) {
                Json s = Json::object();
                s["name"] = textJson(q->nameText());
                // The identifier is written only when it cannot be worked out from the bubble's
                // identifier and the node's name, as when two nodes on the interface share a name.
                if (idRef(q.get()) != ownedId(idRef(&b), q->nameText())) s["id"] = idRef(q.get());
                // Operands and results both keep their link under the same key; the field name,
                // "outer" or "inner", tells on which side of the bubble the linked node lies.
                Quelcom* to = q->operation() ? q->operation()->directOperandForKey("Invisible") : nullptr;
                s[link] = reference(to, [&] { return "the interface node " + idRef(q.get()); });
                Json props = describeProperties(*q);
                if (!props.empty()) s["properties"] = std::move(props);
                out.push_back(std::move(s));
            }
            return out;
        };
        if (!b.operands().empty()) iface["operands"] = side(b.operands(), "outer");
        if (!b.results().empty()) iface["results"] = side(b.results(), "inner");
        if (!iface.empty()) e["interface"] = std::move(iface);
        Json layout = Json::object();
        if (b.hasLayout()) layout["laidOut"] = true;
        const Bulle::Size s = b.layoutSize();
        if (s.width != 0 || s.height != 0) layout["size"] = Json::array({floatJson(s.width), floatJson(s.height)});
        const Bulle::Point c = b.currentCenter();
        // A centre counts as unset only when both coordinates are NaN; with one real coordinate
        // the pair is written.
        if (!std::isnan(c.x) || !std::isnan(c.y)) layout["center"] = Json::array({floatJson(c.x), floatJson(c.y)});
        if (!layout.empty()) e["layout"] = std::move(layout);
    }

    Json describeBubbleState(const BubbleOp& op) {
        Json s = Json::object();
        auto text = [&](const char* key, const String* v) {
            // A missing text gives no field, while an empty one is written as an empty string.
            if (v) s[key] = v->utf8();
        };
        text("imageName", op.imageName());
        text("password", op.password());
        text("bundleName", op.bundleName());
        if (op.isLocked()) s["locked"] = true;
        if (op.referenced()) s["referenced"] = true;
        // The count rises for each bubble operation, whether or not its time is written, because
        // the default time depends on its place among them. The first has ordinal 1. This must
        // therefore run once per bubble operation, in the order of the entries.
        ++bubbleOrdinal_;
        if (op.time() != defaultBubbleTime(bubbleOrdinal_)) s["time"] = doubleJson(op.time());
        return s;
    }

    Json describeSettings() {
        Json out = Json::object();
        const Json defaults = defaultSettingsJson();
        MutableDictionary* settings = doc_.docSettings();
        for (const auto& entry : *settings) {
            auto* key = as<String>(entry.key.get());
            // The mode is left out here because head() writes it as a field of its own.
            if (!key || key->utf8() == kModeSetting) continue;
            Json v = objectToJson(entry.value.get(), *this);
            // The key is tested before it is looked up, since operator[] on a constant JSON object
            // requires the key to exist.
            if (defaults.contains(key->utf8()) && defaults[key->utf8()] == v) continue;
            out[keyText(key->utf8())] = std::move(v);
        }
        return out;
    }

    // `what` makes the words for a note, asked only when the node has no identifier.
    template <class What>
    Json reference(const Quelcom* n, const What& what) {
        // Null here means that there is no node and needs no note. A node that exists but has no
        // identifier also becomes null, and the note is then the only trace of it.
        if (!n) return Json();
        std::string id = idOf(n);
        if (id.empty()) {
            notes_.push_back(what() + " is a node the description leaves out (" + n->isa().name() + " \"" +
                             n->nameText() + "\"): written as null");
            return Json();
        }
        return Json(std::move(id));
    }

    VXDocument& doc_;
    // Mutable because describeValue is const and still asks the cache.
    mutable NodeDefaultsCache defaults_;
    std::unordered_set<const Quelcom*> generated_;
    std::unordered_map<const Quelcom*, Quelcom*> owned_;
    PointerTable<Quelcom, bool> placed_;
    std::vector<Quelcom*> order_;
    // Each node's identifier, kept in idTexts_ (which does not move them), and every identifier
    // given, pointing into idTexts_.
    PointerTable<Quelcom, const std::string*> ids_;
    std::deque<std::string> idTexts_;
    // A node that keeps its own name as identifier has its ids_ entry pointing here and not into
    // idTexts_, so this vector must live and stay unmoved as long as ids_.
    std::vector<std::string> names_;  // of order_, read once
    std::vector<const std::string*> orderIds_;  // of order_
    TextTable<bool> taken_;
    std::vector<std::string> notes_;
    int bubbleOrdinal_ = 0;
};

// The walk keeps the place as a list of steps and makes the pointer text only for the place that
// differs: a description of a large document has millions of places that do not.
struct Step {
    // A view of a key inside one of the compared descriptions, so steps must not outlive them or
    // be read after they change.
    std::string_view key;  // empty with `index` for a list's element
    size_t index = 0;
    bool isIndex = false;
};

std::string placeOf(const std::vector<Step>& steps) {
    JsonPath path;
    for (const Step& s : steps) path = s.isIndex ? path / s.index : path / s.key;
    return path.shown();
}

// Returns whether a and b are equal. Each step is taken off after a match, so on success the list
// is as it was; on failure the steps stay and lead from the root to the first difference found.
bool diff(const Json& a, const Json& b, std::vector<Step>& steps) {
    // Numbers of different JSON types still reach the comparison at the end, where 1 equals 1.0.
    if (a.type() != b.type() && !(a.is_number() && b.is_number())) return false;
    if (a.is_object()) {
        // Equal sizes also keep j within b while both are walked together. If the keys differ or
        // stand in another order, the slower look-up below decides, so the order of keys does not
        // count as a difference.
        if (a.size() == b.size()) {
            // Same keys in the same order, the usual case: no look-up.
            auto j = b.items().begin();
            bool sameOrder = true;
            for (const auto& item : a.items()) {
                if (item.key() != j.key()) {
                    sameOrder = false;
                    break;
                }
                ++j;
            }
            if (sameOrder) {
                j = b.items().begin();
                for (const auto& item : a.items()) {
                    steps.push_back({item.key()});
                    if (!diff(item.value(), j.value(), steps)) return false;
                    steps.pop_back();
                    ++j;
                }
                return true;
            }
        }
        for (const auto& item : a.items()) {
            steps.push_back({item.key()});
            const auto other = b.find(item.key());
            if (other == b.end() || !diff(item.value(), *other, steps)) return false;
            steps.pop_back();
        }
        // Keys that only b has are looked for last. For {x:1} against {x:1,y:2}, x matches and the
        // place reported is y.
        for (const auto& item : b.items())
            if (!a.contains(item.key())) {
                steps.push_back({item.key()});
                return false;
            }
        return true;
    }
    if (a.is_array()) {
        const size_t n = std::min(a.size(), b.size());
        for (size_t i = 0; i < n; ++i) {
            steps.push_back({{}, i, true});
            if (!diff(a[i], b[i], steps)) return false;
            steps.pop_back();
        }
        // The common part is compared first, so a differing element is reported before a differing
        // length. For [1,2] against [1,2,3] the place is index 2, the first element that one side
        // lacks.
        if (a.size() != b.size()) {
            steps.push_back({{}, n, true});
            return false;
        }
        return true;
    }
    return a == b;
}

bool sameDescription(const Json& a, const Json& b) {
    std::vector<Step> steps;
    return diff(a, b, steps);
}

}  // namespace

DescribeResult describeDocument(VXDocument& doc, std::optional<int32_t> fileMode) {
    return Describer(doc).run(fileMode);
}

bool describesAs(VXDocument& doc, const Json& expected, std::optional<int32_t> fileMode) {
    return Describer(doc).matches(expected, fileMode);
}

std::unordered_map<const Quelcom*, std::string> describedIdentifiers(VXDocument& doc) {
    return Describer(doc).identifiers();
}

std::string firstDifference(const Json& a, const Json& b) {
    std::vector<Step> steps;
    // An empty text means equality. The steps are turned into text while a and b are still alive,
    // as their keys are only viewed.
    return diff(a, b, steps) ? std::string() : placeOf(steps);
}

}  // namespace vx::description
