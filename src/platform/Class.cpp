#include "platform/Class.h"

#include <map>
#include <mutex>
#include <tuple>

namespace vx {
namespace {

struct Registry {
    std::mutex lock;
    std::unordered_map<std::string, const Class*> byName;
    std::vector<const Class*> ordered;
    // Placeholder classes, keyed by name, version and superclass; they never enter byName.
    std::map<std::tuple<std::string, int, const Class*>, std::unique_ptr<Class>> placeholders;
};

Registry& registry() {
    static Registry* r = new Registry;  // never destroyed: classes outlive every object
    return *r;
}

}  // namespace

Class::Class(std::string name, const Class* superclass, int version, Factory factory)
    : name_(std::move(name)), super_(superclass), version_(version), factory_(factory) {
    if (factory_ == nullptr && version_ < 0) return;  // placeholder construction path
    Registry& r = registry();
    std::lock_guard g(r.lock);
    if (r.byName.emplace(name_, this).second) r.ordered.push_back(this);
}

bool Class::isSubclassOf(const Class& other) const noexcept {
    for (const Class* c = this; c; c = c->super_)
        if (c == &other) return true;
    return false;
}

const Class* Class::named(std::string_view name) {
    Registry& r = registry();
    std::lock_guard g(r.lock);
    auto it = r.byName.find(std::string(name));
    return it == r.byName.end() ? nullptr : it->second;
}

std::vector<const Class*> Class::all() {
    Registry& r = registry();
    std::lock_guard g(r.lock);
    return r.ordered;
}

const Class& Class::placeholder(std::string_view name, int version, const Class* superclass) {
    Registry& r = registry();
    std::lock_guard g(r.lock);
    auto key = std::make_tuple(std::string(name), version, superclass);
    auto it = r.placeholders.find(key);
    if (it != r.placeholders.end()) return *it->second;
    // A negative version with no factory marks the construction as a placeholder (not registered);
    // the real version is set right after.
    auto c = std::unique_ptr<Class>(new Class(std::string(name), superclass, -1, nullptr));
    c->version_ = version;
    const Class& ref = *c;
    r.placeholders.emplace(std::move(key), std::move(c));
    return ref;
}

}  // namespace vx
