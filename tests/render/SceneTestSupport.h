/*
 * Builds the property dictionaries that tests hand to the scene code, from nested key and value
 * pairs. The value helpers return plain objects, so they mix freely in one list; dict nests them,
 * and data wraps the outermost level.
 */
#pragma once
// Dictionaries of the Data form written inline in tests: dict({{"KEY", number(1)}, {"SUB", dict(...)}}).
#include <initializer_list>
#include <string>
#include <utility>

#include "platform/Array.h"
#include "platform/Dictionary.h"
#include "platform/String.h"
#include "values/Data.h"
#include "values/Parameter.h"
#include "values/Vector.h"

namespace vxtest {

using Entry = std::pair<std::string, vx::Ref<vx::Object>>;

// Keys and values go into two parallel arrays, where entry i of one belongs to entry i of the
// other. An empty list still stores both arrays, and repeated keys are all kept.
inline vx::Ref<vx::MutableDictionary> dict(std::initializer_list<Entry> entries) {
    auto keys = vx::make<vx::MutableArray>();
    auto values = vx::make<vx::MutableArray>();
    for (const Entry& e : entries) {
        keys->addObject(vx::str(e.first));
        values->addObject(e.second);
    }
    auto d = vx::make<vx::MutableDictionary>();
    d->setObject(keys, "Keys");
    d->setObject(values, "Values");
    return d;
}
inline vx::Ref<vx::Data> data(std::initializer_list<Entry> entries) { return vx::Data::dataWithDictionary(*dict(entries)); }
inline vx::Ref<vx::Object> number(float v) { return vx::Parameter::withValue(v); }
inline vx::Ref<vx::Object> text(std::string s) { return vx::str(std::move(s)); }
inline vx::Ref<vx::Object> point(float x, float y, float z) { return vx::Vector::with(x, y, z); }
// Alpha defaults to 1, which is why the tests expect opaque colours.
inline vx::Ref<vx::Object> rgb(float r, float g, float b, float a = 1.0f) {
    return dict({{"COLOR ENCODING", text("RGB")}, {"RED", number(r)}, {"GREEN", number(g)}, {"BLUE", number(b)},
                 {"ALPHA", number(a)}});
}

}  // namespace vxtest
