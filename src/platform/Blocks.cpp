#include "platform/Blocks.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <new>
#include <sys/mman.h>
#include <vector>

namespace vx {
namespace {

// Blocks of 16 to 1024 bytes, a free list per size (and kind, below), kept per thread. Blocks are
// cut from chunks mapped from the system: a fresh load makes objects by the hundred thousand
// before any is freed, and one heap call per chunk costs far less than one per object. Each list
// has chunks of its own, so the nodes (or operations) of one class made one after another lie one
// after another, with no array made meanwhile between them, and an update pass over a graph built
// front to back reads forward streams that the processor prefetches. Chunks are never given back;
// a thread that keeps more than a few megabytes hands batches to a shared pool, which any thread
// draws from before it cuts a new chunk (so a thread that frees what another made does not make
// the other grow without end), and an ending thread hands all its lists over. Sanitizer builds use
// the heap directly so that a use after release is still caught.
constexpr std::size_t kGrain = 16;
constexpr std::size_t kSizes = 64;
// Arrays have lists of their own, so that their blocks never share a chunk with objects': one
// per power of two from 16 bytes to 1 KB (an array grows by doubling), few enough to keep every
// thread's lists small.
constexpr std::size_t kArrayClasses = 7;
constexpr std::size_t kClasses = kSizes + kArrayClasses;
constexpr std::size_t kTooLarge = kClasses;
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
// A list that has taken this many chunks (a few megabytes: a large graph) is cut from huge-page
// chunks from then on. Its blocks spread over thousands of small pages otherwise, and a pass
// over them misses the address cache at almost every object; under a hypervisor each such miss
// is a two-level page walk. Small documents never reach it and stay on small pages.
constexpr std::size_t kChunksBeforeHuge = 32;
constexpr std::size_t kHugeChunkBytes = std::size_t(2) << 20;
// Blocks move between a thread and the shared pool in batches of this many, handed over whole: a
// thread that runs dry takes a batch without walking it (its blocks are out of cache by then).
constexpr std::size_t kBatchBlocks = 64;

// A free block also names the block two places further on (blocks hold at least two pointers). It
// is only a hint for prefetching: a list cut in two or handed over may leave it stale, and a
// prefetch of a stale address costs nothing but the read.
struct FreeBlock {
    FreeBlock* next;
    FreeBlock* afterNext;
};
static_assert(sizeof(FreeBlock) <= kGrain);

// Blocks past three lines are whole lines, so that each starts on a line (chunks start on a
// page): an operation of 240 bytes would otherwise lie across four lines more often than on
// the fewest it needs, and a pass reads its first and second.
constexpr std::size_t kLine = 64;
constexpr std::size_t blockBytes(std::size_t c) {
    if (c >= kSizes) return kGrain << (c - kSizes);
    const std::size_t exact = (c + 1) * kGrain;
    return exact > 3 * kLine ? (exact + kLine - 1) / kLine * kLine : exact;
}

// The list a request of `size` bytes takes its block from; kTooLarge past the largest block.
constexpr std::size_t classOf(std::size_t size, BlockKind kind) {
    if (kind == BlockKind::objects) {
        const std::size_t c = (size - 1) / kGrain;
        return c < kSizes ? c : kTooLarge;
    }
    std::size_t c = kSizes;
    for (std::size_t bytes = kGrain; bytes < size; bytes <<= 1)
        if (++c == kClasses) return kTooLarge;
    return c;
}
static_assert(classOf(1024, BlockKind::objects) == kSizes - 1);
static_assert(classOf(1025, BlockKind::objects) == kTooLarge);
static_assert(classOf(128, BlockKind::arrays) == kSizes + 3 && blockBytes(kSizes + 3) == 128);
static_assert(blockBytes(classOf(1024, BlockKind::arrays)) == 1024);
static_assert(classOf(1025, BlockKind::arrays) == kTooLarge);

// A list of free blocks of one class, with its tail and length so that it can be handed over whole.
struct BlockList {
    FreeBlock* head = nullptr;
    FreeBlock* tail = nullptr;
    std::size_t count = 0;

