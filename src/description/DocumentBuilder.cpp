/*
 * Builds the nodes of a document from a parsed description. The work runs in stages in a fixed
 * order: the whole description is checked and its identifiers entered in one table, then nodes are
 * made, checked for loops, placed in the document, filled, connected and given values, states and
 * settings. A stage that leaves faults stops the later ones, which rely on what it established.
 * The stages share the entries, the identifier table and one list of errors. At the end the faults
 * are sorted back into the order of the description's entries.
 */
#include "description/DocumentBuilder.h"

#include <algorithm>
#include <array>
#include <deque>
#include <cstdlib>
#include <functional>
#include <limits>
#include <optional>
#include <set>
#include <string_view>
#include <type_traits>
#include <unordered_map>

#include "bubbles/BubbleGrouping.h"
#include "bubbles/BubbleOp.h"
#include "bubbles/Bulle.h"
#include "bubbles/Clone.h"
#include "bubbles/InvisibleId.h"
#include "collections/Barycenter.h"
#include "collections/Container.h"
#include "collections/Explicit.h"
#include "collections/Demuxer.h"
#include "collections/ExplicitContainer.h"
#include "core/Couple.h"
#include "core/Operation.h"
#include "core/Quelcom.h"
#include "core/RemovalBatch.h"
#include "core/UnknownOperation.h"
#include "core/VXDocument.h"
#include "description/ClassNames.h"
#include "description/DescriptionNames.h"
#include "description/FlavourNames.h"
#include "description/NodeForms.h"
#include "description/TextTable.h"
#include "description/ValueJson.h"
#include "flow/Bucle.h"
#include "flow/Convergence.h"
#include "geometry/Join.h"
#include "platform/Class.h"
#include "platform/Dictionary.h"
#include "platform/Log.h"
#include "platform/ShortText.h"
#include "platform/String.h"
#include "values/Data.h"
#include "values/Parameter.h"
#include "values/VXText.h"
#include "values/Vector.h"

namespace vx::description {

namespace {

// "notes" is what describe says will not build back: read by people, ignored here.
const std::set<std::string, std::less<>> kTopFields = {"version", "mode", "settings", "nodes", "notes"};
// Serves the spelling suggestion for an unknown field. What is accepted is decided by
// kEntryFields, so the two lists must be changed together: a name added here alone would be
// suggested and then refused.
const std::set<std::string, std::less<>> kNodeFields = {
    "id",    "name",     "class",      "operation", "flavour",          "debug",  "operands",
    "state", "value",    "archived",   "properties", "drawingInhibitor", "user",   "father",
    "contents", "elements", "interface", "layout",    "outputs", "otherOperands"};

// A field of a node entry, named in the code by its text and known by its place in kEntryFields:
// an entry finds its fields once, then each is read without a look-up by name.
constexpr std::string_view kEntryFields[] = {
    "id",    "name",     "class",      "operation", "flavour",          "debug",  "operands",
    "state", "value",    "archived",   "properties", "drawingInhibitor", "user",   "father",
    "contents", "elements", "interface", "layout",    "outputs", "otherOperands"};
// Also the length of Entry::fields, so a new field costs four bytes in every entry.
constexpr size_t kEntryFieldCount = std::size(kEntryFields);

// Gives a name's place in kEntryFields, or -1: "id" gives 0, "class" 2, "otherOperands" 19. It is
// constexpr because Field runs it while compiling; validateEntry() runs the same search on the
// keys a description holds.
constexpr int entryFieldIndex(std::string_view name) {
    for (size_t i = 0; i < kEntryFieldCount; ++i)
        if (kEntryFields[i] == name) return int(i);
    return -1;
}

// A field name bound to its index at compile time. The code can then read a field by name at the
// cost of an array access, and a misspelt name cannot reach a running program.
struct Field {
    // The constructor is consteval, so reaching the throw is no run-time exception but a compile
    // error at the place that wrote the unknown name.
    consteval Field(const char* text) : name(text), index(entryFieldIndex(text)) {
        if (index < 0) throw "not a field of a node entry";
    }
    operator std::string_view() const { return name; }
    const char* name;
    int index;
};

// The operands by key, and those under keys the operation's class does not have by itself.
constexpr Field kOperandFields[] = {"operands", "otherOperands"};
// The fields of both kinds of side together. validateInterface() also refuses "inner" on an
// operand and "outer" on a result.
const std::set<std::string, std::less<>> kSideFields = {"name", "id", "outer", "inner", "properties"};
// An inline node has no "id" and no "operation": it is a constant written where it is used, and no
// other entry can refer to it.
const std::set<std::string, std::less<>> kInlineFields = {"name", "class", "value", "archived", "properties"};
const std::set<std::string, std::less<>> kLayoutFields = {"laidOut", "size", "center"};
// The strings among these share one branch in setBubbleState(), whose last case is "bundleName". A
// new string field needs its own test there, or its text would be stored as the bundle name.
const std::set<std::string, std::less<>> kBubbleStateFields = {"imageName", "password", "bundleName",
                                                                "locked",    "referenced", "time"};

// Quotes a text of the description for a message. It is shortened because a damaged description
// may hold very long keys or identifiers.
std::string inQuotes(std::string_view s) { return "\"" + shortened(s) + "\""; }

// The words for what isPlainId() tests, to be changed with it: "a$b" is accepted, "$a" and "a.$b"
// are refused.
const char kPlainIdRule[] = "an identifier is a non-empty string that neither begins with \"$\" nor holds \".$\"";

std::string listed(const std::vector<std::string>& words) {
    if (words.empty()) return "none";
    std::string out;
    for (size_t i = 0; i < words.size(); ++i) out += (i ? ", " : "") + inQuotes(words[i]);
    return out;
}

// A place of the description given as its path, or as what makes the path: the text of a place is
// made for a fault only (a large description has millions of places that have none).
template <class Place>
JsonPath pathOf(const Place& place) {
    // The choice is made at compile time: a callable place is run here, when the fault is
    // reported, and a ready JsonPath is returned as it is.
    if constexpr (std::is_invocable_v<const Place&>) return place();
    else return place;
}

// Hash look-ups by a string_view, without a string made for each.
struct TextHash {
    using is_transparent = void;
    // The standard gives a string and a string_view of the same characters the same hash, so a
    // look-up by view finds a key stored as a string. With is_transparent and std::equal_to<> this
    // lets outputs_ be searched without a copy.
    size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

// One interface node of a bubble, as described.
struct Side {
    JsonPath path;
    std::string name;
    // The given "id", or else the owner's identifier, a dot and the name: side "x" of bubble "b"
    // is "b.x". It stays empty when the owner itself has no valid identifier, which is already a
    // fault.
    std::string id;
    std::string link;  // the outer (operand) or inner (result) node's identifier; empty for none
    // Points into the description, which therefore has to outlive the builder.
    const Json* properties = nullptr;
    // Made by create(), given its document by place(), and attached to the bubble in
    // connectInterfaces().
    Ref<Quelcom> node;
};

// One item of "nodes" together with what the stages learn about it. The position in entries_
// equals the position in the list, so a Target or a scope can name an entry by its number.
struct Entry {
    size_t index = 0;
    JsonPath path;
    const Json* json = nullptr;
    std::string id;
    std::string name;
    // Tells a given name, which may be an empty text when an "id" is present, from no name at all:
    // setName() is called for the first only.
    bool named = false;
    // Null when the description gives just an operation; createNode() then takes the class the
    // operation computes by itself.
    const Class* nodeClass = nullptr;
    const Class* opClass = nullptr;
    Ref<Quelcom> node;
    int scope = -1;  // the bubble entry whose elements list it
    // False keeps the node out of the document's user nodes: place() then merely sets its
    // document, and adds it to a scope only when a bubble lists it.
    bool user = true;
    bool bubble = false;
    std::vector<Side> operands;
    std::vector<Side> results;
    std::vector<std::string> outputIds;
    // True for a list of any length, an empty one too. It means that the entry's extra outputs are
    // all named, so an unknown "owner.something" is a fault at once instead of a possible output.
    bool outputsGiven = false;
    // Empty when no flavour is given; createNode() then leaves the operation the one it was made
    // with.
    std::optional<uint32_t> flavour;
    int ordinal = 0;  // rank among the bubbles, in scope order
    // Its operand references as found when they were checked: [refsBegin, refsEnd) of the
    // builder's refs_, and where the next look-up starts (the stages read them in that order).
    uint32_t refsBegin = 0;
    uint32_t refsEnd = 0;
    // Mutable because keptTarget() moves it during const look-ups; it changes how fast a reference
    // is found, not what is found.
    mutable uint32_t refsNext = 0;

    // Where each field stands among the entry's items, plus one (0 for none): filled once the
    // entry is read. A million entries keep these, so they are small.
    std::array<uint32_t, kEntryFieldCount> fields{};

    // Returns the field's value in the description, or null when the entry does not give it.
    // Stored places count from one: for {"id": "a", "class": "Vector"}, fields[2] is 2 and leads
    // to begin() + 1. The arithmetic works because an ordered_json object is a vector of pairs in
    // written order.
    const Json* field(Field f) const {
        const uint32_t at = fields[f.index];
        return at ? &(json->get_ref<const Json::object_t&>().begin() + (at - 1))->second : nullptr;
    }
};

// Where an identifier leads.
struct Target {
    // The kind says which list `k` indexes: the entry's operand sides, its result sides or its
    // "outputs". For kNode it is unused and left at 0.
    enum Kind { kNode, kOperandSide, kResultSide, kOutput } kind = kNode;
    int entry = -1;
    size_t k = 0;
};

// Carries one build through its stages. It also serves as the NodeLinks handed to the value forms,
// so that a value can refer to nodes by identifier or hold an inline node. It keeps references to
// the description and the document and works once, since run() moves the errors out.
class Builder : public NodeLinks {
public:
    Builder(const Json& d, VXDocument& doc) : d_(d), doc_(doc) {}

