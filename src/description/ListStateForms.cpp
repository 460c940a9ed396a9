// The "state" of the list and value operations that keep fields of their own: a Query's key and
// an Unpack's mode.
#include <climits>

#include "collections/Demuxer.h"
#include "core/Quelcom.h"
#include "collections/ValueOperations.h"
#include "description/NodeForms.h"

namespace vx::description {

namespace {

// Applies each field of `state` with `set`; an unknown field is a fault naming `known`.
template <class Set>
bool applyFields(const Json& state, const JsonPath& path, Errors& errors, const char* what, const char* field, Set set) {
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

}  // namespace

void registerListStateForms() {
    registerStateForm(Query::staticClass(),
                      {[](const Operation& op) {
                           Json j = Json::object();
                           const std::string& key = static_cast<const Query&>(op).queryKey();
                           if (!key.empty()) j["key"] = key;
                           return j;
                       },
                       [](const Json& state, Operation& op, const JsonPath& path, Errors& errors) {
                           return applyFields(state, path, errors, "a Query", "key", [&](const Json& v, const JsonPath& p) {
                               if (!v.is_string()) {
                                   errors.push_back({p.text(), "the key of a Query is a string (\"COUNT\", \"COUNT!\", ...), not " + kindOf(v)});
                                   return false;
                               }
                               static_cast<Query&>(op).setQueryKey(v.get<std::string>());
                               return true;
                           });
                       }});
    registerStateForm(Unpack::staticClass(),
                      {[](const Operation& op) {
                           Json j = Json::object();
                           if (const int32_t m = static_cast<const Unpack&>(op).unpackMode()) j["mode"] = m;
                           return j;
                       },
                       [](const Json& state, Operation& op, const JsonPath& path, Errors& errors) {
                           return applyFields(state, path, errors, "an Unpack", "mode", [&](const Json& v, const JsonPath& p) {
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