    void push(void* p) noexcept {
        auto* b = static_cast<FreeBlock*>(p);
        b->next = head;
        b->afterNext = head ? head->next : nullptr;
        if (!head) tail = b;
        head = b;
        ++count;
    }
    FreeBlock* pop() noexcept {
        FreeBlock* b = head;
        if (!b) return nullptr;
        head = b->next;
        // The next allocations' blocks, most likely out of cache: a split makes several of one
        // size back to back, too close together for a prefetch of the next block alone to arrive.
        if (head) {
            __builtin_prefetch(head, 1);
            __builtin_prefetch(b->afterNext, 1);
        } else {
            tail = nullptr;
        }
        --count;
        return b;
    }
    // Takes up to `n` blocks off the front (the latest freed, still in cache).
    BlockList cut(std::size_t n) noexcept {
        BlockList front;
        if (!head) return front;
        FreeBlock* last = head;
        for (std::size_t i = 1; i < n && last->next; ++i) last = last->next;
        front.head = head;
        front.tail = last;
        head = last->next;
        last->next = nullptr;
        if (!head) tail = nullptr;
        for (FreeBlock* b = front.head;; b = b->next) {
            ++front.count;
            if (b == last) break;
        }
        count -= front.count;
        return front;
    }
};

struct SharedPool {
    std::mutex lock;
    std::vector<BlockList> batches[kClasses];
};

SharedPool& sharedPool() {
    static SharedPool* pool = new SharedPool;  // outlives every thread's cache
    return *pool;
}

// The bytes of every chunk mapped, for blockUse.
std::atomic<std::size_t> heldBytes{0};

// Maps a chunk of `bytes` on an `align` boundary. Mapped apart from the general heap, which would
// keep a whole second chunk's worth beside an aligned one of 2 MB (and page of it for each 64 KB).
void* mapChunk(std::size_t bytes, std::size_t align) {
    const std::size_t extra = align > 4096 ? align : 0;
    void* raw = ::mmap(nullptr, bytes + extra, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) throw std::bad_alloc();
    char* start = static_cast<char*>(raw);
    if (extra) {
        char* aligned = reinterpret_cast<char*>((reinterpret_cast<std::uintptr_t>(start) + align - 1) & ~(align - 1));
        if (aligned != start) ::munmap(start, aligned - start);
        if (char* tail = aligned + bytes; tail != start + bytes + extra) ::munmap(tail, start + bytes + extra - tail);
        start = aligned;
    }
    heldBytes.fetch_add(bytes, std::memory_order_relaxed);
    return start;
}

struct BlockCache;
// The caches of the running threads, so that blockUse can add up what each keeps free.
struct CacheRegistry {
    std::mutex lock;
    std::vector<const BlockCache*> caches;
};
CacheRegistry& cacheRegistry() {
    static CacheRegistry* registry = new CacheRegistry;  // outlives every thread's cache
    return *registry;
}

struct BlockCache {
    BlockList lists[kClasses];
    // The part of the latest chunk of each class not yet handed out.
    char* next[kClasses] = {};
    char* end[kClasses] = {};
    std::size_t keptBytes = 0;
    std::size_t chunksCut[kClasses] = {};
    // The bytes of the lists and of the uncut chunk parts. Written by this thread alone (a plain
    // store), read by blockUse on any.
    std::atomic<std::size_t> freeBytes{0};
    BlockCache() {
        CacheRegistry& registry = cacheRegistry();
        std::lock_guard hold(registry.lock);
        registry.caches.push_back(this);
    }
    ~BlockCache();

    void countFree(std::size_t more, std::size_t fewer) noexcept {
        freeBytes.store(freeBytes.load(std::memory_order_relaxed) + more - fewer, std::memory_order_relaxed);
    }

    void* allocate(std::size_t c) {
        if (FreeBlock* b = lists[c].pop()) {
            keptBytes -= blockBytes(c);
            countFree(0, blockBytes(c));
            return b;
        }
        if (next[c] == end[c]) {
            if (refill(c)) return allocate(c);
            const std::size_t bytes = cutChunk(c);
            end[c] = next[c] + bytes / blockBytes(c) * blockBytes(c);
            countFree(end[c] - next[c], 0);
        }
        void* p = next[c];
        next[c] += blockBytes(c);
        countFree(0, blockBytes(c));
        return p;
    }

    // Cuts a new chunk for list `c` into next[c] and returns its size. Chunks are page-aligned,
    // so that an object whose size divides a page lies on as few lines as it can.
    [[gnu::noinline]] std::size_t cutChunk(std::size_t c) {
        if (chunksCut[c] < kChunksBeforeHuge) {
            ++chunksCut[c];
            next[c] = static_cast<char*>(mapChunk(kChunkBytes, 4096));
            return kChunkBytes;
        }
        next[c] = static_cast<char*>(mapChunk(kHugeChunkBytes, kHugeChunkBytes));
        ::madvise(next[c], kHugeChunkBytes, MADV_HUGEPAGE);  // only advice: small pages if refused
        return kHugeChunkBytes;
    }