    // The chain of && is the order of the stages, and each relies on those before it: nodes exist
    // before loops are searched, and bubbles have their interfaces before clones take their
    // masters. Nothing is undone after a fault, so a failure past place() leaves the document
    // partly filled and the caller must look at the errors before using it.
    BuildResult run() {
        BuildResult r;
        if (validate() && create() && checkCycles() && place() && fill() && connectInterfaces() &&
            connectClones() && connectOperands() && setValues() && setStates())
            setDocumentFields();
        r.errors = std::move(errors_);
        return r;
    }

    // --- NodeLinks ------------------------------------------------------------------------------
    std::string idOf(const Quelcom*) const override { return {}; }
    // This and idOf() give empty answers: a build goes from identifiers to nodes, and the builder
    // keeps no way back.
    Json inlineNode(const Quelcom*) const override { return Json::object(); }
    // Gives null for an unknown identifier, and also for a known one whose node is not made yet,
    // as during validate().
    Quelcom* nodeWithId(std::string_view id) const override { return resolve(id); }

    // Makes a constant written inside a value. Faults go to the caller's list, not directly to
    // errors_, and the first one ends the work with a null result, so a half-filled node is not
    // handed out. The properties are applied last, after the value or the archive has filled the
    // node.
    Ref<Quelcom> makeInlineNode(const Json& e, const JsonPath& path, Errors& errors) override {
        if (!e.is_object()) {
            errors.push_back({path.text(), "an inline node is an object, not " + kindOf(e)});
            return nullptr;
        }
        // Checked before anything is made, so that a misspelt field is reported instead of being
        // silently left out of the node.
        for (const auto& item : e.items())
            if (!kInlineFields.count(item.key())) {
                errors.push_back({(path / item.key()).text(), "unknown field of an inline node (its fields: " +
                                                                  listed({kInlineFields.begin(), kInlineFields.end()}) + ")"});
                return nullptr;
            }
        const Json* cls = e.contains("class") ? &e["class"] : nullptr;
        if (!cls || !cls->is_string()) {
            errors.push_back({(path / "class").text(), "an inline node needs its class"});
            return nullptr;
        }
        const Class* c = nodeClassNamed(cls->get<std::string>(), path / "class", errors);
        if (!c) return nullptr;
        Ref<Object> made = c->create();
        Ref<Quelcom> node(as<Quelcom>(made.get()));
        if (e.contains("name")) {
            std::string name;
            if (!readText(e["name"], name)) {
                errors.push_back({(path / "name").text(), "a name is a string, not " + kindOf(e["name"])});
                return nullptr;
            }
            node->setName(name);
        }
        if (e.contains("value") && !applyValue(e["value"], *node, path / "value", errors)) return nullptr;
        if (e.contains("archived") && !applyArchived(e["archived"], *node, path / "archived", errors)) return nullptr;
        if (e.contains("properties") && !applyProperties(e["properties"], *node, path / "properties", errors)) return nullptr;
        return node;
    }

private:
    // Records a fault and lets the caller go on; a stage reports success by errors_ being empty at
    // its end. `place` may be a path or a callable that makes one.
    template <class Place>
    void error(const Place& place, std::string message) {
        errors_.push_back({pathOf(place).text(), std::move(message)});
    }

    // --- 1. the shape of the description, identifiers, classes ----------------------------------
    bool validate() {
        // Returns early only when there is no list of nodes to read. Other faults are collected,
        // so that one run shows as many of them as possible.
        const JsonPath root;
        if (!d_.is_object()) {
            error(root, "a description is an object with \"nodes\", not " + kindOf(d_));
            return false;
        }
        for (const auto& item : d_.items())
            if (!kTopFields.count(item.key()))
                error(root / item.key(), "unknown field (a description has " + listed({kTopFields.begin(), kTopFields.end()}) + ")");
        if (d_.contains("version") && d_["version"] != kDescriptionVersion)
            error(root / "version", "this tool reads descriptions of version " + std::to_string(kDescriptionVersion));
        if (d_.contains("mode")) {
            // The upper bound is what allows setDocumentFields() to narrow the number to int32_t:
            // 2147483647 passes, 2147483648 is refused. A number beyond int64_t turns negative in
            // get<int64_t>() and is refused by the lower bound.
            const Json& m = d_["mode"];
            if (!m.is_number_integer() || m.get<int64_t>() < 0 || m.get<int64_t>() > std::numeric_limits<int32_t>::max())
                error(root / "mode", "the mode is a whole number of mode bits, not " + kindOf(m));
        }
        if (d_.contains("settings") && !d_["settings"].is_object())
            error(root / "settings", "the settings are an object, not " + kindOf(d_["settings"]));
        if (!d_.contains("nodes")) {
            error(root / "nodes", "missing: the list of the document's nodes");
            return false;
        }
        const Json& nodes = d_["nodes"];
        if (!nodes.is_array()) {
            error(root / "nodes", "the nodes are a list, not " + kindOf(nodes));
            return false;
        }
        // Sized once and not changed afterwards. Later stages keep pointers to entries' paths and
        // identifiers, which a growing vector would leave dangling.
        entries_.resize(nodes.size());
        targets_.reserve(nodes.size());
        refs_.reserve(2 * nodes.size());
        // Every entry claims its identifiers in this pass, before a single reference is looked up,
        // so an entry may refer to one that comes later in the list. refs_ will then point at
        // targets in a table that receives no more claims.
        for (size_t i = 0; i < nodes.size(); ++i) validateEntry(i, nodes[i]);
        // Every entry was read, faulty ones too (their identifiers are claimed): the checks
        // below report their own faults in the same run.
        for (size_t i = 0; i < entries_.size(); ++i) validateScopes(entries_[i]);
        // Runs after the scopes of all entries are known, because validateReferences() walks up
        // the chain of scopes and may pass through any entry.
        for (auto& e : entries_) {
            validateReferences(e);
            validateAgainstClasses(e);
        }
        return errors_.empty();
    }

    // What the later stages would find on the made nodes, found now on a new node and operation
    // of each class, so that it is reported with the faults above: the node class the operation
    // computes, the operand keys and their kinds, the values of constants.
    void validateAgainstClasses(Entry& e) {
        if (!e.json || !e.json->is_object()) return;
        // Null when the entry has no valid operation, or when making the probe failed, which
        // probeOperation() has already reported; the checks that need an operation are then
        // skipped.
        Operation* op = e.opClass ? probeOperation(*e.opClass) : nullptr;
        if (op && e.nodeClass && !e.bubble && !e.nodeClass->isSubclassOf(op->expectedResult()))
            error(e.path / "class", "a " + e.opClass->name() + " computes a " + op->expectedResult().name() + "; a " +
                                        e.nodeClass->name() + " is not one");
        // Only "operands" is checked against the class. "otherOperands" exists for keys the class
        // does not have, so there is nothing to compare them with.
        const Json* ops = e.field("operands");
        // A placeholder's keys are those the description gives; a clone's, its master's.
        if (op && ops && ops->is_object() && !as<UnknownOperation>(op) && !as<Clone>(op))
            for (const auto& item : ops->items()) {
                // The place and the list of keys are made for a fault only.
                auto p = [&] { return e.path / "operands" / item.key(); };
                // Three cases follow. A key of the FieldOperandsForm takes a single operand, a key
                // without a couple is unknown, and otherwise the couple decides: a row key wants a
                // list, another key a single reference.
                Couple* couple = op->coupleForKey(item.key());
                const FieldOperandsForm* fields = fieldOperandsFormFor(op->isa());
                const bool field = fields && std::find(fields->keys.begin(), fields->keys.end(), item.key()) != fields->keys.end();
                if (field) {
                    if (item.value().is_array()) error(p(), inQuotes(item.key()) + " takes one operand, not a list");
                } else if (!couple) {
                    // The form's keys are added to the operation's own, so that the message and
                    // the suggestion offer everything that would have been accepted.
                    std::vector<std::string> keys = op->keys();
                    if (fields) keys.insert(keys.end(), fields->keys.begin(), fields->keys.end());
                    error(p(), "unknown operand key of " + op->isa().name() + " (its keys: " + listed(keys) + ")" +
                                   suggestion(item.key(), {keys.begin(), keys.end()}));
                } else if (couple->isRowKey() && !item.value().is_array())
                    error(p(), inQuotes(item.key()) + " is a row key: its operands are a list, not " + kindOf(item.value()));
                else if (!couple->isRowKey() && item.value().is_array())
                    error(p(), inQuotes(item.key()) + " takes one operand, not a list");
            }
        const Json* v = e.field("value");
        if (v && !e.opClass && e.nodeClass && !e.nodeClass->isSubclassOf(Data::staticClass())) {
            // Applies the value to a throwaway node just to collect its faults; setValues()
            // applies it again to the real one. Data constants are left to that stage, when the
            // nodes exist: here an entry's identifier would still resolve to null.
            if (Quelcom* probe = probeNode(*e.nodeClass)) applyValue(*v, *probe, e.path / "value", errors_);
        }
    }
    // Keeps one operation per class for the whole run, to be asked about its keys and its result.
    // It is inspected and not connected, so sharing it between entries is harmless.
    Operation* probeOperation(const Class& c) {
        // The slot is entered before the operation is made. If making it fails, the null stays
        // there, and the fault is reported once instead of for each entry of that class.
        const auto found = probeOperations_.try_emplace(&c);
        Ref<Operation>& probe = found.first->second;
        if (found.second)
            guarded(JsonPath(), [&] {
                Ref<Object> o = c.create();
                if (auto* op = as<Operation>(o.get())) {
                    probeResults_.push_back(op->initWithRepresentant(nullptr));
                    probe = Ref<Operation>(op);
                }
            });
        return probe.get();
    }
    // Makes a fresh node at each call, unlike probeOperation(), because the caller writes a value
    // into it and the next check must not find that value. probeResults_ keeps the node alive
    // behind the returned raw pointer.
    Quelcom* probeNode(const Class& c) {
        Ref<Object> o = c.create();
        Ref<Quelcom> n(as<Quelcom>(o.get()));
        if (n) probeResults_.push_back(n);
        return n.get();
    }

