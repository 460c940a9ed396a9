#pragma once
// Asks the processor for the cache line holding an address, which need not be valid (none is
// fine). Unlike __builtin_prefetch, which g++ drops from a loop that does nothing else (a loop
// over a node's users asking for each user's lines), it stays wherever it is written.
namespace vx {

inline void prefetchLine(const void* p) noexcept {
#if defined(__x86_64__) || defined(__i386__)
    asm volatile("prefetcht0 (%0)" : : "r"(p));
#elif defined(__aarch64__)
    asm volatile("prfm pldl1keep, [%0]" : : "r"(p));
#else
    __builtin_prefetch(p);
#endif
}

// Both lines of a node (its state, then its users and document).
inline void prefetchNodeLines(const void* node) noexcept {
    prefetchLine(node);
    prefetchLine(static_cast<const char*>(node) + 64);
}

}  // namespace vx
