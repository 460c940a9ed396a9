// The "state" of the list and value operations that keep fields of their own: a Query's key and
// an Unpack's mode.
#include <climits>

#include "collections/Demuxer.h"
#include "collections/DictionaryOp.h"
#include "core/Quelcom.h"
#include "collections/ValueOperations.h"
#include "description/NodeForms.h"
#include "description/ValueJson.h"
#include "platform/Array.h"
#include "platform/Dictionary.h"
#include "platform/Number.h"
#include "platform/String.h"
#include "values/Data.h"
#include "values/Parameter.h"

namespace vx::description {

namespace {

// Applies each field of `state` with `set`; an unknown field is a fault naming `known`.
template <class Set>
bool applyFields(const Json& state, const JsonPath& path, Errors& errors, const char* what, const char* field, Set set) {
    // The loop does not stop at a fault, so all of them are collected. `set` reports its own
    // errors and returns false; an empty state succeeds and changes nothing.
    bool ok = true;
    for (const auto& item : state.items()) {
        if (item.key() != field) {
            std::string message = "unknown field of ";
            message.append(what).append(" (its field: \"").append(field).append("\")");
            errors.push_back({(path / item.key()).text(), std::move(message)});
            ok = false;
        } else if (!set(item.value(), path / item.key())) {
            ok = false;
        }
    }
    return ok;
}

using Places = std::vector<std::pair<MutableDictionary*, size_t>>;

// A template from JSON: strings, numbers (constant numbers held by the template), nested objects
// and slots {"$slot": i}, numbered in the order they appear.
Ref<MutableDictionary> templateFromJson(const Json& j, const JsonPath& path, Errors& errors, Places& places, int depth) {
    // A dictionary is held as two parallel arrays: the value at index i belongs to the key at
    // index i.
    auto keys = make<MutableArray>();
    auto values = make<MutableArray>();
    auto out = make<MutableDictionary>();
    out->setObject(keys, "Keys");
    out->setObject(values, "Values");
    // The outermost object has depth 0, so depths up to kMaxNesting are accepted. The empty result
    // is only a filler, since the recorded error makes the caller drop the whole template.
    if (depth > Data::kMaxNesting) {
        errors.push_back({path.text(), "a template nested deeper than " + std::to_string(Data::kMaxNesting) + " levels"});
        return out;
    }
    for (const auto& item : j.items()) {
        const JsonPath p = path / item.key();
        const Json& v = item.value();
        keys->addObject(make<String>(item.key()));
        // Only an object whose single member is "$slot" is a slot; with a second member beside it,
        // it is read as a nested object.
        if (v.is_object() && v.size() == 1 && v.contains("$slot")) {
            // `places` is shared by the whole recursion, so numbering runs on through nested
            // objects: in {"a": {"$slot": 0}, "b": {"c": {"$slot": 1}}} the second slot is 1
            // although it is the first in its own object. A wrong number still takes a place, so
            // later slots are checked against the right count.
            if (!v["$slot"].is_number_integer() || v["$slot"].get<int64_t>() != int64_t(places.size()))
                errors.push_back({(p / "$slot").text(), "slots are numbered in the order they appear: this one is " + std::to_string(places.size())});
            // The count must be taken before the value is added, because it is then the index the
            // slot is about to get. The number added next is the slot's own, and it keeps the
            // values in step with the keys.
            places.emplace_back(out.get(), values->count());
            values->addObject(Number::withUnsigned(uint32_t(places.size() - 1)));
        } else if (v.is_object()) {
            values->addObject(templateFromJson(v, p, errors, places, depth + 1));
        } else if (v.is_string()) {
            values->addObject(make<String>(v.get<std::string>()));
        } else if (v.is_number()) {
            // Read as a float, so a JSON number with more digits is rounded to that precision.
            values->addObject(Parameter::withValue(v.get<float>()));
        } else {
            // The key is already in its array and no value follows, so the arrays no longer line
            // up. The caller must not use the template once an error has been added.
            errors.push_back({p.text(), "a template holds strings, numbers, objects and slots {\"$slot\": i}, not " + kindOf(v)});
        }
    }
    return out;
}

// The reverse of templateFromJson. Slots are recognised by where they stand, the dictionary's
// address and the index in it, not by the value found there. Entries whose key is not a String, or
// whose value is of a kind not handled below, are left out.
Json templateToJson(const Dictionary& d, const std::vector<std::pair<const Dictionary*, size_t>>& slots, int depth) {
    Json out = Json::object();
    Array* keys = Data::keysOf(&d);
    Array* values = Data::valuesOf(&d);
    if (!keys || !values) return out;
    for (size_t i = 0; i < keys->count() && i < values->count(); ++i) {
        auto* key = as<String>(keys->objertAtIndex(i));
        if (!key) continue;
        Object* v = values->objertAtIndex(i);
        // slots.size() stands for "not a slot", being one past the last valid number.
        size_t slot = slots.size();
        for (size_t s = 0; s < slots.size(); ++s)
            if (slots[s].first == &d && slots[s].second == i) slot = s;
        // Tested before the value's type, because the placeholder templateFromJson leaves in a
        // slot is a Number and would otherwise be written as an ordinary constant.
        if (slot < slots.size()) {
            // The number written is the slot's position in `slots`, which follows the order of the
            // operation's params.
            out[key->utf8()] = Json{{"$slot", slot}};
        } else if (auto* nested = as<Dictionary>(v); nested && depth < Data::kMaxNesting) {
            // Nested objects are written down to depth kMaxNesting, the deepest level
            // templateFromJson accepts; anything deeper is left out.
            out[key->utf8()] = templateToJson(*nested, slots, depth + 1);
        } else if (auto* text = as<String>(v)) {
            out[key->utf8()] = text->utf8();
        } else if (auto* p = as<Parameter>(v)) {
            out[key->utf8()] = floatJson(p->value());
        } else if (auto* n = as<Number>(v)) {
            out[key->utf8()] = n->doubleValue();
        }
    }
    return out;
}

}  // namespace

void registerListStateForms() {
    registerStateForm(DictionaryOp::staticClass(),
                      {[](const Operation& op) {
                           Json j = Json::object();
                           const auto& d = static_cast<const DictionaryOp&>(op);
                           // Each param names the dictionary its slot stands in ("parentDic") and
                           // the index there ("Enumerator").
                           std::vector<std::pair<const Dictionary*, size_t>> slots;
                           if (MutableArray* params = d.params())
                               for (const Ref<Object>& o : *params) {
                                   auto* slot = as<Dictionary>(o.get());
                                   auto* parent = slot ? as<Dictionary>(slot->objectForKey("parentDic")) : nullptr;
                                   auto* at = slot ? as<Number>(slot->objectForKey("Enumerator")) : nullptr;
                                   // An entry is added even when its parent or index is missing,
                                   // so that the following slots keep their numbers. A null parent
                                   // or an index of size_t(-1) matches no value in templateToJson.
                                   slots.emplace_back(parent, at ? size_t(at->doubleValue()) : size_t(-1));
                               }
                           if (d.staticDic() && d.staticDic()->count()) {
                               Json t = templateToJson(*d.staticDic(), slots, 0);
                               // A template that yields no entries is left out, so the state then
                               // has no "template" field at all.
                               if (!t.empty()) j["template"] = std::move(t);
                           }
                           return j;
                       },
                       [](const Json& state, Operation& op, const JsonPath& path, Errors& errors) {
                           return applyFields(state, path, errors, "a Dictionary", "template", [&](const Json& v, const JsonPath& p) {
                               if (!v.is_object()) {
                                   errors.push_back({p.text(), "the template of a Dictionary is an object, not " + kindOf(v)});
                                   return false;
                               }
                               Places places;
                               // `errors` may already hold faults from elsewhere in the
                               // description, so only its growth tells whether this template
                               // failed. In that case the operation is left unchanged.
                               const size_t before = errors.size();
                               Ref<MutableDictionary> t = templateFromJson(v, p, errors, places, 0);
                               if (errors.size() != before) return false;
                               // `places` holds plain pointers to `t` and the dictionaries nested
                               // in it, so they are valid only as long as that tree is; `t` keeps
                               // it alive during the call.
                               static_cast<DictionaryOp&>(op).setTemplate(t.get(), places);
                               return true;
                           });
                       }});
    registerStateForm(Query::staticClass(),
                      {[](const Operation& op) {
                           Json j = Json::object();
                           const std::string& key = static_cast<const Query&>(op).queryKey();
                           // An empty key is left out, and reading a state without "key" does not
                           // touch the operation.
                           if (!key.empty()) j["key"] = key;
                           return j;
                       },
                       [](const Json& state, Operation& op, const JsonPath& path, Errors& errors) {
                           return applyFields(state, path, errors, "a Query", "key", [&](const Json& v, const JsonPath& p) {
                               if (!v.is_string()) {
                                   errors.push_back({p.text(), "the key of a Query is a string (\"COUNT\", \"COUNT!\", ...), not " + kindOf(v)});
                                   return false;
                               }
                               // Any string is accepted, an empty one included; the key is not
                               // compared with a list of known ones.
                               static_cast<Query&>(op).setQueryKey(v.get<std::string>());
                               return true;
                           });
                       }});
    registerStateForm(Unpack::staticClass(),
                      {[](const Operation& op) {
                           Json j = Json::object();
                           // Mode 0 is left out, while any other value, negative ones too, is
                           // written as a number.
                           if (const int32_t m = static_cast<const Unpack&>(op).unpackMode()) j["mode"] = m;
                           return j;
                       },
                       [](const Json& state, Operation& op, const JsonPath& path, Errors& errors) {
                           return applyFields(state, path, errors, "an Unpack", "mode", [&](const Json& v, const JsonPath& p) {
                               // The range test comes before the cast to int32_t, so 4294967296 is
                               // reported instead of being cut down to 0. A number with a fraction
                               // part, even 2.0, is not an integer in JSON terms here and is
                               // refused.
                               if (!v.is_number_integer() || v.get<int64_t>() < INT32_MIN || v.get<int64_t>() > INT32_MAX) {
                                   errors.push_back({p.text(), "the mode of an Unpack is a whole number (0: one output per member), not " + kindOf(v)});
                                   return false;
                               }
                               static_cast<Unpack&>(op).setUnpackMode(static_cast<int32_t>(v.get<int64_t>()));
                               return true;
                           });
                       }});
}

}  // namespace vx::description