    // Reads one entry by itself: its fields, identifiers, classes and which fields go together.
    // Nothing here may depend on another entry, since later ones are not read yet; checks across
    // entries belong to validateScopes() and validateReferences().
    void validateEntry(size_t i, const Json& j) {
        Entry& e = entries_[i];
        e.index = i;
        e.path = JsonPath() / "nodes" / i;
        e.json = &j;
        if (!j.is_object()) {
            error(e.path, "a node entry is an object, not " + kindOf(j));
            // The entry stays in entries_ with no fields set, so the later checks pass over it and
            // the numbers of the following entries still match the list.
            return;
        }
        // Counts unknown fields too, because it is a position among the entry's items. In {"id":
        // .., "foo": .., "class": ..} the class has place 3, and skipping "foo" would make field()
        // return the wrong item.
        uint32_t place = 0;
        for (const auto& item : j.items()) {
            const int at = entryFieldIndex(item.key());
            ++place;
            if (at < 0) error(e.path / item.key(), "unknown field of a node entry" + suggestion(item.key(), kNodeFields));
            else e.fields[at] = place;
        }
        if (const Json* n = e.field("name")) {
            if (!readText(*n, e.name)) error(e.path / "name", "a name is a string, not " + kindOf(*n));
            else e.named = true;
        }
        // A given "id" wins over the name. A faulty "id" is not replaced by the name: the entry
        // stays without an identifier and the fault is reported.
        if (const Json* id = e.field("id")) {
            if (!id->is_string() || !isPlainId(id->get<std::string>()))
                error(e.path / "id", kPlainIdRule);
            else
                e.id = id->get<std::string>();
        } else if (e.named) {
            // readText() decides what counts as a name, but an identifier must be a JSON string,
            // since claim() below takes the description's own string by reference. A name such as
            // "$x" is possible when an "id" stands beside it.
            if (!isPlainId(e.name) || !e.field("name")->is_string()) error(e.path / "name", "this name cannot serve as identifier: give the node an \"id\"");
            else e.id = e.name;
        } else {
            error(e.path, "a node needs an \"id\" or a \"name\"");
        }
        // The table keeps the description's own text of the identifier.
        if (!e.id.empty())
            claim(e.field("id") ? e.field("id")->get_ref<const std::string&>() : e.field("name")->get_ref<const std::string&>(),
                  {Target::kNode, int(i), 0}, [&] { return e.path / (e.field("id") ? "id" : "name"); });

        // Classes.
        if (const Json* op = e.field("operation")) {
            if (!op->is_string()) error(e.path / "operation", "the operation is a class name, not " + kindOf(*op));
            else e.opClass = operationClassNamed(op->get<std::string>(), e.path / "operation", errors_);
        }
        if (const Json* c = e.field("class")) {
            if (!c->is_string()) error(e.path / "class", "the class is a class name, not " + kindOf(*c));
            else e.nodeClass = nodeClassNamed(c->get<std::string>(), e.path / "class", errors_);
        } else if (!e.field("operation")) {
            // The class is guessed only when neither a class nor an operation is given. With an
            // operation alone nodeClass stays null, and the operation decides.
            e.nodeClass = inferClass(e);
            if (!e.nodeClass) error(e.path, "a node needs a \"class\" or an \"operation\"");
        }
        if (e.nodeClass && e.nodeClass->name() == "RootBulle")
            error(e.path / "class", "the root scope is the document's own (refer to it as \"$root\")");
        // Either the class or the operation is enough to make the entry a bubble. The lines below
        // supply a missing operation and refuse a pair that does not fit, so later stages can rely
        // on a BubbleOp for every bubble.
        e.bubble = (e.nodeClass && e.nodeClass->isSubclassOf(Bulle::staticClass())) ||
                   (e.opClass && e.opClass->isSubclassOf(BubbleOp::staticClass()));
        if (e.bubble) {
            if (!e.opClass) e.opClass = &BubbleOp::staticClass();
            else if (!e.opClass->isSubclassOf(BubbleOp::staticClass()))
                error(e.path / "operation", "a bubble is computed by a BubbleOp, not by " + e.opClass->name());
            if (e.nodeClass && !e.nodeClass->isSubclassOf(Bulle::staticClass()))
                error(e.path / "class", "a BubbleOp computes a Bulle, not a " + e.nodeClass->name());
            for (Field f : {Field("operands"), Field("otherOperands")})
                if (e.field(f)) error(e.path / f, "a bubble takes its operands through its \"interface\"");
        } else {
            for (Field f : {Field("elements"), Field("interface"), Field("layout")})
                if (e.field(f)) error(e.path / f, std::string("only a bubble has ") + inQuotes(f.name));
        }
        // An operation that is given but unknown is reported at its own place, once.
        if (!e.opClass && !e.field("operation"))
            for (Field f : {Field("flavour"), Field("debug"), Field("operands"), Field("otherOperands"), Field("state"), Field("outputs")})
                if (e.field(f)) error(e.path / f, std::string("only a computed node (one with an \"operation\") has ") + inQuotes(f.name));
        if (e.field("archived") && e.nodeClass &&
            (e.nodeClass->isSubclassOf(Container::staticClass()) || e.nodeClass->isSubclassOf(Bulle::staticClass())))
            error(e.path / "archived", "a container or a bubble is described by its lists, not archived");
        if (e.opClass)
            for (Field f : {Field("value"), Field("archived")})
                if (e.field(f)) error(e.path / f, "a computed node has no value of its own: its operation gives it");
        if (const Json* v = e.field("debug"); v && (!v->is_number_integer() || v->get<int64_t>() < 0 ||
                                                   v->get<int64_t>() > std::numeric_limits<uint32_t>::max()))
            error(e.path / "debug", "a whole number from 0 to 4294967295, not " + kindOf(*v));
        // A flavour is read against the operation's class, so without a known one it is skipped
        // here; the missing or unknown operation is reported elsewhere.
        if (const Json* v = e.field("flavour"); v && e.opClass) {
            std::string why;
            e.flavour = readFlavour(*v, *e.opClass, why);
            if (!e.flavour) error(e.path / "flavour", why);
        }
        for (Field f : {Field("drawingInhibitor"), Field("user")})
            if (const Json* v = e.field(f); v && !v->is_boolean()) error(e.path / f, "true or false, not " + kindOf(*v));
        if (const Json* u = e.field("user"); u && u->is_boolean()) e.user = u->get<bool>();
        if (const Json* p = e.field("properties"); p && !p->is_object())
            error(e.path / "properties", "the properties are an object, not " + kindOf(*p));
        if (const Json* c = e.field("contents")) {
            if (!c->is_array()) error(e.path / "contents", "the contents are a list of identifiers, not " + kindOf(*c));
            else if (e.nodeClass && !e.nodeClass->isSubclassOf(ExplicitContainer::staticClass()))
                error(e.path / "contents", "only an ExplicitContainer keeps a list of contents");
            // Explicit leaves the members to the container, which keeps them in its archive.
            else if (e.opClass && !e.opClass->isSubclassOf(Explicit::staticClass()))
                error(e.path / "contents", "a computed container's contents come from its operation");
        }
        if (const Json* o = e.field("outputs")) {
            if (!o->is_array()) error(e.path / "outputs", "the outputs are a list of identifiers, not " + kindOf(*o));
            else {
                e.outputsGiven = true;
                for (size_t k = 0; k < o->size(); ++k) {
                    const Json& id = (*o)[k];
                    if (!id.is_string() || !isPlainId(id.get<std::string>())) {
                        error(e.path / "outputs" / k, kPlainIdRule);
                        continue;
                    }
                    // Faulty identifiers are skipped, so `k` and the position in outputIds agree
                    // only in a list without faults. That is enough, because a fault here ends the
                    // build before the outputs are used.
                    e.outputIds.push_back(id.get<std::string>());
                    claim(id.get_ref<const std::string&>(), {Target::kOutput, int(i), k}, e.path / "outputs" / k);
                }
            }
        }
        // Comes after the identifier is settled, since the sides without an "id" derive theirs
        // from it.
        if (const Json* in = e.field("interface")) validateInterface(e, *in);
    }

    // Guesses the class of an entry from the fields it has. Lists come before values: "elements"
    // or "interface" make a bubble, "contents" a container. Then 2.5 gives a Parameter, "abc" a
    // VXText, [0, 1, 2] a Vector and an object a Data. Any other value, such as [1, 2] or true,
    // gives null, and the caller asks for a class.
    const Class* inferClass(const Entry& e) const {
        if (e.field("elements") || e.field("interface")) return &Bulle::staticClass();
        if (e.field("contents")) return &ExplicitContainer::staticClass();
        const Json* v = e.field("value");
        if (!v) return nullptr;
        if (v->is_number()) return &Parameter::staticClass();
        if (v->is_string()) return &VXText::staticClass();
        if (v->is_array() && v->size() == 3) return &Vector::staticClass();
        if (v->is_object()) return &Data::staticClass();
        return nullptr;
    }

