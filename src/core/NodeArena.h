#pragma once
// Memory for nodes, operations and couples. An update pass walks nodes in about the order they
// were made (chains and lattices are built front to back), so each kind is carved, in that order,
// from large chunks of its own: the pass then reads a few forward streams that the processor
// prefetches, instead of blocks scattered among strings and vectors.
//
// Blocks of up to 1 KiB, by 16-byte steps. A freed block goes to its thread's list for its size
// (any thread may free any block), past a cap to a shared list; the chunks are kept for the life
// of the process. Larger blocks, and every block in sanitizer builds (so that a use after release
// is still caught), come from the general heap.
#include <cstddef>

namespace vx::nodeArena {

enum class Stream { Nodes, Operations, Couples };
inline constexpr std::size_t kStreams = 3;

void* allocate(Stream stream, std::size_t size);
void release(void* block, std::size_t size) noexcept;
// False in sanitizer builds, where every block comes from the general heap.
bool carves() noexcept;
// Chunks taken from the heap so far, by every thread.
std::size_t chunkCount() noexcept;

}  // namespace vx::nodeArena

// Gives a class (and its subclasses) its blocks from the stream.
#define VX_ARENA_ALLOCATED(stream)                                                                 \
    static void* operator new(std::size_t size) { return ::vx::nodeArena::allocate(stream, size); } \
    static void operator delete(void* block, std::size_t size) noexcept { ::vx::nodeArena::release(block, size); }
