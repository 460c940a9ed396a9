#pragma once
// The property lists of the application folder's resources ("Resources/<name>.<type>") as
// platform values, for the layers below the player (attribute templates).
#include <string_view>

#include "app/ApplicationFolder.h"
#include "platform/Dictionary.h"
#include "platform/Ref.h"

namespace vx {

class ResourcePropertyLists {
public:
    // None when the name is not a plain file name, or the file is missing or holds no dict.
    static Ref<Dictionary> read(const ApplicationFolder& folder, std::string_view name, std::string_view type);
    // Registers the folder's reader with ApplicationResources; uninstall() removes it.
    static void install(const ApplicationFolder& folder);
    static void uninstall();
};

}  // namespace vx