    // Reads the sides of a bubble into e.operands and e.results and claims an identifier for each.
    // A side whose name or identifier is unusable is left out after its fault is reported.
    void validateInterface(Entry& e, const Json& in) {
        const JsonPath path = e.path / "interface";
        if (!in.is_object()) {
            error(path, "the interface is an object with \"operands\" and \"results\", not " + kindOf(in));
            return;
        }
        for (const auto& item : in.items())
            if (item.key() != "operands" && item.key() != "results")
                error(path / item.key(), "unknown field of an interface (its fields: \"operands\", \"results\")");
        for (const char* sideName : {"operands", "results"}) {
            if (!in.contains(sideName)) continue;
            const bool operand = std::string_view(sideName) == "operands";
            const Json& list = in[sideName];
            if (!list.is_array()) {
                error(path / sideName, "a list, not " + kindOf(list));
                continue;
            }
            std::vector<Side>& sides = operand ? e.operands : e.results;
            // Names are compared within one side only. An operand and a result of bubble "b" may
            // both be called "x", but both would then be "b.x" by default, and claim() refuses the
            // second unless one of them has its own "id".
            std::set<std::string> names;
            for (size_t k = 0; k < list.size(); ++k) {
                const Json& s = list[k];
                Side side;
                side.path = path / sideName / k;
                if (!s.is_object()) {
                    error(side.path, "an interface node is an object, not " + kindOf(s));
                    continue;
                }
                const char* link = operand ? "outer" : "inner";
                for (const auto& item : s.items())
                    if (!kSideFields.count(item.key()) || item.key() == (operand ? "inner" : "outer"))
                        error(side.path / item.key(), std::string("unknown field of an interface node (its fields: \"name\", \"id\", ") +
                                                          inQuotes(link) + ", \"properties\")");
                std::string sideName;
                if (!s.contains("name") || !readText(s["name"], sideName) || sideName.empty()) {
                    error(side.path / "name", "an interface node needs a name: it is the bubble's key");
                    continue;
                }
                side.name = sideName;
                if (!names.insert(side.name).second)
                    error(side.path / "name", inQuotes(side.name) + " names two " + (operand ? "operands" : "results") + " of this bubble");
                if (operand && side.name == "Master") error(side.path / "name", "\"Master\" is kept by bubbles for themselves");
                // A missing link, null and an empty string all leave side.link empty, which means
                // an interface node connected to nothing outside, or nothing inside, the bubble.
                if (s.contains(link)) {
                    const Json& l = s[link];
                    if (l.is_string()) side.link = l.get<std::string>();
                    else if (!l.is_null()) error(side.path / link, "an identifier or null, not " + kindOf(l));
                }
                if (s.contains("properties") && !s["properties"].is_object())
                    error(side.path / "properties", "the properties are an object, not " + kindOf(s["properties"]));
                if (s.contains("properties")) side.properties = &s["properties"];
                if (s.contains("id")) {
                    if (!s["id"].is_string() || !isPlainId(s["id"].get<std::string>())) {
                        error(side.path / "id", kPlainIdRule);
                        continue;
                    }
                    side.id = s["id"].get<std::string>();
                } else if (!e.id.empty()) {
                    side.id = ownedId(e.id, side.name);
                }
                // The table needs text that stays in place. A written identifier lives in the
                // description; a derived one is put in madeIds_, because side.id moves when the
                // side goes into the vector. sides.size() is the index the side is about to take,
                // so the claim must come before the push_back.
                if (!side.id.empty())
                    claim(s.contains("id") ? std::string_view(s["id"].get_ref<const std::string&>())
                                           : std::string_view(madeIds_.emplace_back(side.id)),
                          {operand ? Target::kOperandSide : Target::kResultSide, int(e.index), sides.size()},
                          side.path / (s.contains("id") ? "id" : "name"));
                sides.push_back(std::move(side));
            }
        }
    }

    // Records for each element the bubble that lists it. An element must be an entry of its own,
    // not an interface node or an output, and belongs to at most one bubble: the first list that
    // names it keeps it, and a second mention, even in the same list, is a fault.
    void validateScopes(Entry& e) {
        const Json* el = e.field("elements");
        if (!el) return;
        if (!el->is_array()) {
            error(e.path / "elements", "the elements are a list of identifiers, not " + kindOf(*el));
            return;
        }
        for (size_t k = 0; k < el->size(); ++k) {
            const JsonPath p = e.path / "elements" / k;
            const Json& id = (*el)[k];
            const Target* t = id.is_string() ? target(id.get<std::string>()) : nullptr;
            if (!id.is_string()) error(p, "an identifier, not " + kindOf(id));
            else if (!t) error(p, "no node has the identifier " + inQuotes(id.get<std::string>()));
            else if (t->kind != Target::kNode) error(p, inQuotes(id.get<std::string>()) + " is made by its owner and is no element");
            else if (t->entry == int(e.index)) error(p, "a bubble cannot be an element of itself");
            else if (entries_[t->entry].scope >= 0)
                error(p, inQuotes(id.get<std::string>()) + " is already an element of " + inQuotes(entries_[entries_[t->entry].scope].id));
            else
                entries_[t->entry].scope = int(e.index);
        }
    }

    void validateReferences(Entry& e) {
        // Scopes must not come round.
        std::set<int> seen;
        // Climbs from bubble to enclosing bubble. If a lists b and b lists a, the walk from a goes
        // to b and returns to a, and stops. The set also ends a walk that enters a ring the entry
        // is not part of. place() recurses along the elements and depends on this check.
        for (int s = e.scope; s >= 0; s = entries_[s].scope)
            if (!seen.insert(s).second || s == int(e.index)) {
                error(e.path, "the bubbles that hold " + inQuotes(e.id) + " hold one another");
                return;
            }
        // Each operand reference is looked up once here and kept: the later stages find it again
        // among the entry's few without hashing its text.
        auto checked = [&](const Json& ref, const auto& place) {
            // Stays null for references that lead to no table entry: null itself, the roots, an
            // aggregate or an output not named yet. They are recorded all the same, and resolve()
            // later takes the slower way by text.
            const Target* t = nullptr;
            checkReference(ref, place, true, &t);
            refs_.push_back({&ref, t});
        };
        e.refsBegin = e.refsNext = static_cast<uint32_t>(refs_.size());
        // "operands" comes before "otherOperands", and items follow in written order.
        // checkCycles() and connectOperandsByKey() go through them in the same order, which is
        // what lets keptTarget() usually succeed at its first comparison.
        for (Field field : kOperandFields)
        if (const Json* ops = e.field(field)) {
            if (!ops->is_object()) error(e.path / field, "the operands are an object of keys, not " + kindOf(*ops));
            else
                for (const auto& item : ops->items()) {
                    auto p = [&] { return e.path / field / item.key(); };
                    if (item.value().is_array()) {
                        for (size_t r = 0; r < item.value().size(); ++r) checked(item.value()[r], [&] { return p() / r; });
                    } else {
                        checked(item.value(), p);
                    }
                }
        }
        e.refsEnd = static_cast<uint32_t>(refs_.size());
        for (Side& s : e.operands)
            if (!s.link.empty()) checkReference(Json(s.link), [&] { return s.path / "outer"; });
        for (Side& s : e.results)
            if (!s.link.empty()) checkReference(Json(s.link), [&] { return s.path / "inner"; });
        // Null is refused here, while an operand may be null: an operand can stay open, but a
        // container cannot hold an absent member.
        if (const Json* c = e.field("contents"); c && c->is_array())
            for (size_t k = 0; k < c->size(); ++k) checkReference((*c)[k], [&] { return e.path / "contents" / k; }, false);
        // A null father is legal and means that no container draws the node; fill() acts on it.
        if (const Json* f = e.field("father"); f && !f->is_null()) {
            if (checkReference(*f, e.path / "father", false)) {
                const Target* t = target(f->get<std::string>());
                const bool root = f->get<std::string>() == kRootContainerId;
                const Json* contents = t && t->kind == Target::kNode ? entries_[t->entry].field("contents") : nullptr;
                bool listed = false;
                if (contents && contents->is_array())
                    for (const Json& m : *contents) listed = listed || m == Json(e.id);
                // The father must also list the node, because fill() moves a node while going
                // through the container's contents. A father that did not list it would have no
                // effect.
                if (!root && !(t && t->kind == Target::kNode && entries_[t->entry].nodeClass &&
                               entries_[t->entry].nodeClass->isSubclassOf(ExplicitContainer::staticClass())))
                    error(e.path / "father", "the drawing container is an ExplicitContainer of the description or \"$all\"");
                else if (!root && !listed)
                    error(e.path / "father", inQuotes(f->get<std::string>()) + " does not list this node in its \"contents\"");
            }
        }
    }

    template <class Place>
    bool checkReference(const Json& ref, const Place& path, bool nullAllowed = true, const Target** found = nullptr) {
        // Null returns false without a fault, so a false result alone does not mean that something
        // was reported.
        if (ref.is_null() && nullAllowed) return false;
        if (!ref.is_string()) {
            error(path, std::string("a reference is the identifier of a node") + (nullAllowed ? " or null" : "") + ", not " + kindOf(ref));
            return false;
        }
        const std::string& id = ref.get_ref<const std::string&>();
        if (id == kRootContainerId || id == kRootScopeId) return true;
        // For "b.$aggregate" the part before the suffix must be the identifier of a bubble entry.
        // The container itself does not exist yet and is asked for in resolve().
        if (id.ends_with(kAggregateSuffix)) {
            const Target* owner = target(std::string_view(id).substr(0, id.size() - kAggregateSuffix.size()));
            if (owner && owner->kind == Target::kNode && entries_[owner->entry].bubble) return true;
            error(path, inQuotes(id) + " names the aggregate container of a bubble, and no bubble has the identifier " +
                            inQuotes(id.substr(0, id.size() - kAggregateSuffix.size())));
            return false;
        }
        const Target* t = target(id);
        if (!t) {
            // Extra outputs are named when the operations are made; they are checked then.
            if (mayBeOutput(id)) return true;
            error(path, "no node has the identifier " + inQuotes(id));
            return false;
        }
        // Set only when the table knows the identifier; the accepted special cases above return
        // before it and leave the caller's null.
        if (found) *found = t;
        return true;
    }

