#include "platform/Object.h"

#include <cstdio>
#include <functional>
#include <mutex>
#include <new>
#include <utility>

#include "platform/Class.h"

namespace vx {
namespace {

// Blocks of 16 to 256 bytes, one free list per size, kept per thread. Blocks are cut from chunks
// taken from the general heap: a fresh load makes objects by the hundred thousand before any is
// freed, and one heap call per chunk costs far less than one per object. Chunks are never given
// back; a thread that keeps more than a few megabytes hands a list to a shared pool, which any
// thread draws from before it cuts a new chunk (so a thread that frees what another made does not
// make the other grow without end), and an ending thread hands all its lists over. Sanitizer
// builds use the heap directly so that a use after release is still caught.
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
constexpr std::size_t kChunkBytes = std::size_t(64) << 10;
// Blocks taken from the shared pool at a time: few, so that they are still in cache when used.
constexpr std::size_t kRefillBlocks = 64;

struct FreeBlock {
    FreeBlock* next;
};

constexpr std::size_t blockBytes(std::size_t c) { return (c + 1) * kGrain; }

// A list of free blocks of one size, with its tail so that it can be handed over whole.
struct BlockList {
    FreeBlock* head = nullptr;
    FreeBlock* tail = nullptr;

    void push(void* p) noexcept {
        auto* b = static_cast<FreeBlock*>(p);
        b->next = head;
        if (!head) tail = b;
        head = b;
    }
    FreeBlock* pop() noexcept {
        FreeBlock* b = head;
        if (b && !(head = b->next)) tail = nullptr;
        return b;
    }
    // Moves every block of `other` in front of this list's.
    void take(BlockList& other) noexcept {
        if (!other.head) return;
        other.tail->next = head;
        if (!head) tail = other.tail;
        head = other.head;
        other = BlockList();
    }
};

struct SharedPool {
    std::mutex lock;
    BlockList lists[kSizes];
};

SharedPool& sharedPool() {
    static SharedPool* pool = new SharedPool;  // outlives every thread's cache
    return *pool;
}

struct BlockCache {
    BlockList lists[kSizes];
    std::size_t counts[kSizes] = {};
    // The part of the latest chunk of each size not yet handed out.
    char* next[kSizes] = {};
    char* end[kSizes] = {};
    std::size_t keptBytes = 0;
    ~BlockCache();

    void* allocate(std::size_t c) {
        if (FreeBlock* b = lists[c].pop()) {
            --counts[c];
            keptBytes -= blockBytes(c);
            return b;
        }
        if (next[c] == end[c]) {
            if (refill(c)) return allocate(c);
            next[c] = static_cast<char*>(::operator new(kChunkBytes));
            end[c] = next[c] + kChunkBytes / blockBytes(c) * blockBytes(c);
        }
        void* p = next[c];
        next[c] += blockBytes(c);
        return p;
    }

    void release(void* p, std::size_t c) {
        lists[c].push(p);
        ++counts[c];
        keptBytes += blockBytes(c);
        if (keptBytes > kMaxKeptBytes) {
            SharedPool& pool = sharedPool();
            std::lock_guard hold(pool.lock);
            pool.lists[c].take(lists[c]);
            keptBytes -= counts[c] * blockBytes(c);
            counts[c] = 0;
        }
    }

    // Draws a few blocks from the shared pool into the free list of size `c`.
    [[gnu::noinline]] bool refill(std::size_t c) {
        SharedPool& pool = sharedPool();
        std::lock_guard hold(pool.lock);
        BlockList& from = pool.lists[c];
        for (std::size_t n = 0; from.head && n < kRefillBlocks; ++n) {
            lists[c].push(from.pop());
            ++counts[c];
            keptBytes += blockBytes(c);
        }
        return lists[c].head != nullptr;
    }
};

thread_local bool cacheGone = false;  // trivially destructible: readable after the cache's end
thread_local BlockCache cache;

BlockCache::~BlockCache() {
    cacheGone = true;
    SharedPool& pool = sharedPool();
    std::lock_guard hold(pool.lock);
    for (std::size_t c = 0; c < kSizes; ++c) {
        for (; next[c] != end[c]; next[c] += blockBytes(c)) lists[c].push(next[c]);
        pool.lists[c].take(lists[c]);
    }
}

}  // namespace

void* Object::operator new(std::size_t size) {
    const std::size_t c = (size - 1) / kGrain;
    if (kRecycled && c < kSizes) {
        if (!cacheGone) [[likely]]
            return cache.allocate(c);
        // After this thread's cache has gone, blocks come from the shared pool or the heap alone.
        SharedPool& pool = sharedPool();
        {
            std::lock_guard hold(pool.lock);
            if (FreeBlock* b = pool.lists[c].pop()) return b;
        }
        return ::operator new(blockBytes(c));  // joins the pool when freed, like any block
    }
    return ::operator new(size);
}

void Object::operator delete(void* p, std::size_t size) noexcept {
    if (!p) return;
    const std::size_t c = (size - 1) / kGrain;
    if (kRecycled && c < kSizes) {
        if (!cacheGone) [[likely]] {
            cache.release(p, c);
        } else {
            SharedPool& pool = sharedPool();
            std::lock_guard hold(pool.lock);
            pool.lists[c].push(p);
        }
        return;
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
