#pragma once
// The images bubbles take their icons from: a store that maps an image name, optionally within a
// named bundle, to a bitmap. Names come from documents, so only plain file names are looked up.
#include <string>
#include <string_view>

#include "platform/Object.h"

namespace vx {

class BubbleIcons {
public:
    // The image under that name (bundle empty: the application's own images).
    static void setImage(std::string_view name, std::string_view bundle, Object* image);
    static void clear();
    // The image, or none (also for a name that is not a plain file name).
    static Ref<Object> image(std::string_view name, std::string_view bundle);
    // A non-empty name without "/", NUL or "..".
    static bool isPlainName(std::string_view name) noexcept;
};

}  // namespace vx
