// The description forms of the geometry operations that keep more than operand keys: a Join's
// closed flag, and a Sphere's centre and radius, which it holds in fields of its own.
#include "core/Quelcom.h"
#include "description/NodeForms.h"
#include "geometry/Join.h"
#include "geometry/Sphere.h"

namespace vx::description {

namespace {

// The same constants serve the registered key list and the comparisons in the getter and setter,
// so the two cannot drift apart.
constexpr const char* kCenter = "Center";
constexpr const char* kRadius = "Radius";

}  // namespace

// Both forms cast the operation to the class they are registered under without a check, so they
// must be handed only operations of that class or a subclass of it.
void registerGeometryForms() {
    registerStateForm(Join::staticClass(),
                      {[](const Operation& op) {
                           Json j = Json::object();
                           // Written only when set, so a Join that is not closed gives an empty
                           // object.
                           if (static_cast<const Join&>(op).closed()) j["closed"] = true;
                           return j;
                       },
                       [](const Json& state, Operation& op, const JsonPath& path, Errors& errors) {
                           bool ok = true;
                           // Goes through all fields even after a fault, so one read reports every
                           // bad field. A valid "closed" is applied even when another field fails,
                           // and a state without it leaves the flag as it was.
                           for (const auto& item : state.items()) {
                               if (item.key() != "closed") {
                                   errors.push_back({(path / item.key()).text(), "unknown field of a Join (its field: \"closed\")"});
                                   ok = false;
                               } else if (!item.value().is_boolean()) {
                                   errors.push_back({(path / item.key()).text(), "\"closed\" is true or false, not " + kindOf(item.value())});
                                   ok = false;
                               } else {
                                   static_cast<Join&>(op).setClosed(item.value().get<bool>());
                               }
                           }
                           return ok;
                       }});
    registerFieldOperandsForm(Sphere::staticClass(),
                              {{kCenter, kRadius},
                               [](const Operation& op, std::string_view key) -> Quelcom* {
                                   const auto& sphere = static_cast<const Sphere&>(op);
                                   // The view is compared by content, not by pointer. Any key
                                   // other than "Center" is taken as the radius, here and in the
                                   // setter, which relies on callers using the two registered
                                   // keys.
                                   return key == kCenter ? sphere.myCenter() : sphere.myRadius();
                               },
                               [](Operation& op, std::string_view key, Quelcom* node) {
                                   auto& sphere = static_cast<Sphere&>(op);
                                   if (key == kCenter)
                                       sphere.connectCenter(node);
                                   else
                                       sphere.connectRadius(node);
                               }});
}

}  // namespace vx::description
