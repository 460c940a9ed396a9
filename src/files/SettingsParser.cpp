#include "files/SettingsParser.h"

#include <vector>

#include "platform/ArchivedObject.h"
#include "platform/Class.h"
#include "platform/Dictionary.h"
#include "platform/FileInput.h"
#include "platform/TypedArchiver.h"
#include "platform/TypedUnarchiver.h"

namespace vx {
namespace {

// Generic reading keeps the archived chain only: a list is known by its names.
bool isArchivedList(const ArchivedObject* o) {
    for (const Class* c = o ? o->archivedClass() : nullptr; c; c = c->superclass())
        if (c->name() == "NSArray") return true;
    return false;
}

}  // namespace

Ref<MutableDictionary> SettingsParser::fastParseSettingsOfFile(const std::string& path) {
    std::vector<uint8_t> data;
    std::string error;
    if (!readRegularFile(path, data, error)) return nullptr;
    return fastParseSettings(data);
}

Ref<MutableDictionary> SettingsParser::fastParseSettings(std::span<const uint8_t> data) {
    try {
        TypedUnarchiver reader(data);
        reader.setGenericReading(true);
        Ref<Object> root = reader.decodeObject();
        // A list archives its count, then one group per element.
        auto* list = as<ArchivedObject>(root.get());
        if (!isArchivedList(list)) return nullptr;
        const auto& groups = list->groups();
        if (groups.empty() || groups[0].values.empty() || groups[0].values[0].asInt() < 4 || groups.size() < 5 ||
            groups[4].values.empty())
            return nullptr;
        Object* fourth = groups[4].values[0].asObject();
        if (!fourth) return nullptr;
        // Read again as runtime objects: the settings hold platform values only.
        const std::vector<uint8_t> alone = TypedArchiver::archivedDataWithRootObject(fourth);
        Ref<Object> settings = TypedUnarchiver::unarchiveObjectWithData(alone);
        auto* dictionary = as<Dictionary>(settings.get());
        return dictionary ? dictionary->mutableCopy() : nullptr;
    } catch (const std::exception&) {
        return nullptr;
    }
}

}  // namespace vx
