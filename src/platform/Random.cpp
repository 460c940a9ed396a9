/*
 * Advances a multiplicative random sequence held in one atomic state, without a lock.
 */
#include "platform/Random.h"

#include <cmath>

#include "platform/Clock.h"

namespace vx {

uint32_t Random::next() noexcept {
    uint32_t current = state_.load(std::memory_order_relaxed);
    uint32_t following;
    // A failed exchange reloads current, so the successor is computed afresh.
    do {
        following = static_cast<uint32_t>(uint64_t(current) * kMultiplier % kModulus);
    } while (!state_.compare_exchange_weak(current, following, std::memory_order_relaxed));
    return following;
}

// Exact for whole states below 2147483647, as the product stays under 2^53.
double Random::step(double state) noexcept { return std::fmod(16807.0 * state, 2147483647.0); }

Random& Random::shared() {
    static Random generator(microsecondStamp());
    return generator;
}

}  // namespace vx
