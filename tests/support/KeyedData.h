#pragma once
// Attribute values as a document stores them: a dictionary of parallel "Keys" and "Values"
// arrays, or that dictionary wrapped in a data value.
#include <string>
#include <utility>
#include <vector>

#include "platform/Array.h"
#include "platform/Dictionary.h"
#include "platform/String.h"
#include "values/Data.h"

namespace vxtest {

using Entries = std::vector<std::pair<std::string, vx::Ref<vx::Object>>>;

inline vx::Ref<vx::MutableDictionary> dictionaryOf(const Entries& entries) {
    vx::Ref<vx::MutableArray> keys = vx::make<vx::MutableArray>(), values = vx::make<vx::MutableArray>();
    for (const auto& [k, v] : entries) {
        keys->addObject(vx::str(k));
        values->addObject(v);
    }
    vx::Ref<vx::MutableDictionary> d = vx::make<vx::MutableDictionary>();
    d->setObject(keys, "Keys");
    d->setObject(values, "Values");
    return d;
}

inline vx::Ref<vx::Data> dataOf(const Entries& entries) { return vx::Data::dataWithDictionary(*dictionaryOf(entries)); }

}  // namespace vxtest