    // The target kept for an operand reference of `e` when it was checked; none for one that
    // names no entry's node (the roots, an aggregate, an extra output, null).
    const Target* keptTarget(const Entry& e, const Json& ref) const {
        // Compares addresses, not texts, so `ref` must be the very object inside the description;
        // a copy is not found and gives null. The search starts at the cursor and leaves it one
        // past the hit.
        for (uint32_t i = e.refsNext; i < e.refsEnd; ++i)
            if (refs_[i].json == &ref) return e.refsNext = i + 1, refs_[i].target;
        // Wraps round to the entry's earlier references. With records 10 to 12, a stage that has
        // read them all leaves the cursor at 13; the next stage asks for the first one, the loop
        // above has nothing left, and this one finds 10 and sets the cursor to 11.
        for (uint32_t i = e.refsBegin; i < e.refsNext; ++i)
            if (refs_[i].json == &ref) return e.refsNext = i + 1, refs_[i].target;
        return nullptr;
    }
    // Accepts "loop.i" provisionally when "loop" is an entry with an operation whose outputs the
    // description does not name. The outputs appear in create(), and a name that turns out wrong
    // is reported by resolveOrFail().
    bool mayBeOutput(const std::string& id) const {
        const size_t dot = id.rfind('.');
        if (dot == std::string::npos) return false;
        const Target* owner = target(id.substr(0, dot));
        return owner && owner->kind == Target::kNode && entries_[owner->entry].opClass && !entries_[owner->entry].outputsGiven;
    }

    template <class Place>
    void claim(std::string_view id, Target t, const Place& path) {
        // The first claim keeps the identifier; a later one is reported with the place of the
        // entry that holds it and changes nothing in the table.
        auto [kept, fresh] = targets_.emplace(id, t);
        if (!fresh) {
            const Entry& other = entries_[kept->entry];
            error(path, "the identifier " + inQuotes(id) + " is already used by " + other.path.shown());
        }
    }
    const Target* target(std::string_view id) const { return targets_.find(id); }

    // --- 2. nodes and operations ----------------------------------------------------------------
    bool create() {
        for (Entry& e : entries_) {
            // A fault in one node does not keep the others from being tried, so that faults of
            // several nodes are reported together.
            guarded(e.path, [&] { createNode(e); });
        }
        if (!errors_.empty()) return false;
        for (Entry& e : entries_) {
            // These nodes are made here but attached later, so that checkCycles() and the
            // references of other entries already have a node to point at.
            for (Side& s : e.operands) s.node = makeInterfaceNode();
            for (Side& s : e.results) s.node = makeInterfaceNode();
        }
        return true;
    }

    Ref<Quelcom> makeInterfaceNode() {
        Ref<InvisibleId> id = make<InvisibleId>();
        return id->initWithRepresentant(nullptr);
    }

    // Makes the node in one of three ways: an operation that makes its own result, an operation
    // given a result of a more special class, or a plain constant. validate() has ensured that at
    // least one of the two classes is known.
    void createNode(Entry& e) {
        if (e.opClass) {
            Ref<Object> o = e.opClass->create();
            Ref<Operation> op(as<Operation>(o.get()));
            const Class& expected = op->expectedResult();
            if (!e.nodeClass || e.nodeClass == &expected) {
                e.node = op->initWithRepresentant(nullptr);
            } else if (!e.nodeClass->isSubclassOf(expected)) {
                error(e.path / "class", "a " + e.opClass->name() + " computes a " + expected.name() + "; a " +
                                            e.nodeClass->name() + " is not one");
                return;
            } else {
                // The result is wanted in a subclass of what the operation computes. The node is
                // therefore made first, passed to the operation as its result, and told about its
                // operation, so that the two are linked in both directions.
                Ref<Object> n = e.nodeClass->create();
                e.node = Ref<Quelcom>(as<Quelcom>(n.get()));
                op->initWithRepresentant(e.node.get());
                e.node->setOperation(op.get());
            }
            if (e.flavour) op->setFlavor(*e.flavour);
            if (const Json* d = e.field("debug")) op->setDebugState(d->get<uint32_t>());
            nameOutputs(e, *op);
        } else {
            Ref<Object> n = e.nodeClass->create();
            e.node = Ref<Quelcom>(as<Quelcom>(n.get()));
        }
        if (e.named) e.node->setName(e.name);
        if (const Json* h = e.field("drawingInhibitor")) e.node->setDrawingInhibitor(h->get<bool>());
    }

    // Enters the operation's extra outputs in outputs_, under the identifiers given or under
    // "owner.name". It runs from createNode(), and for a clone again from connectClones(), the
    // first call having returned at once for want of a master.
    void nameOutputs(Entry& e, Operation& op) {
        // A clone has its outputs once its master is connected.
        if (auto* clone = as<Clone>(&op); clone && !clone->master()) return;
        // Splitting operations make their outputs as they run: the ones a description names are
        // made now, and take their keys at the first computation.
        if (auto* demuxer = as<Demuxer>(&op); demuxer && e.outputsGiven)
            for (size_t k = demuxer->outputs().size(); k < e.outputIds.size(); ++k) {
                // The key is the identifier without the owner's prefix: for the entry "split",
                // "split.left" makes the key "left", while "rest" is used whole.
                const std::string& id = e.outputIds[k];
                const std::string prefix = e.id + ".";
                demuxer->insertCoupleAtIndex(uint32_t(k), id.rfind(prefix, 0) == 0 ? id.substr(prefix.size()) : id);
            }
        // Collects the outputs other than the node itself. A bubble is left out because its
        // results are interface nodes, which have their own identifiers from validateInterface().
        std::vector<Quelcom*> outs;
        if (op.multipleOutput() && !as<BubbleOp>(&op))
            for (Quelcom* o : op.outputs())
                if (o && o != e.node.get()) outs.push_back(o);
        if (e.outputsGiven) {
            if (e.outputIds.size() != outs.size())
                error(e.path / "outputs", "a " + op.isa().name() + " has " + std::to_string(outs.size()) + " extra output" +
                                              (outs.size() == 1 ? "" : "s") + ", not " + std::to_string(e.outputIds.size()));
            for (size_t k = 0; k < outs.size() && k < e.outputIds.size(); ++k) outputs_[e.outputIds[k]] = outs[k];
            return;
        }
        for (size_t k = 0; k < outs.size(); ++k) {
            // An output without a name becomes "owner.unnamed". Two of them in one operation would
            // clash, and the fault then asks for an explicit "outputs" list.
            const std::string id = ownedId(e.id, outs[k]->nameText());
            if (target(id) || outputs_.count(id)) {
                error(e.path, "the output identifier " + inQuotes(id) + " is taken: name the outputs under \"outputs\"");
                continue;
            }
            outputs_[id] = outs[k];
        }
    }

    // Finds the node for an identifier: first the document's own roots, then an aggregate
    // container, then the table, and last the outputs that were named by default. Null means
    // nothing was found, and reporting that is left to the caller.
    Quelcom* resolve(std::string_view id) const {
        if (id == kRootContainerId) return doc_.root();
        if (id == kRootScopeId) return doc_.rootB();
        if (id.ends_with(kAggregateSuffix)) {
            // Made when first asked for, as a pass of the bubble would make it.
            auto* b = as<Bulle>(resolve(id.substr(0, id.size() - kAggregateSuffix.size())));
            BubbleOp* op = b ? b->bubbleOp() : nullptr;
            // An aggregate needs a bubble that is already in a document. Before that the answer is
            // null, which checkCycles() takes as no edge.
            return op && b->document() ? op->bulleContainer() : nullptr;
        }
        const Target* t = target(id);
        if (!t) {
            auto it = outputs_.find(id);
            return it == outputs_.end() ? nullptr : it->second;
        }
        return nodeOf(*t, id);
    }
    // An operand reference of `e`, from the target kept for it when there is one.
    Quelcom* resolve(const Entry& e, const Json& ref) const {
        // Both ways read the reference as a string, so callers must have dealt with null before
        // coming here.
        if (const Target* t = keptTarget(e, ref)) return nodeOf(*t, ref.get_ref<const std::string&>());
        return resolve(ref.get_ref<const std::string&>());
    }
    // The identifier matters for outputs only, whose nodes are found by text in outputs_; the
    // other kinds are reached through the entry and the index.
    Quelcom* nodeOf(const Target& target, std::string_view id) const {
        const Target* t = &target;
        const Entry& e = entries_[t->entry];
        switch (t->kind) {
            case Target::kNode: return e.node.get();
            case Target::kOperandSide: return t->k < e.operands.size() ? e.operands[t->k].node.get() : nullptr;
            case Target::kResultSide: return t->k < e.results.size() ? e.results[t->k].node.get() : nullptr;
            case Target::kOutput: {
                auto it = outputs_.find(id);
                return it == outputs_.end() ? nullptr : it->second;
            }
        }
        return nullptr;
    }

    // References that name nothing once every node is made (outputs of the wrong owner).
    template <class Place>
    Quelcom* resolveOrFail(const Json& ref, const Place& path) {
        // A null reference returns null without a fault, and an unknown identifier returns null
        // with one. Callers treat both as nothing to connect, and the stage fails through errors_.
        if (ref.is_null()) return nullptr;
        Quelcom* n = resolve(ref.get_ref<const std::string&>());
        if (!n) error(path, "no node has the identifier " + inQuotes(ref.get<std::string>()));
        return n;
    }
    // The same for an operand reference of `e`.
    template <class Place>
    Quelcom* resolveOrFail(const Entry& e, const Json& ref, const Place& path) {
        if (ref.is_null()) return nullptr;
        Quelcom* n = resolve(e, ref);
        if (!n) error(path, "no node has the identifier " + inQuotes(ref.get<std::string>()));
        return n;
    }

    // --- 3. loops must pass through a fork ------------------------------------------------------
    // An edge keeps the parts of the place that gives it: the text is made for a loop's place only.
    struct Edge {
        // An edge leads from a node to one it is computed from. The members are filled by position
        // in checkCycles(), so their order matters.
        uint32_t to = 0;  // the node's number in the walk
        uint32_t row = kNoRow;
        const JsonPath* base = nullptr;  // none for an output's edge to its owner
        const char* field = nullptr;
        const std::string* key = nullptr;
        static constexpr uint32_t kNoRow = static_cast<uint32_t>(-1);

