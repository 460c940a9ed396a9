#pragma once
// Base of every runtime object: an intrusive atomic reference count, a runtime class from the
// class registry, archiving hooks, equality and description.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <typeinfo>

#include "platform/Ref.h"

namespace vx {

class Class;
class TypedArchiver;
class TypedUnarchiver;

class Object {
public:
    Object() noexcept = default;
    Object(const Object&) noexcept {}
    Object& operator=(const Object&) noexcept { return *this; }
    virtual ~Object();

    // Small objects are recycled through a per-thread list of freed blocks: archives and documents
    // make and drop them by the hundred thousand, and the general heap costs several times more.
    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size) noexcept;

    void retain() const noexcept { refs_.fetch_add(1, std::memory_order_relaxed); }
    void release() const noexcept {
        if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) destroy(this);
    }
    // n references at once (n > 0), for an owner that hands out many of them.
    void retain(int32_t n) const noexcept { refs_.fetch_add(n, std::memory_order_relaxed); }
    void release(int32_t n) const noexcept {
        if (refs_.fetch_sub(n, std::memory_order_acq_rel) == n) destroy(this);
    }
    int32_t retainCount() const noexcept { return refs_.load(std::memory_order_relaxed); }

    static const Class& staticClass();
    // The runtime class of this object.
    virtual const Class& isa() const;
    bool isKindOf(const Class& c) const;
    bool isMemberOf(const Class& c) const { return &isa() == &c; }
    template <class T> bool isKindOf() const { return isKindOf(T::staticClass()); }

    // The class whose chain is written when this object is archived.
    virtual const Class& classForArchiver() const { return isa(); }
    // Writes the groups that follow the class chain. Called twice for a root encoding with
    // conditional objects (the first time to a writer that keeps no bytes).
    virtual void encodeWithCoder(TypedArchiver& coder) const;
    // Reads the groups written by encodeWithCoder into an object just made by its class factory.
    // The object is already registered, so references back to it from its contents resolve.
    virtual void initWithCoder(TypedUnarchiver& coder);
    // Lets a decoded object stand in another one (answer a new object) or itself.
    virtual Ref<Object> awakeAfterUsingCoder(TypedUnarchiver& coder);

    virtual bool isEqual(const Object& other) const { return this == &other; }
    virtual size_t hash() const noexcept;
    virtual std::string description() const;
    // A copy of the value; the base answers the object itself (immutable objects can be shared).
    virtual Ref<Object> copy() const;

private:
    // Deletes an object whose last reference went. Destructors release what they hold, so a deep
    // graph (a list nested a million times) would recurse as deep as it nests: past a bounded
    // depth the deletions are queued and done by the outermost one, in a loop.
    static void destroy(const Object* object) noexcept;

    mutable std::atomic<int32_t> refs_{0};
};

using ObjectRef = Ref<Object>;

namespace castCache {
// The answers of dynamic_cast to T, remembered per thread for the last few dynamic types met:
// archives and passes ask the same few questions millions of times, and a cast that fails walks
// the whole hierarchy, comparing type names. An answer depends on the dynamic type alone (Object
// is a base only once in any class), so the offset found once holds for every object of that type.
struct Slot {
    const std::type_info* type = nullptr;
    std::ptrdiff_t offset = 0;
};
inline constexpr std::ptrdiff_t kNotA = PTRDIFF_MIN;
template <class T>
inline thread_local Slot answers[4];

template <class T>
T* cast(Object* o) noexcept {
    if (!o) return nullptr;
    const std::type_info* type = &typeid(*o);
    const auto bits = reinterpret_cast<std::uintptr_t>(type);
    Slot& slot = answers<T>[((bits >> 4) ^ (bits >> 8)) & 3];
    char* const base = reinterpret_cast<char*>(o);
    if (slot.type != type) {
        T* found = dynamic_cast<T*>(o);
        slot.offset = found ? reinterpret_cast<char*>(found) - base : kNotA;
        slot.type = type;
        return found;
    }
    return slot.offset == kNotA ? nullptr : reinterpret_cast<T*>(base + slot.offset);
}
}  // namespace castCache

// Checked down-cast (none when the object is not a T).
template <class T>
T* as(Object* o) noexcept { return castCache::cast<T>(o); }
template <class T>
const T* as(const Object* o) noexcept { return castCache::cast<T>(const_cast<Object*>(o)); }

bool isEqual(const Object* a, const Object* b);

}  // namespace vx

// Declares the class-registry entry of a runtime class (inside the class body).
#define VX_OBJECT(Name)                                                  \
public:                                                                  \
    static const ::vx::Class& staticClass();                             \
    const ::vx::Class& isa() const override { return staticClass(); }    \
                                                                         \
private:
