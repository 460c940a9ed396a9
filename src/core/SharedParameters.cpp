/*
 * Keeps the parameters in one table of atomics, so threads can read and write single values
 * without a lock.
 */
#include "core/SharedParameters.h"

#include <array>
#include <atomic>

namespace vx {
namespace {

std::array<std::atomic<float>, SharedParameters::kCount>& table() {
    static std::array<std::atomic<float>, SharedParameters::kCount> p{};
    return p;
}

}  // namespace

float SharedParameters::getP(size_t index) noexcept {
    // Relaxed order suffices for the value alone; it publishes no other data.
    return index < kCount ? table()[index].load(std::memory_order_relaxed) : 0.0f;
}

void SharedParameters::setP(size_t index, float value) noexcept {
    if (index < kCount) table()[index].store(value, std::memory_order_relaxed);
}

}  // namespace vx
