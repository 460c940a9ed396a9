#include "core/NodeArena.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <new>

namespace vx::nodeArena {
namespace {

constexpr std::size_t kGrain = 16;
constexpr std::size_t kClasses = 64;  // up to 1 KiB
constexpr std::size_t kChunkBytes = std::size_t(256) << 10;
constexpr std::size_t kMaxKeptBytes = std::size_t(8) << 20;  // per thread, then shared
constexpr std::size_t kBatch = 64;                           // blocks taken from the shared lists at once

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer) || __has_feature(thread_sanitizer)
#define VX_ARENA_CHECKED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(VX_ARENA_CHECKED)
constexpr bool kArena = false;
#else
constexpr bool kArena = true;
#endif

struct FreeBlock {
    FreeBlock* next;
};

// What threads give back past their cap or at their end.
struct Shared {
    std::mutex mutex;
    FreeBlock* lists[kClasses] = {};
    std::atomic<std::size_t> counts[kClasses] = {};

    void push(std::size_t c, FreeBlock* b) {
        std::lock_guard lock(mutex);
        b->next = lists[c];
        lists[c] = b;
        counts[c].fetch_add(1, std::memory_order_relaxed);
    }
    // Moves up to kBatch blocks to *into; answers how many.
    std::size_t take(std::size_t c, FreeBlock*& into) {
        std::lock_guard lock(mutex);
        std::size_t n = 0;
        while (lists[c] && n < kBatch) {
            FreeBlock* b = lists[c];
            lists[c] = b->next;
            b->next = into;
            into = b;
            ++n;
        }
        counts[c].fetch_sub(n, std::memory_order_relaxed);
        return n;
    }
};

// Never destroyed: blocks may be freed by threads that end after the process's statics.
Shared& shared() {
    static Shared* const s = new Shared;
    return *s;
}

struct Local {
    FreeBlock* lists[kClasses] = {};
    std::size_t keptBytes = 0;
    char* cursor[kStreams] = {};
    std::size_t left[kStreams] = {};
    ~Local();
};

std::atomic<std::size_t> chunks{0};

thread_local bool localGone = false;  // trivially destructible: readable after the list's end
thread_local Local local;

Local::~Local() {
    localGone = true;
    for (std::size_t c = 0; c < kClasses; ++c)
        while (FreeBlock* b = lists[c]) {
            lists[c] = b->next;
            shared().push(c, b);
        }
}

void* carve(Local& k, std::size_t stream, std::size_t bytes) {
    if (k.left[stream] < bytes) {
        // The rest of the old chunk is left unused: at most one block's worth.
        k.cursor[stream] = static_cast<char*>(::operator new(kChunkBytes));
        chunks.fetch_add(1, std::memory_order_relaxed);
        k.left[stream] = kChunkBytes;
    }
    void* b = k.cursor[stream];
    k.cursor[stream] += bytes;
    k.left[stream] -= bytes;
    return b;
}

}  // namespace

bool carves() noexcept { return kArena; }

std::size_t chunkCount() noexcept { return chunks.load(std::memory_order_relaxed); }

void* allocate(Stream stream, std::size_t size) {
    const std::size_t c = (size - 1) / kGrain;
    if (!kArena || c >= kClasses) return ::operator new(size);
    const std::size_t bytes = (c + 1) * kGrain;
    if (localGone) {
        FreeBlock* got = nullptr;
        if (shared().take(c, got)) {
            // Keep one, give the rest back.
            while (FreeBlock* extra = got->next) {
                got->next = extra->next;
                shared().push(c, extra);
            }
            return got;
        }
        return ::operator new(bytes);  // never released to the heap: kept in the lists
    }
    Local& k = local;
    if (!k.lists[c] && shared().counts[c].load(std::memory_order_relaxed) != 0) {
        k.keptBytes += shared().take(c, k.lists[c]) * bytes;
    }
    if (FreeBlock* b = k.lists[c]) {
        k.lists[c] = b->next;
        k.keptBytes -= bytes;
        return b;
    }
    return carve(k, static_cast<std::size_t>(stream), bytes);
}

void release(void* block, std::size_t size) noexcept {
    if (!block) return;
    const std::size_t c = (size - 1) / kGrain;
    if (!kArena || c >= kClasses) {
        ::operator delete(block);
        return;
    }
    auto* b = static_cast<FreeBlock*>(block);
    if (localGone) {
        shared().push(c, b);
        return;
    }
    Local& k = local;
    const std::size_t bytes = (c + 1) * kGrain;
    if (k.keptBytes + bytes > kMaxKeptBytes) {
        shared().push(c, b);
        return;
    }
    b->next = k.lists[c];
    k.lists[c] = b;
    k.keptBytes += bytes;
}

}  // namespace vx::nodeArena
