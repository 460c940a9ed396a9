#pragma once
// The application's own resources as the layers below the player reach them: property lists
// read by name and type (the attribute templates "template" + class name, of type "xml"). The
// player registers the reader of its application folder; without one there is none to read.
#include <functional>
#include <string_view>

#include "platform/Dictionary.h"
#include "platform/Ref.h"

namespace vx {

class ApplicationResources {
public:
    using PropertyListReader = std::function<Ref<Dictionary>(std::string_view name, std::string_view type)>;

    // None removes the reader. Any thread.
    static void setPropertyListReader(PropertyListReader reader);
    // The property list resource of that name and type, or none when it is missing or unreadable
    // (or no reader is registered).
    static Ref<Dictionary> propertyList(std::string_view name, std::string_view type);
};

}  // namespace vx
