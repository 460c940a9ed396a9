#include "platform/Object.h"

#include <cstdio>
#include <functional>

#include "platform/Blocks.h"
#include "platform/Class.h"

namespace vx {

void* Object::operator new(std::size_t size) { return allocateBlock(size, BlockKind::objects); }

void Object::operator delete(void* p, std::size_t size) noexcept {
    releaseBlock(p, size, BlockKind::objects);
}

Object::~Object() = default;

const Class& Object::staticClass() {
    static const Class c("NSObject", nullptr, 0, &makeObject<Object>);
    return c;
}

const Class& Object::isa() const { return staticClass(); }

bool Object::isKindOf(const Class& c) const { return isa().isSubclassOf(c); }

void Object::encodeWithCoder(TypedArchiver&) const {}
void Object::initWithCoder(TypedUnarchiver&) {}
Ref<Object> Object::awakeAfterUsingCoder(TypedUnarchiver&) { return Ref<Object>(this); }

size_t Object::hash() const noexcept { return std::hash<const void*>()(this); }

std::string Object::description() const {
    char buf[64];
    std::snprintf(buf, sizeof buf, "<%s: %p>", isa().name().c_str(), static_cast<const void*>(this));
    return buf;
}

Ref<Object> Object::copy() const { return Ref<Object>(const_cast<Object*>(this)); }

bool isEqual(const Object* a, const Object* b) {
    if (a == b) return true;
    if (!a || !b) return false;
    return a->isEqual(*b);
}

}  // namespace vx