        // With base "/nodes/3", field "operands", key "Points" and row 2 this gives
        // "/nodes/3/operands/Points/2". An operand that is no list has no row, and an interface
        // link has neither key nor row.
        JsonPath path() const {
            if (!base) return JsonPath();
            JsonPath p = *base / field;
            if (key) p = p / *key;
            if (row != kNoRow) p = p / row;
            return p;
        }
    };

    // The nodes of the walk numbered in the order they are met: one flat table, probed in place.
    class NodeNumbers {
    public:
        explicit NodeNumbers(size_t expected) {
            // The size stays a power of two, as the mask in find() requires, and starts at twice
            // the expected count or more: 20 expected nodes give 64 slots, since half of 32 is
            // still too few.
            size_t size = 16;
            while (size / 2 < expected) size *= 2;
            slots_.assign(size, {nullptr, 0});
        }
        uint32_t operator()(Quelcom* n) {
            // Keeps the table at most half full, so that a probe meets an empty slot and ends:
            // with 16 slots the eighth node fits and the ninth doubles the table. It must come
            // before find(), because growing moves the slots and the reference would dangle.
            if ((count_ + 1) * 2 > slots_.size()) grow();
            auto& slot = find(n);
            // A null pointer marks an empty slot, so null cannot be numbered; the callers check
            // their nodes first. Numbers run from 0 without gaps and can index plain vectors.
            if (!slot.first) slot = {n, count_++};
            return slot.second;
        }
        uint32_t count() const noexcept { return count_; }

    private:
        // Returns the node's slot, or the empty one where it belongs, going on to the next slot on
        // a collision and round the end by the mask.
        std::pair<Quelcom*, uint32_t>& find(Quelcom* n) {
            const size_t mask = slots_.size() - 1;
            for (size_t i = (reinterpret_cast<uintptr_t>(n) >> 4) * 0x9E3779B97F4A7C15ull >> 20 & mask;; i = (i + 1) & mask)
                if (!slots_[i].first || slots_[i].first == n) return slots_[i];
        }
        void grow() {
            // Slots are entered again at their new positions with the numbers they had, so numbers
            // already stored in edges stay valid.
            std::vector<std::pair<Quelcom*, uint32_t>> old = std::move(slots_);
            slots_.assign(old.size() * 2, {nullptr, 0});
            for (const auto& slot : old)
                if (slot.first) find(slot.first) = slot;
        }
        std::vector<std::pair<Quelcom*, uint32_t>> slots_;
        uint32_t count_ = 0;
    };

    // Refuses a description whose nodes depend on themselves without a Fork between them. It
    // gathers the edges, groups them by node and searches depth first. It runs before place(), so
    // a document is not filled with such a loop, and it reports the first loop only.
    bool checkCycles() {
        NodeNumbers number(entries_.size() + outputs_.size());
        std::vector<std::pair<uint32_t, Edge>> found;  // from, edge; in the order they are given
        std::vector<const std::string*> names;
        found.reserve(entries_.size());
        names.reserve(entries_.size());
        auto named = [&](Quelcom* n, const std::string* name) {
            // Gives the node a number on first sight and notes its identifier for the text of a
            // loop. The strings pointed at live in entries_ and outputs_, which do not change
            // during the walk.
            const uint32_t k = number(n);
            if (k >= names.size()) names.resize(k + 1, nullptr);
            names[k] = name;
        };
        auto add = [&](Quelcom* from, const std::string* ref, Edge edge) {
            if (!from || !ref) return;
            // A reference that resolves to nothing adds no edge. An empty link is such a case, so
            // unconnected sides need no test of their own.
            if (Quelcom* to = resolve(*ref)) {
                const uint32_t f = number(from);
                edge.to = number(to);
                found.emplace_back(f, edge);
            }
        };
        // An operand of an entry, through the target kept for it.
        auto addOperand = [&](const Entry& e, const Json& ref, Edge edge) {
            if (!ref.is_string()) return;
            if (Quelcom* to = resolve(e, ref)) {
                const uint32_t f = number(e.node.get());
                edge.to = number(to);
                found.emplace_back(f, edge);
            }
        };
        for (Entry& e : entries_) {
            named(e.node.get(), &e.id);
            // The operands of a fork add no edges, which is the whole of the rule: any ring
            // through a fork is broken at that point.
            const bool fork = e.node->operation() && e.node->operation()->asFork();
            for (Field field : kOperandFields)
            if (const Json* ops = e.field(field); ops && ops->is_object() && !fork)
                for (const auto& item : ops->items()) {
                    const Edge at{0, Edge::kNoRow, &e.path, field.name, &item.key()};
                    if (item.value().is_array())
                        for (size_t r = 0; r < item.value().size(); ++r) {
                            Edge row = at;
                            row.row = static_cast<uint32_t>(r);
                            addOperand(e, item.value()[r], row);
                        }
                    else
                        addOperand(e, item.value(), at);
                }
            for (Side& s : e.operands) {
                named(s.node.get(), &s.id);
                const Edge at{0, Edge::kNoRow, &s.path, "outer"};
                // Operand sides depend on their outer node and result sides on their inner one, so
                // a loop that enters or leaves a bubble through its interface is found as well.
                add(s.node.get(), &s.link, at);
                // The bubble is computed from its outer nodes.
                add(e.node.get(), &s.link, at);
            }
            for (Side& s : e.results) {
                named(s.node.get(), &s.id);
                add(s.node.get(), &s.link, Edge{0, Edge::kNoRow, &s.path, "inner"});
            }
        }
        for (const auto& [id, out] : outputs_) {
            named(out, &id);
            // A loop's iterator is a source the loop's body is built on, not a result of the loop.
            Quelcom* owner = out->specialLink();
            Operation* ownerOp = owner ? owner->operation() : nullptr;
            const bool iterator = (as<Bucle>(ownerOp) && out == as<Bucle>(ownerOp)->iterator()) ||
                                  (as<Convergence>(ownerOp) && out == as<Convergence>(ownerOp)->iterator());
            if (owner && !iterator) {
                // An extra output depends on the operation that makes it. The iterator is
                // excepted, or every ordinary loop would be refused: the loop reads its body, the
                // body reads the iterator, and the iterator would lead back to the loop.
                const uint32_t f = number(out);
                found.emplace_back(f, Edge{number(owner)});
            }
        }
        // The edges of each node together, each node's in the order given.
        const uint32_t count = number.count();
        // A counting sort: counts go one place to the right, and the running sum turns them into
        // starts. Three nodes with edges from 0, 2 and 0 count {0, 2, 0, 1} and sum to {0, 2, 2,
        // 3}, so node 0 owns edges 0 and 1, node 1 none and node 2 edge 2.
        std::vector<uint32_t> first(count + 1, 0);
        for (const auto& [from, edge] : found) ++first[from + 1];
        for (uint32_t k = 0; k < count; ++k) first[k + 1] += first[k];
        std::vector<Edge> edges(found.size());
        {
            // A copy of the starts serves as each node's writing position, while `first` stays
            // intact for the walk.
            std::vector<uint32_t> at(first.begin(), first.end() - 1);
            for (const auto& [from, edge] : found) edges[at[from]++] = edge;
        }
        found = {};
        // Empty for a node that no entry, side or output names, such as the document's root
        // container.
        auto nameOf = [&](uint32_t k) { return k < names.size() && names[k] ? *names[k] : std::string(); };
        // Depth-first search for a back edge, in the order of the entries and of each node's
        // edges; forks have no edges, so a loop found passes none. The walk keeps its own stack:
        // a chain of a million operands is as deep.
        std::vector<uint8_t> state(count, 0);  // 1 on the path, 2 done
        struct Frame {
            uint32_t node;
            uint32_t next;  // its next edge
        };
        std::vector<Frame> path;
        for (Entry& e : entries_) {
            const uint32_t start = number(e.node.get());
            if (state[start] != 0) continue;
            state[start] = 1;
            path.push_back({start, first[start]});
            while (!path.empty()) {
                Frame& top = path.back();
                // The node's range ends where the next node's begins. Everything reachable from it
                // has been searched without finding a loop, so it is marked done and not entered
                // again.
                if (top.next == first[top.node + 1]) {
                    state[top.node] = 2;
                    path.pop_back();
                    continue;
                }
                // The position is advanced before the push_back below, which may move the frames
                // and invalidate `top`; `edge` lies in another vector and stays valid.
                const Edge& edge = edges[top.next++];
                // The edge leads back to a node still on the path. With the path a, b, c and an
                // edge from c to b, the text becomes "b -> c -> b", leaving out the a that merely
                // led there.
                if (state[edge.to] == 1) {
                    std::string loop;
                    size_t from = 0;
                    while (from < path.size() && path[from].node != edge.to) ++from;
                    for (size_t i = from; i < path.size(); ++i) loop += nameOf(path[i].node) + " -> ";
                    loop += nameOf(edge.to);
                    error(edge.path(), "a loop that passes through no Fork: " + loop);
                    return false;
                }
                if (state[edge.to] == 0) {
                    state[edge.to] = 1;
                    path.push_back({edge.to, first[edge.to]});
                }
            }
        }
        return true;
    }

    // --- 4. places: user nodes, scopes ----------------------------------------------------------
    bool place() {
        auto* rootScope = as<Bulle>(doc_.rootB());
        int bubbles = 0;
        // Visits a bubble before its elements, so ranks follow the nesting and not the list: a
        // bubble A holding B, then a bubble C, get 1, 2 and 3 even when B is written first. The
        // recursion ends because validateReferences() refused scopes that come round.
        std::function<void(Entry&, Bulle*)> visit = [&](Entry& e, Bulle* scope) {
            if (e.bubble) e.ordinal = ++bubbles;
            guarded(e.path, [&] {
                if (e.user) doc_.addUserQuelcom(e.node.get());
                else e.node->setDocument(&doc_);
                // A node that is not a user node enters a scope only when a bubble lists it among
                // its elements; at the top level it merely belongs to the document.
                if (scope && (e.user || e.scope >= 0)) scope->addElement(e.node.get());
            });
            if (const Json* el = e.field("elements"))
                for (const Json& id : *el) visit(entries_[target(id.get<std::string>())->entry], as<Bulle>(e.node.get()));
        };
        for (Entry& e : entries_)
            if (e.scope < 0) visit(e, rootScope);
        // Interface nodes belong to the document but are not user nodes, so they are not added to
        // the root container or to a scope here.
        for (Entry& e : entries_) {
            for (Side& s : e.operands) s.node->setDocument(&doc_);
            for (Side& s : e.results) s.node->setDocument(&doc_);
        }
        return errors_.empty();
    }

    // --- 5. containers --------------------------------------------------------------------------
    bool fill() {
        // Every user node stands in the root container until its own takes it: one batch of
        // removals, so that each leaves a hole rather than moving the root's long list.
        RemovalBatch batch;
        for (Entry& e : entries_) {
            // An explicit null takes the node out of the container it got in place(). A missing
            // "father" leaves it where it is, unless a container below claims it.
            if (const Json* f = e.field("father"); f && f->is_null()) guarded(e.path / "father", [&] { doc_.moveQuelcom(e.node.get(), nullptr); });
            const Json* c = e.field("contents");
            if (!c) continue;
            auto* container = as<ExplicitContainer>(e.node.get());
            for (size_t k = 0; k < c->size(); ++k) {
                Quelcom* m = resolveOrFail((*c)[k], e.path / "contents" / k);
                if (!m) continue;
                const Target* t = target((*c)[k].get<std::string>());
                // The member's own "father" decides how it joins: if it names this container, the
                // node is moved here; otherwise it is just listed, and stays drawn where it was. A
                // node can thus stand in several lists but is moved by one container.
                const Json* f = t && t->kind == Target::kNode ? entries_[t->entry].field("father") : nullptr;
                guarded(e.path / "contents" / k, [&] {
                    if (f && *f == Json(e.id)) doc_.moveQuelcom(m, container);
                    else container->addObject(m);
                });
            }
        }
        return errors_.empty();
    }

    // --- 6. bubble interfaces -------------------------------------------------------------------
    bool connectInterfaces() {
        for (Entry& e : entries_) {
            auto* b = as<Bulle>(e.node.get());
            if (!b) continue;
            for (size_t k = 0; k < e.operands.size(); ++k) {
                Side& s = e.operands[k];
                // An open operand is inserted too, with a null outer node, so that the following
                // sides keep their indices.
                Quelcom* outer = s.link.empty() ? nullptr : resolveOrFail(Json(s.link), s.path / "outer");
                guarded(s.path, [&] {
                    if (!b->insertOperand(outer, s.node.get(), uint32_t(k))) {
                        error(s.path, "the bubble refused this operand");
                        return;
                    }
                    // The node's name after the insertion is taken as the key the bubble uses.
                    // When it differs from the described one, the key is replaced first, with the
                    // old name still at hand, and the node renamed after it, so that key and name
                    // agree.
                    const std::string given = s.node->nameText();
                    if (given != s.name) {
                        if (BubbleOp* bop = b->bubbleOp()) bop->replaceKey(given, s.name);
                        s.node->setName(s.name);
                    }
                });
            }
            for (size_t k = 0; k < e.results.size(); ++k) {
                Side& s = e.results[k];
                Quelcom* inner = s.link.empty() ? nullptr : resolveOrFail(Json(s.link), s.path / "inner");
                guarded(s.path, [&] {
                    if (!b->insertResult(inner, s.node.get(), uint32_t(k))) {
                        error(s.path, "the bubble refused this result");
                        return;
                    }
                    // Only the node's name is set here; unlike an operand, a result has no key of
                    // the operation to replace.
                    if (s.node->nameText() != s.name) s.node->setName(s.name);
                });
            }
        }
        return errors_.empty();
    }

    // --- 7. operands ----------------------------------------------------------------------------
    // A clone's keys and outputs come from its master: it is connected first, once every bubble
    // has its interface, and its outputs are then named like those of other operations.
    bool connectClones() {
        for (Entry& e : entries_) {
            auto* clone = e.node ? as<Clone>(e.node->operation()) : nullptr;
            const Json* ops = e.field("operands");
            // The master is read from the "operands" object directly, ahead of connectOperands(),
            // since the clone has no other keys to match until it is known.
            const Json* master = ops && ops->contains(Clone::kMasterKey) ? &(*ops)[Clone::kMasterKey] : nullptr;
            if (!clone || !master || !master->is_string()) continue;
            const JsonPath p = e.path / "operands" / Clone::kMasterKey;
            Quelcom* n = resolveOrFail(*master, p);
            auto* bubble = as<Bulle>(static_cast<Object*>(n));
            if (n && (!bubble || !bubble->bubbleOp())) {
                error(p, "the master of a Clone is a bubble");
                continue;
            }
            if (bubble && !BubbleGrouping::canHaveClone(*bubble)) {
                error(p, "bubble " + inQuotes(master->get<std::string>()) +
                             " cannot be a master: a master lies directly in the root scope, with no outer nodes for its "
                             "operands and no reader of its results");
                continue;
            }
            if (bubble) {
                guarded(p, [&] { clone->makeCloneOf(bubble); });
                // The second call for a clone: its operation now has the master's outputs, so they
                // can be counted and entered for the operands connected in the next stage.
                nameOutputs(e, *clone);
            }
        }
        return errors_.empty();
    }

    bool connectOperands() {
        connectOperandsByKey();
        // Tables settle their free rows at their first definition: the document is written as
        // a load would read it back.
        for (Entry& e : entries_)
            if (auto* table = e.node ? as<Barycenter>(e.node->operation()) : nullptr) guarded(e.path, [&] { table->updateDefinition(); });
        return errors_.empty();
    }

    // Connects the described operands key by key, in three ways: through the class's
    // FieldOperandsForm, row by row for a row key, or singly. The kinds are tested again although
    // validate() did so, because clones, placeholders and "otherOperands" were not covered there.
    void connectOperandsByKey() {
        for (Entry& e : entries_)
        for (Field field : kOperandFields) {
            const Json* ops = e.field(field);
            if (!ops) continue;
            // Keys the class does not have by itself, which a file held: added as given.
            const bool other = std::string_view(field) == "otherOperands";
            Operation* op = e.node->operation();
            for (const auto& item : ops->items()) {
                // The operation is asked with the decoded key, while places in messages use the
                // key as the description writes it.
                const std::string key = keyBytes(item.key());
                auto p = [&] { return e.path / field / item.key(); };
                if (const FieldOperandsForm* fields = fieldOperandsFormFor(op->isa());
                    !other && fields && std::find(fields->keys.begin(), fields->keys.end(), key) != fields->keys.end()) {
                    if (item.value().is_array()) {
                        error(p, inQuotes(key) + " takes one operand, not a list");
                    } else if (Quelcom* n = resolveOrFail(e, item.value(), p)) {
                        guarded(p, [&] { fields->connect(*op, key, n); });
                    }
                    continue;
                }
                Couple* couple = op->coupleForKey(key);
                // A placeholder has the keys its archive gave it: the description gives them.
                if (!couple && (other || as<UnknownOperation>(op))) {
                    // The form of the value decides the kind of a key that is added: a list makes
                    // it a row key, a single reference leaves it plain.
                    op->addOperandWithKey(key);
                    couple = op->coupleForKey(key);
                    if (couple && item.value().is_array()) couple->makeRowKey();
                }
                if (!couple) {
                    error(p, "unknown operand key of " + op->isa().name() + " (its keys: " + listed(op->keys()) + ")");
                    continue;
                }
                const Json& v = item.value();
                if (couple->isRowKey()) {
                    if (!v.is_array()) {
                        error(p, inQuotes(key) + " is a row key: its operands are a list, not " + kindOf(v));
                        continue;
                    }
                    // A table's free rows are its own: the description gives every row.
                    if (as<Barycenter>(op))
                        while (couple->rowCount() > 0 && !op->directOperandForKey(key, couple->rowCount() - 1))
                            op->removeRow(key, couple->rowCount() - 1);
                    // For a Barycenter, nulls at the end are dropped and those between are kept:
                    // [a, null, b, null, null] gives three rows, the second of them empty.
                    size_t rows = v.size();
                    if (as<Barycenter>(op))
                        while (rows > 0 && v[rows - 1].is_null()) --rows;  // its free rows, made again
                    // A join keeps a weight beside each row: its rows are made through it.
                    auto* join = as<Join>(op);
                    // Existing rows are removed from the last to the first, so that the
                    // description's list is the whole content and no index shifts under the loop.
                    if (join)
                        while (join->couplesCount() > 0) join->removeCoupleAtIndex(join->couplesCount() - 1);
                    for (size_t r = 0; r < rows; ++r) {
                        auto at = [&] { return p() / r; };
                        // A null operand still gets its row below, only without a connection, so
                        // that the rows after it keep the indices the description gives them.
                        Quelcom* n = resolveOrFail(e, v[r], at);
                        guarded(at, [&] {
                            if (join)
                                join->insertPointAtIndex(r);
                            else
                                op->insertRow(key, r);
                            if (n) op->connect(n, r, key);
                        });
                    }
                } else {
                    if (v.is_array()) {
                        error(p, inQuotes(key) + " takes one operand, not a list");
                        continue;
                    }
                    Quelcom* n = resolveOrFail(e, v, p);
                    if (n) guarded(p, [&] { op->connect(n, key); });
                }
            }
        }
    }

    // --- 8. values and properties ---------------------------------------------------------------
    bool setValues() {
        for (Entry& e : entries_) {
            // The value or archive comes before the properties, so that what the description gives
            // as properties is set after whatever restoring the archive does to the node.
            if (const Json* v = e.field("value")) applyValue(*v, *e.node, e.path / "value", errors_);
            if (const Json* a = e.field("archived")) applyArchived(*a, *e.node, e.path / "archived", errors_);
            if (const Json* p = e.field("properties")) applyProperties(*p, *e.node, e.path / "properties", errors_);
            for (Side& s : e.operands)
                if (s.properties) applyProperties(*s.properties, *s.node, s.path / "properties", errors_);
            for (Side& s : e.results)
                if (s.properties) applyProperties(*s.properties, *s.node, s.path / "properties", errors_);
        }
        return errors_.empty();
    }

