#pragma once
// The class registry: one entry per runtime class with its name, superclass, version and factory,
// plus named methods registered per class (queries, formats, templates, death hooks).
#include <any>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/Object.h"

namespace vx {

class Class {
public:
    using Factory = Ref<Object> (*)();

    Class(std::string name, const Class* superclass, int version, Factory factory);
    Class(const Class&) = delete;
    Class& operator=(const Class&) = delete;

    const std::string& name() const noexcept { return name_; }
    const Class* superclass() const noexcept { return super_; }
    int version() const noexcept { return version_; }
    bool canCreate() const noexcept { return factory_ != nullptr; }
    // A new blank instance, or none for abstract and placeholder classes.
    Ref<Object> create() const { return factory_ ? factory_() : nullptr; }

    bool isSubclassOf(const Class& other) const noexcept;

    // Looks a registered class up by name (none when unknown).
    static const Class* named(std::string_view name);
    // Every registered class, in registration order.
    static std::vector<const Class*> all();

    // A class of an archive that the runtime does not have: kept by name, version and superclass
    // so that objects of it can be written back with their chain. Interned; never creatable.
    static const Class& placeholder(std::string_view name, int version, const Class* superclass);

    // Named methods: the callable is stored as a std::function of the given signature.
    template <class Sig>
    void addMethod(std::string name, std::function<Sig> fn) const {
        methods_[std::move(name)] = std::move(fn);
    }
    // Finds a method on this class or its nearest ancestor; none when absent or of another signature.
    template <class Sig>
    const std::function<Sig>* method(std::string_view name) const {
        for (const Class* c = this; c; c = c->super_) {
            auto it = c->methods_.find(std::string(name));
            if (it != c->methods_.end()) return std::any_cast<std::function<Sig>>(&it->second);
        }
        return nullptr;
    }

private:
    struct Placeholder;
    std::string name_;
    const Class* super_;
    int version_;
    Factory factory_;
    // Registered once at start-up before other threads run, read-only after.
    mutable std::unordered_map<std::string, std::any> methods_;
};

template <class T>
Ref<Object> makeObject() { return make<T>(); }

}  // namespace vx

// Defines the registry entry of a class. The entry is made on first use; each layer's
// register function touches its classes so that creation by name finds them.
#define VX_DEFINE_CLASS_NAMED(Type, NameString, Super, Version)                          \
    const ::vx::Class& Type::staticClass() {                                              \
        static const ::vx::Class c(NameString, &Super::staticClass(), Version,           \
                                   &::vx::makeObject<Type>);                              \
        return c;                                                                         \
    }
#define VX_DEFINE_CLASS(Type, Super, Version) VX_DEFINE_CLASS_NAMED(Type, #Type, Super, Version)
#define VX_DEFINE_ABSTRACT_CLASS_NAMED(Type, NameString, Super, Version)                  \
    const ::vx::Class& Type::staticClass() {                                              \
        static const ::vx::Class c(NameString, &Super::staticClass(), Version, nullptr);  \
        return c;                                                                         \
    }
