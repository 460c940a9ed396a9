#include "platform/Object.h"

#include <cstdio>
#include <functional>
#include <new>
#include <utility>

#include "platform/Class.h"

namespace vx {
namespace {

// Blocks of 16 to 256 bytes, one free list per size, at most a few megabytes kept per thread.
// Every block comes from the general heap on its own, so any of them may go back there at any
// time (after the thread's list is gone, or past the cap). Sanitizer builds use the heap directly
// so that a use after release is still caught.
constexpr std::size_t kGrain = 16;
constexpr std::size_t kSizes = 16;
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer) || __has_feature(thread_sanitizer)
#define VX_HEAP_CHECKED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(VX_HEAP_CHECKED)
constexpr bool kRecycled = false;
#else
constexpr bool kRecycled = true;
#endif
constexpr std::size_t kMaxKeptBytes = std::size_t(8) << 20;

struct FreeBlock {
    FreeBlock* next;
};

struct BlockCache {
    FreeBlock* lists[kSizes] = {};
    std::size_t keptBytes = 0;
    ~BlockCache();
};

thread_local bool cacheGone = false;  // trivially destructible: readable after the cache's end
thread_local BlockCache cache;

BlockCache::~BlockCache() {
    cacheGone = true;
    for (FreeBlock*& list : lists)
        while (list) ::operator delete(std::exchange(list, list->next));
}

}  // namespace

void* Object::operator new(std::size_t size) {
    const std::size_t c = (size - 1) / kGrain;
    if (kRecycled && c < kSizes && !cacheGone) {
        BlockCache& k = cache;
        if (FreeBlock* b = k.lists[c]) {
            k.lists[c] = b->next;
            k.keptBytes -= (c + 1) * kGrain;
            return b;
        }
        return ::operator new((c + 1) * kGrain);
    }
    return ::operator new(size);
}

void Object::operator delete(void* p, std::size_t size) noexcept {
    if (!p) return;
    const std::size_t c = (size - 1) / kGrain;
    if (kRecycled && c < kSizes && !cacheGone) {
        BlockCache& k = cache;
        if (k.keptBytes + (c + 1) * kGrain <= kMaxKeptBytes) {
            auto* b = static_cast<FreeBlock*>(p);
            b->next = k.lists[c];
            k.lists[c] = b;
            k.keptBytes += (c + 1) * kGrain;
            return;
        }
    }
    ::operator delete(p);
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
