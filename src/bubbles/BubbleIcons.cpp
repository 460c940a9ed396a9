/*
 * Stores images under a pair of name and bundle, in one process-wide map guarded by a mutex.
 * Lookup refuses names that are not plain before it touches the map.
 */
#include "bubbles/BubbleIcons.h"

#include <map>
#include <mutex>
#include <utility>

namespace vx {

namespace {

struct Store {
    std::mutex mutex;
    std::map<std::pair<std::string, std::string>, Ref<Object>> images;
};

Store& store() {
    static Store s;
    return s;
}

}  // namespace

void BubbleIcons::setImage(std::string_view name, std::string_view bundle, Object* image) {
    Store& s = store();
    std::lock_guard lock(s.mutex);
    auto key = std::make_pair(std::string(name), std::string(bundle));
    // A null image removes the entry, so the map holds no null images.
    if (image)
        s.images[key] = image;
    else
        s.images.erase(key);
}

void BubbleIcons::clear() {
    Store& s = store();
    std::lock_guard lock(s.mutex);
    s.images.clear();
}

bool BubbleIcons::isPlainName(std::string_view name) noexcept {
    // "a.b" passes, while "a/b", "a..b" and the empty name do not.
    return !name.empty() && name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos &&
           name.find("..") == std::string_view::npos;
}

Ref<Object> BubbleIcons::image(std::string_view name, std::string_view bundle) {
    // The bundle may be empty, and is then a key of its own: an image stored under a bundle is not
    // found without it.
    if (!isPlainName(name) || (!bundle.empty() && !isPlainName(bundle))) return nullptr;
    Store& s = store();
    std::lock_guard lock(s.mutex);
    auto it = s.images.find(std::make_pair(std::string(name), std::string(bundle)));
    return it == s.images.end() ? nullptr : it->second;
}

}  // namespace vx
