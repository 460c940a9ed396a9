#pragma once
// The minimal standard generator: state := 16807 * state mod 2147483647.
#include <atomic>
#include <cstdint>

namespace vx {

class Random {
public:
    static constexpr uint32_t kMultiplier = 16807;
    static constexpr uint32_t kModulus = 2147483647;

    // Seeds as std::minstd_rand0 does: seed mod 2147483647, and 1 in place of 0.
    explicit Random(uint64_t seed = 1) noexcept : state_(normalise(seed)) {}

    void seed(uint64_t seed) noexcept { state_.store(normalise(seed), std::memory_order_relaxed); }
    // The next state, in [1, 2147483646]. Safe to call from several threads at once.
    uint32_t next() noexcept;
    // next() scaled into [0, 1).
    double nextUnit() noexcept { return static_cast<double>(next()) / kModulus; }

    // One step in float64 arithmetic, for callers that keep the state as a double (any value).
    static double step(double state) noexcept;

    // A process-wide generator.
    static Random& shared();

private:
    static uint32_t normalise(uint64_t seed) noexcept {
        auto s = static_cast<uint32_t>(seed % kModulus);
        return s == 0 ? 1 : s;
    }
    std::atomic<uint32_t> state_;
};

}  // namespace vx