    void release(void* p, std::size_t c) {
        lists[c].push(p);
        keptBytes += blockBytes(c);
        countFree(blockBytes(c), 0);
        if (keptBytes > kMaxKeptBytes) [[unlikely]]
            giveBatch(c);
    }

    // Hands a batch to the shared pool, of list `c` when it has one, else of the list kept most.
    [[gnu::noinline]] void giveBatch(std::size_t c) {
        if (lists[c].count < kBatchBlocks)
            for (std::size_t k = 0; k < kClasses; ++k)
                if (lists[k].count * blockBytes(k) > lists[c].count * blockBytes(c)) c = k;
        BlockList batch = lists[c].cut(kBatchBlocks);
        keptBytes -= batch.count * blockBytes(c);
        countFree(0, batch.count * blockBytes(c));
        SharedPool& pool = sharedPool();
        std::lock_guard hold(pool.lock);
        pool.batches[c].push_back(batch);
    }

    // Takes a batch from the shared pool into the (empty) free list `c`.
    [[gnu::noinline]] bool refill(std::size_t c) {
        SharedPool& pool = sharedPool();
        std::lock_guard hold(pool.lock);
        std::vector<BlockList>& from = pool.batches[c];
        if (from.empty()) return false;
        lists[c] = from.back();
        from.pop_back();
        keptBytes += lists[c].count * blockBytes(c);
        countFree(lists[c].count * blockBytes(c), 0);
        return true;
    }
};

thread_local bool cacheGone = false;  // trivially destructible: readable after the cache's end
thread_local BlockCache cache;

BlockCache::~BlockCache() {
    cacheGone = true;
    {
        CacheRegistry& registry = cacheRegistry();
        std::lock_guard hold(registry.lock);
        std::erase(registry.caches, this);
    }
    SharedPool& pool = sharedPool();
    std::lock_guard hold(pool.lock);
    for (std::size_t c = 0; c < kClasses; ++c) {
        for (; next[c] != end[c]; next[c] += blockBytes(c)) lists[c].push(next[c]);
        if (lists[c].head) pool.batches[c].push_back(lists[c]);
        lists[c] = BlockList();
    }
}

}  // namespace

BlockUse blockUse() {
    BlockUse use;
    use.heldBytes = heldBytes.load(std::memory_order_relaxed);
    {
        CacheRegistry& registry = cacheRegistry();
        std::lock_guard hold(registry.lock);
        for (const BlockCache* c : registry.caches) use.freeBytes += c->freeBytes.load(std::memory_order_relaxed);
    }
    SharedPool& pool = sharedPool();
    std::lock_guard hold(pool.lock);
    for (std::size_t c = 0; c < kClasses; ++c)
        for (const BlockList& batch : pool.batches[c]) use.freeBytes += batch.count * blockBytes(c);
    return use;
}

void* allocateBlock(std::size_t size, BlockKind kind) {
    const std::size_t c = classOf(size, kind);
    if (kRecycled && c != kTooLarge) {
        if (!cacheGone) [[likely]]
            return cache.allocate(c);
        // After this thread's cache has gone, blocks come from the shared pool or the heap alone.
        SharedPool& pool = sharedPool();
        {
            std::lock_guard hold(pool.lock);
            std::vector<BlockList>& batches = pool.batches[c];
            while (!batches.empty()) {
                if (FreeBlock* b = batches.back().pop()) return b;
                batches.pop_back();
            }
        }
        return ::operator new(blockBytes(c));  // joins the pool when freed, like any block
    }
    return ::operator new(size);
}

void releaseBlock(void* p, std::size_t size, BlockKind kind) noexcept {
    if (!p) return;
    const std::size_t c = classOf(size, kind);
    if (kRecycled && c != kTooLarge) {
        if (!cacheGone) [[likely]] {
            cache.release(p, c);
        } else {
            SharedPool& pool = sharedPool();
            std::lock_guard hold(pool.lock);
            std::vector<BlockList>& batches = pool.batches[c];
            if (batches.empty() || batches.back().count >= kBatchBlocks) batches.emplace_back();
            batches.back().push(p);
        }
        return;
    }
    ::operator delete(p);
}

}  // namespace vx
