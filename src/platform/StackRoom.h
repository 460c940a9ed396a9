#pragma once
// Stack room for code that recurses as deep as its input nests (archives of long dataflow chains
// nest a few levels per node), and a way to run such code on a thread with a large stack.
#include <cstddef>
#include <functional>

namespace vx {

// Room left below the current stack position on this thread, in bytes.
size_t stackRoomLeft() noexcept;

// True while at least `reserve` bytes of stack remain: recursion stops (with an error) before the
// stack runs out, whatever the thread's stack size.
inline bool hasStackRoom(size_t reserve = size_t(256) << 10) noexcept { return stackRoomLeft() > reserve; }

// A stack large enough for documents of millions of nodes; only the pages touched are used.
inline constexpr size_t kLargeStackBytes = size_t(1) << 30;

// Runs `work` on a new thread with a stack of `bytes` and waits for it; an exception thrown by
// `work` is rethrown on the calling thread.
void runWithLargeStack(const std::function<void()>& work, size_t bytes = kLargeStackBytes);

}  // namespace vx
