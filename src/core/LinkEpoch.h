#pragma once
// A process-wide count of changes to the links that decide how operands resolve: a couple's
// declared or resolved node, an alias, a node's operation, an operand table, an operation's
// flavor. An operation whose definition depends on those links alone records the count when it
// resolves; while the count stays the same, resolving again would find the same nodes, so the
// engine skips it. Changes are made under the document's updateLock; drawing threads only read.
#include <atomic>
#include <cstdint>

namespace vx::linkEpoch {

inline std::atomic<uint64_t> counter{1};

inline uint64_t current() noexcept { return counter.load(std::memory_order_relaxed); }
inline void bump() noexcept { counter.fetch_add(1, std::memory_order_relaxed); }

}  // namespace vx::linkEpoch
