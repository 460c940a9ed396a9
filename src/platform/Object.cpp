/*
 * Supplies the storage, deletion and default behaviour that runtime objects inherit. A last
 * release enters destroy, whose delete runs the virtual destructor and then hands the block back.
 * Members released by that destructor re-enter destroy on the same thread, so they share its depth
 * count and queue.
 */
#include "platform/Object.h"

#include <cstdio>
#include <functional>
#include <vector>

#include "platform/Blocks.h"
#include "platform/Class.h"

namespace vx {

void* Object::operator new(std::size_t size) { return allocateBlock(size, BlockKind::objects); }

// The virtual destructor makes size that of the dynamic type, as it was at allocation.
void Object::operator delete(void* p, std::size_t size) noexcept {
    releaseBlock(p, size, BlockKind::objects);
}

Object::~Object() = default;

namespace {

// Nested deletions on this thread, and those queued past the bound (made when first needed, so
// that thread-local storage needs no destructor: objects may be released while a thread ends).
constexpr int kNestedDeletions = 128;
thread_local int deletionDepth = 0;
thread_local std::vector<const Object*>* queuedDeletions = nullptr;

}  // namespace

void Object::destroy(const Object* object) noexcept {
    if (deletionDepth >= kNestedDeletions) [[unlikely]] {
        if (!queuedDeletions) queuedDeletions = new std::vector<const Object*>();
        queuedDeletions->push_back(object);
        return;
    }
    ++deletionDepth;
    delete object;
    if (deletionDepth == 1 && queuedDeletions) [[unlikely]] {
        // Depth stays 1 here, so each deletion can nest 127 levels more before further ones are
        // queued for this loop.
        while (!queuedDeletions->empty()) {
            const Object* next = queuedDeletions->back();
            // Popped before the delete, which may push to this same vector.
            queuedDeletions->pop_back();
            delete next;
        }
        delete queuedDeletions;
        queuedDeletions = nullptr;
    }
    --deletionDepth;
}

const Class& Object::staticClass() {
    static const Class c("NSObject", nullptr, 0, &makeObject<Object>);
    return c;
}

const Class& Object::isa() const { return staticClass(); }

bool Object::isKindOf(const Class& c) const { return isa().isSubclassOf(c); }

void Object::encodeWithCoder(TypedArchiver&) const {}
void Object::initWithCoder(TypedUnarchiver&) {}
Ref<Object> Object::awakeAfterUsingCoder(TypedUnarchiver&) { return Ref<Object>(this); }

// Matches the identity isEqual; a class overriding one must override both, since OrderedObjectMap
// compares hashes first.
size_t Object::hash() const noexcept { return std::hash<const void*>()(this); }

std::string Object::description() const {
    char buf[64];
    std::snprintf(buf, sizeof buf, "<%s: %p>", isa().name().c_str(), static_cast<const void*>(this));
    return buf;
}

Ref<Object> Object::copy() const { return Ref<Object>(const_cast<Object*>(this)); }

// Two nulls are equal, a single null is not; otherwise a's override decides.
bool isEqual(const Object* a, const Object* b) {
    if (a == b) return true;
    if (!a || !b) return false;
    return a->isEqual(*b);
}

}  // namespace vx