    // Finds the form for the node's class and lets it read the JSON, passing the builder itself so
    // that identifiers and inline nodes inside the value can be resolved. It is used for real
    // nodes, inline nodes and probes alike, which is why the error list is a parameter.
    bool applyValue(const Json& v, Quelcom& node, const JsonPath& path, Errors& errors) {
        const ValueForm* form = valueFormFor(node.isa());
        if (!form) {
            errors.push_back({path.text(), "a " + node.isa().name() + " has no value form: describe it with \"archived\""});
            return false;
        }
        return form->apply(v, node, *this, path, errors);
    }

    bool applyArchived(const Json& a, Quelcom& node, const JsonPath& path, Errors& errors) {
        std::vector<uint8_t> bytes;
        if (!a.is_string() || !base64Decode(a.get<std::string>(), bytes)) {
            errors.push_back({path.text(), "the archived value is base64 text of the node's data representation"});
            return false;
        }
        // The node itself decides whether the bytes fit its class; a refusal becomes a fault at
        // this place.
        if (!node.checkClassAndInitFromData(bytes)) {
            errors.push_back({path.text(), "this is not the data representation of a " + node.isa().name()});
            return false;
        }
        return true;
    }

    bool applyProperties(const Json& p, Quelcom& node, const JsonPath& path, Errors& errors) {
        if (!p.is_object()) {
            errors.push_back({path.text(), "the properties are an object, not " + kindOf(p)});
            return false;
        }
        // The list may already hold faults from elsewhere, so success means that this call added
        // none, not that the list is empty.
        const size_t before = errors.size();
        for (const auto& item : p.items()) {
            if (item.key() == "NAME") {
                errors.push_back({(path / "NAME").text(), "the name is given under \"name\""});
                continue;
            }
            Ref<Object> v = objectFromJson(item.value(), *this, path / item.key(), errors);
            // A null value is passed over and leaves the node's dictionary as it is. In the
            // document's settings, by contrast, null removes the key.
            if (v && !item.value().is_null()) node.objDic()->setObject(v, keyBytes(item.key()));
        }
        return errors.size() == before;
    }

    // --- 9. operation and bubble fields ---------------------------------------------------------
    bool setStates() {
        for (Entry& e : entries_) {
            Operation* op = e.node->operation();
            if (!op) continue;
            const Json* state = e.field("state");
            if (state && !state->is_object()) {
                error(e.path / "state", "the state is an object, not " + kindOf(*state));
                continue;
            }
            // Bubbles are handled even without a "state", because each needs a time and may have a
            // layout. For other operations a missing or empty state means nothing to do.
            if (auto* bop = as<BubbleOp>(op)) {
                setBubbleState(e, *bop, state, e.ordinal);
                continue;
            }
            if (!state || state->empty()) continue;
            const StateForm* form = stateFormFor(op->isa());
            if (!form) {
                error(e.path / "state", "a " + op->isa().name() + " keeps no fields of its own");
                continue;
            }
            form->apply(*state, *op, e.path / "state", errors_);
        }
        return errors_.empty();
    }

    void setBubbleState(Entry& e, BubbleOp& op, const Json* state, int ordinal) {
        // The rank from place() is the time unless the state gives one: the third bubble visited
        // gets 3.0. The value is stored once, after the loop, so both cases pass through the same
        // setTime().
        double time = defaultBubbleTime(ordinal);
        const JsonPath path = e.path / "state";
        if (state)
            for (const auto& item : state->items()) {
                const std::string& k = item.key();
                const Json& v = item.value();
                const JsonPath p = path / k;
                if (!kBubbleStateFields.count(k)) {
                    error(p, "unknown field of a BubbleOp (its fields: " + listed({kBubbleStateFields.begin(), kBubbleStateFields.end()}) + ")");
                } else if (k == "time") {
                    if (!readDouble(v, time)) error(p, "the time is a number of seconds, not " + kindOf(v));
                } else if (k == "locked" || k == "referenced") {
                    if (!v.is_boolean()) error(p, "true or false, not " + kindOf(v));
                    else if (k == "locked") op.setLocked(v.get<bool>());
                    else op.setReferenced(v.get<bool>());
                } else if (!v.is_string()) {
                    error(p, "a string, not " + kindOf(v));
                } else {
                    Ref<String> s = str(v.get<std::string>());
                    if (k == "imageName") op.setImageName(s.get());
                    else if (k == "password") op.setPassword(s.get());
                    else op.setBundleName(s.get());
                }
            }
        op.setTime(time);
        auto* b = as<Bulle>(e.node.get());
        const Json* layout = e.field("layout");
        if (!layout || !b) return;
        const JsonPath lp = e.path / "layout";
        if (!layout->is_object()) {
            error(lp, "the layout is an object, not " + kindOf(*layout));
            return;
        }
        for (const auto& item : layout->items()) {
            const JsonPath p = lp / item.key();
            const Json& v = item.value();
            float xy[2] = {0, 0};
            // Worked out for every field, though "laidOut" does not use it. A list of another
            // length or with something that is no number leaves it false, and xy must not be used
            // then.
            const bool pair = v.is_array() && v.size() == 2 && readFloat(v[0], xy[0]) && readFloat(v[1], xy[1]);
            if (!kLayoutFields.count(item.key())) error(p, "unknown field of a layout (its fields: \"laidOut\", \"size\", \"center\")");
            else if (item.key() == "laidOut") {
                if (!v.is_boolean()) error(p, "true or false, not " + kindOf(v));
                else b->setHasLayout(v.get<bool>());
            } else if (!pair) {
                error(p, "a list of two numbers, not " + kindOf(v));
            } else if (item.key() == "size") {
                b->setLayoutSize({xy[0], xy[1]});
            } else {
                b->setCurrentCenter({xy[0], xy[1]});
            }
        }
    }

    // --- 10. mode and settings ------------------------------------------------------------------
    void setDocumentFields() {
        if (d_.contains("settings")) {
            const JsonPath path = JsonPath() / "settings";
            MutableDictionary* settings = doc_.docSettings();
            for (const auto& item : d_["settings"].items()) {
                if (item.key() == kModeSetting) {
                    error(path / item.key(), "the mode is given under \"mode\"");
                    continue;
                }
                if (item.value().is_null()) {
                    // Lets a description say that a setting is absent, which matters when the new
                    // document comes with that setting already present.
                    settings->removeObjectForKey(keyBytes(item.key()));
                    continue;
                }
                Ref<Object> v = objectFromJson(item.value(), *this, path / item.key(), errors_);
                if (v) settings->setObject(v, keyBytes(item.key()));
            }
        }
        // The narrowing loses nothing, since validate() accepted only numbers from 0 to the
        // int32_t maximum.
        if (d_.contains("mode")) doc_.setDocumentMode(static_cast<int32_t>(d_["mode"].get<int64_t>()));
    }

    // --- helpers --------------------------------------------------------------------------------
    template <class Place, class F>
    void guarded(const Place& path, F&& fn) {
        // Turns an exception from the document's classes into a fault at the given place, so the
        // stage can go on and report more. What the call had changed before it threw is not
        // undone.
        try {
            fn();
        } catch (const std::exception& ex) {
            error(path, std::string("refused by the document: ") + ex.what());
        }
    }

    const Json& d_;
    VXDocument& doc_;
    // Not resized after validate() starts, so references and pointers into it hold for the whole
    // run.
    std::vector<Entry> entries_;
    TextTable<Target> targets_;
    // Identifies a reference by the address of its JSON value in the description, which works
    // because the description is not changed while the builder runs.
    struct KeptRef {
        const Json* json;
        const Target* target;
    };
    std::vector<KeptRef> refs_;  // the entries' operand references, checked, in their order
    // A deque, because adding at its end does not move the strings already there, as a vector
    // would.
    std::deque<std::string> madeIds_;  // identifiers the description does not write, which targets_ points into
    std::unordered_map<std::string, Quelcom*, TextHash, std::equal_to<>> outputs_;
    std::unordered_map<const Class*, Ref<Operation>> probeOperations_;
    // Owns the nodes made just for checking, both the results of probe operations and the probes
    // of constants, until the builder goes away.
    std::vector<Ref<Quelcom>> probeResults_;
    Errors errors_;
};

}  // namespace

namespace {

// The entry a fault lies in: the description's own fields first, then the entries in order.
long entryOf(const std::string& path) {
    // "/nodes/12/class" gives 12, since strtol stops at the next slash. "/settings/x" and "/nodes"
    // without a number give -1 and so sort before every entry. Comparing numbers puts entry 9
    // before entry 10, which comparing the texts would not.
    constexpr std::string_view prefix = "/nodes/";
    if (!path.starts_with(prefix)) return -1;
    return std::strtol(path.c_str() + prefix.size(), nullptr, 10);
}

}  // namespace

BuildResult buildDocument(const Json& description, VXDocument& doc) {
    // The builder's walks recurse as deep as the description nests.
    BuildResult r;
    // Must come first: reading values and comparing JSON recurse, and a description nested too
    // deep could exhaust the stack. On failure the document has not been touched.
    if (!checkDescriptionDepth(description, r.errors)) return r;
    // The errors come out grouped by stage. The stable sort that follows orders them by entry and
    // keeps, within an entry, the order in which the stages found them.
    r = Builder(description, doc).run();
    // Found stage by stage; reported entry by entry, in the order of the description.
    std::stable_sort(r.errors.begin(), r.errors.end(),
                     [](const DescriptionError& x, const DescriptionError& y) { return entryOf(x.path) < entryOf(y.path); });
    return r;
}

}  // namespace vx::description
