#pragma once
// Small blocks from per-thread pools: what objects are made from, and the small arrays that a
// pass reads beside the nodes. Blocks of one size and kind lie together, on huge pages once they
// have taken a few megabytes (a large graph), so that a pass over them misses the address cache
// far less than over blocks of the general heap. Larger requests go to the general heap. A block
// is released with the size and kind it was asked for.
#include <cstddef>

namespace vx {

// Each kind's blocks come from chunks of their own: the arrays made while a graph is built do not
// come between its nodes.
enum class BlockKind { objects, arrays };

void* allocateBlock(std::size_t bytes, BlockKind kind);
void releaseBlock(void* p, std::size_t bytes, BlockKind kind) noexcept;

// What the pools hold: the bytes of every chunk they have taken (from the system, apart from the
// general heap, whose own statistics therefore leave them out), and of those the bytes no block
// in use covers (free lists of every thread and the shared pool, chunk parts not yet cut).
struct BlockUse {
    std::size_t heldBytes = 0;
    std::size_t freeBytes = 0;
    std::size_t usedBytes() const noexcept { return heldBytes > freeBytes ? heldBytes - freeBytes : 0; }
};
BlockUse blockUse();

}  // namespace vx
