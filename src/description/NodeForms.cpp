/*
 * Translates the values of constants and the own fields of operations to JSON and back, through
 * pairs of functions registered per class. registerDescriptionClasses fills the tables once, and
 * lookups then climb from a class to its ancestors; one mutex guards the three tables. The value
 * forms defined here read the whole JSON before they change the node, so a refused value leaves
 * the node as it was. A refusal shows as a false return together with an entry in errors that
 * carries the JSON path.
 */
#include "description/NodeForms.h"

#include <mutex>
#include <unordered_map>

#include "core/VXDocument.h"
#include "description/FlavourNames.h"
#include "description/PictureForm.h"
#include "files/EngineRegistration.h"
#include "geometry/Contour.h"
#include "platform/Array.h"
#include "platform/Class.h"
#include "platform/Dictionary.h"
#include "platform/String.h"
#include "values/Absolut.h"
#include "values/Data.h"
#include "values/Parameter.h"
#include "values/VXText.h"
#include "values/Vector.h"

namespace vx::description {

namespace {

// The mutex and the tables are function-local statics, made on first use, so a registration can
// run during static initialisation of another source without depending on the order.
std::mutex& formsMutex() {
    static std::mutex m;
    return m;
}
std::unordered_map<const Class*, ValueForm>& valueForms() {
    static std::unordered_map<const Class*, ValueForm> forms;
    return forms;
}
std::unordered_map<const Class*, StateForm>& stateForms() {
    static std::unordered_map<const Class*, StateForm> forms;
    return forms;
}

std::unordered_map<const Class*, FieldOperandsForm>& fieldOperandsForms() {
    static std::unordered_map<const Class*, FieldOperandsForm> forms;
    return forms;
}

// Tries the class itself, then its superclass and so on, so the nearest registered ancestor wins.
// The pointer is used after the lock is released: unordered_map leaves its elements in place when
// it grows, and no entry is erased here.
template <class Map>
const typename Map::mapped_type* findForm(Map& map, const Class& c) {
    std::lock_guard lock(formsMutex());
    for (const Class* k = &c; k; k = k->superclass()) {
        auto it = map.find(k);
        if (it != map.end()) return &it->second;
    }
    return nullptr;
}

// A number that does not fit a float gets the range message instead of the kind message, since "a
// number, not a number" would tell the author nothing. Otherwise the text is what was expected
// followed by the kind that was found.
void wrongKind(Errors& errors, const JsonPath& path, const std::string& what, const Json& got) {
    if (std::string fault = floatRangeFault(got); !fault.empty()) {
        errors.push_back({path.text(), std::move(fault)});
        return;
    }
    errors.push_back({path.text(), what + ", not " + kindOf(got)});
}

// --- Data: the keys in order, each with its value -------------------------------------------

constexpr int kMaxDepth = Data::kMaxNesting;

// Declared ahead because dictionaries and their values call each other in turn.
Json dataValueToJson(Object* v, const NodeLinks& links, int depth);

// Keys and values are parallel arrays: the value at index i belongs to the key at index i. An
// entry whose key is not a String is left out with its value, and of two entries with the same key
// the later one stays.
Json dataDictionaryToJson(const Dictionary* d, const NodeLinks& links, int depth) {
    Json out = Json::object();
    Array* keys = Data::keysOf(d);
    Array* values = Data::valuesOf(d);
    const size_t n = keys ? keys->count() : 0;
    for (size_t i = 0; i < n; ++i) {
        auto* key = as<String>(keys->objertAtIndex(i));
        if (!key) continue;
        out[keyText(key->utf8())] = dataValueToJson(values ? values->objertAtIndex(i) : nullptr, links, depth);
    }
    return out;
}

Json dataValueToJson(Object* v, const NodeLinks& links, int depth) {
    if (auto* s = as<String>(v)) return textJson(s->utf8());
    if (auto* node = as<Quelcom>(v)) {
        // A constant number held only here reads best as the number itself.
        auto* p = as<Parameter>(node);
        // A bare number reads back as a new Parameter with nothing but its value. So a subclass,
        // an operation, an id that others may link to, or entries in the node's own dictionary
        // make it go the long way through nodeToJson, or they would be lost.
        if (p && p->isMemberOf(Parameter::staticClass()) && !p->operation() && links.idOf(p).empty() &&
            (!p->objDicIfAny() || p->objDicIfAny()->empty()))
            return floatJson(p->value());
        return nodeToJson(node, links);
    }
    // The outermost dictionary runs at depth 0 and each nested one a level deeper, so the one at
    // depth kMaxDepth is still written but a dictionary inside it becomes "?". The reader stops at
    // the same depth, with an error.
    if (auto* nested = as<Dictionary>(v); nested && depth < kMaxDepth) return dataDictionaryToJson(nested, links, depth + 1);
    return Json("?");
}

Ref<MutableDictionary> dataDictionaryFromJson(const Json& json, NodeLinks& links, const JsonPath& path,
                                              Errors& errors, int depth);

// Gives null when the value cannot be used, and the caller then leaves the entry out. A number
// becomes a Parameter of its own.
Ref<Object> dataValueFromJson(const Json& v, NodeLinks& links, const JsonPath& path, Errors& errors, int depth) {
    if (std::string text; readText(v, text)) return str(std::move(text));
    if (v.is_number() || isRealJson(v)) {
        float f = 0;
        if (!readFloat(v, f)) {
            errors.push_back({path.text(), floatRangeFault(v)});
            return nullptr;
        }
        return Parameter::withValue(f);
    }
    // Asked before the plain object case, otherwise a node written as an object would be taken for
    // a dictionary.
    if (isNodeJson(v)) return nodeFromJson(v, links, path, errors);
    if (v.is_object()) {
        if (depth >= kMaxDepth) {
            errors.push_back({path.text(), "dictionaries nested deeper than " + std::to_string(kMaxDepth) + " levels"});
            return nullptr;
        }
        return dataDictionaryFromJson(v, links, path, errors, depth + 1);
    }
    wrongKind(errors, path, "a dictionary value is a string, a number, a node or a dictionary", v);
    return nullptr;
}

// Builds the parallel "Keys" and "Values" arrays that dataDictionaryToJson reads. A failed value
// adds to neither array, so the remaining pairs stay aligned, and reading goes on so that the
// faults of later entries are reported too.
Ref<MutableDictionary> dataDictionaryFromJson(const Json& json, NodeLinks& links, const JsonPath& path,
                                              Errors& errors, int depth) {
    auto keys = make<MutableArray>();
    auto values = make<MutableArray>();
    for (const auto& item : json.items()) {
        Ref<Object> v = dataValueFromJson(item.value(), links, path / item.key(), errors, depth);
        if (!v) continue;
        keys->addObject(str(keyBytes(item.key())));
        values->addObject(v);
    }
    auto d = make<MutableDictionary>();
    d->setObject(values, "Values");
    d->setObject(keys, "Keys");
    return d;
}

// The static_casts in these functions rely on findForm: a form is reached from its own class or a
// subclass of it, so the caller must pass a node of the class it looked up.
void registerForms() {
    registerValueForm(Parameter::staticClass(),
                      {[](const Quelcom& n, const NodeLinks&) { return floatJson(static_cast<const Parameter&>(n).value()); },
                       [](const Json& v, Quelcom& n, NodeLinks&, const JsonPath& path, Errors& errors) {
                           float f = 0;
                           if (!readFloat(v, f)) {
                               wrongKind(errors, path, "the value of a Parameter is a number", v);
                               return false;
                           }
                           static_cast<Parameter&>(n).setValue(f);
                           return true;
                       }});
    registerValueForm(Vector::staticClass(),
                      {[](const Quelcom& n, const NodeLinks&) {
                           const auto& v = static_cast<const Vector&>(n);
                           return Json::array({floatJson(v.xCoord()), floatJson(v.yCoord()), floatJson(v.zCoord())});
                       },
                       [](const Json& v, Quelcom& n, NodeLinks&, const JsonPath& path, Errors& errors) {
                           // The coordinates go to a local array first, so a fault in the third
                           // does not leave the Vector with two new ones.
                           float c[3] = {0, 0, 0};
                           bool ok = v.is_array() && v.size() == 3;
                           for (size_t i = 0; ok && i < 3; ++i) ok = readFloat(v[i], c[i]);
                           // Looks for an element out of float range, to report it at its own
                           // place: a fault in the second of three numbers is recorded at path /
                           // 1. Without one, the message below is about the list as a whole.
                           for (size_t i = 0; !ok && v.is_array() && i < v.size(); ++i)
                               if (std::string fault = floatRangeFault(v[i]); !fault.empty()) {
                                   errors.push_back({(path / i).text(), std::move(fault)});
                                   return false;
                               }
                           if (!ok) {
                               wrongKind(errors, path, "the value of a Vector is a list of three numbers [x, y, z]", v);
                               return false;
                           }
                           static_cast<Vector&>(n).setX(c[0], c[1], c[2]);
                           return true;
                       }});
    registerValueForm(VXText::staticClass(),
                      {[](const Quelcom& n, const NodeLinks&) { return textJson(static_cast<const VXText&>(n).text()); },
                       [](const Json& v, Quelcom& n, NodeLinks&, const JsonPath& path, Errors& errors) {
                           std::string text;
                           if (!readText(v, text)) {
                               wrongKind(errors, path, "the value of a VXText is a string", v);
                               return false;
                           }
                           static_cast<VXText&>(n).setValue(text);
                           return true;
                       }});
    registerValueForm(Data::staticClass(),
                      {[](const Quelcom& n, const NodeLinks& links) {
                           // The const is cast away to reach myDic(); the dictionary is then
                           // passed on as const and just read.
                           auto& d = const_cast<Data&>(static_cast<const Data&>(n));
                           return dataDictionaryToJson(d.myDic(), links, 0);
                       },
                       [](const Json& v, Quelcom& n, NodeLinks& links, const JsonPath& path, Errors& errors) {
                           // A node in the place of the value is refused here, as its fields would
                           // otherwise be read as keys of the Data.
                           if (!v.is_object() || isNodeJson(v)) {
                               wrongKind(errors, path, "the value of a Data is an object of keys and values", v);
                               return false;
                           }
                           // The list may already hold errors from elsewhere in the description,
                           // so the count is compared instead of asking whether it is empty: 2
                           // before and 3 after means this value failed.
                           const size_t before = errors.size();
                           Ref<MutableDictionary> dic = dataDictionaryFromJson(v, links, path, errors, 0);
                           if (errors.size() != before) return false;
                           auto& d = static_cast<Data&>(n);
                           // Both arrays are replaced before the recache, so it runs on matching
                           // keys and values. Other entries of the node's dictionary are left
                           // alone.
                           d.myDic()->setObject(dic->objectForKey(std::string_view("Values")), "Values");
                           d.myDic()->setObject(dic->objectForKey(std::string_view("Keys")), "Keys");
                           d.recacheReducedDic();
                           return true;
                       }});
    // A contour: its points as [x, y, z] lists; a closed one as {"points": [...], "closed": true}.
    registerValueForm(Contour::staticClass(),
                      {[](const Quelcom& n, const NodeLinks&) {
                           const auto& c = static_cast<const Contour&>(n);
                           Json points = Json::array();
                           for (const Ref<Vector>& p : c.vertices())
                               points.push_back(Json::array({floatJson(p->xCoord()), floatJson(p->yCoord()), floatJson(p->zCoord())}));
                           if (!c.closed()) return points;
                           return Json({{"points", points}, {"closed", true}});
                       },
                       [](const Json& v, Quelcom& n, NodeLinks&, const JsonPath& path, Errors& errors) {
                           // An object without "points" falls through as v itself, which is no
                           // array, and so ends in the error below.
                           const bool object = v.is_object() && v.contains("points");
                           const Json& points = object ? v["points"] : v;
                           // Only "points" and a boolean "closed" in the object form.
                           bool ok = points.is_array() &&
                                     (!object || v.size() == 1 || (v.size() == 2 && v.contains("closed") && v["closed"].is_boolean()));
                           std::vector<Ref<Vector>> list;
                           // Stops at the first bad point. An empty list passes and gives a
                           // contour without points.
                           for (size_t i = 0; ok && i < points.size(); ++i) {
                               const Json& p = points[i];
                               float c[3] = {0, 0, 0};
                               ok = p.is_array() && p.size() == 3;
                               for (size_t k = 0; ok && k < 3; ++k) ok = readFloat(p[k], c[k]);
                               if (ok) list.push_back(Vector::with(c[0], c[1], c[2]));
                           }
                           if (!ok) {
                               wrongKind(errors, path, "the value of a Contour is a list of points [x, y, z] (or {\"points\": [...], \"closed\": true})", v);
                               return false;
                           }
                           auto& contour = static_cast<Contour&>(n);
                           // The old points go first, as addVertex would otherwise add to them.
                           // The closed flag is set in either case, so a bare list or {"points":
                           // [...]} opens a contour that was closed.
                           contour.reset();
                           for (const Ref<Vector>& p : list) contour.addVertex(p.get());
                           contour.setClosed(object && v.value("closed", false));
                           return true;
                       }});
    registerStateForm(Absolut::staticClass(),
                      {[](const Operation& op) {
                           Json j = Json::object();
                           const float b = static_cast<const Absolut&>(op).baseline();
                           // A baseline of 0 is left out, which makes the state an empty object.
                           if (b != 0.0f) j["baseline"] = floatJson(b);
                           return j;
                       },
                       // The result's value wins over the baseline: it is set to match.
                       [](const Json& state, Operation& op, const JsonPath& path, Errors& errors) {
                           auto& absolut = static_cast<Absolut&>(op);
                           for (const auto& item : state.items()) {
                               float f = 0;
                               if (item.key() != "baseline") {
                                   errors.push_back({(path / item.key()).text(), "unknown field of an Absolut (its field: \"baseline\")"});
                               } else if (!readFloat(item.value(), f)) {
                                   wrongKind(errors, path / item.key(), "the baseline is a number", item.value());
                               } else {
                                   absolut.setBaseline(f);
                                   // The result node has to follow the new baseline, so its value
                                   // is computed again from the operation after setBaseline.
                                   if (auto* p = as<Parameter>(op.representant())) p->setValue(absolut.valueWithBaseline());
                                   // Goes on to the next field; the two error branches above reach
                                   // the return false instead.
                                   continue;
                               }
                               return false;
                           }
                           return true;
                       }});
}

}  // namespace

// Registering a class again replaces its form in place, so a pointer handed out before then shows
// the new one. The mutex is not recursive: do not call this while holding it.
void registerValueForm(const Class& nodeClass, ValueForm form) {
    std::lock_guard lock(formsMutex());
    valueForms()[&nodeClass] = std::move(form);
}

void registerStateForm(const Class& operationClass, StateForm form) {
    std::lock_guard lock(formsMutex());
    stateForms()[&operationClass] = std::move(form);
}

// Null when neither the class nor an ancestor has a form. A subclass of Parameter without its own
// form, for example, is described as a number.
const ValueForm* valueFormFor(const Class& nodeClass) { return findForm(valueForms(), nodeClass); }
const StateForm* stateFormFor(const Class& operationClass) { return findForm(stateForms(), operationClass); }

void registerFieldOperandsForm(const Class& operationClass, FieldOperandsForm form) {
    std::lock_guard lock(formsMutex());
    fieldOperandsForms()[&operationClass] = std::move(form);
}

const FieldOperandsForm* fieldOperandsFormFor(const Class& operationClass) { return findForm(fieldOperandsForms(), operationClass); }

void registerDescriptionClasses() {
    // A second thread that calls during the first run waits until the tables are filled. If a
    // registration throws, the flag stays unset and the next call starts over.
    static std::once_flag once;
    // The forms mutex is not held around this, because the register functions take it themselves.
    std::call_once(once, [] {
        registerEngineClasses();
        registerForms();
        registerEngineFlavourNames();
        registerListStateForms();
        registerPictureForm();
        registerGeometryForms();
    });
}

}  // namespace vx::description
