#include "platform/Clock.h"

#include <cmath>
#include <ctime>
#if defined(__x86_64__)
#include <x86intrin.h>
#endif

namespace vx {

uint64_t microseconds() {
    auto since = SteadyClock::now().time_since_epoch();
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(since).count());
}

uint32_t microsecondStamp() { return static_cast<uint32_t>(microseconds() & 0xffffffffu); }

#if defined(__x86_64__)
namespace {
// Per thread: the microsecond last read, the cycle counter's span known to lie inside it, and the
// counter's rate measured between two reads at least a millisecond apart (until then, none).
struct BirthClock {
    uint64_t validFrom = 0, validUntil = 0;
    uint32_t stamp = 0;
    uint64_t firstCycles = 0, firstNs = 0;
    double cyclesPerNs = 0.0;  // kept a little low, so that the span it gives ends early
};
thread_local BirthClock birthClock;
constexpr uint64_t kMarginCycles = 256;  // the counter may be read a little ahead of program order
}  // namespace

uint32_t birthStamp() noexcept {
    BirthClock& c = birthClock;
    const uint64_t cycles = __rdtsc();
    if (cycles >= c.validFrom && cycles < c.validUntil) return c.stamp;
    const uint64_t ns = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(SteadyClock::now().time_since_epoch()).count());
    c.stamp = static_cast<uint32_t>((ns / 1000) & 0xffffffffu);
    if (c.cyclesPerNs == 0.0) {
        if (c.firstNs == 0) {
            c.firstCycles = cycles;
            c.firstNs = ns;
        } else if (ns > c.firstNs + 1'000'000 && cycles > c.firstCycles) {
            c.cyclesPerNs = 0.999 * static_cast<double>(cycles - c.firstCycles) / static_cast<double>(ns - c.firstNs);
        }
        return c.stamp;
    }
    // `cycles` was read before the clock: the microsecond it read lasts at least this long past it.
    const auto left = static_cast<uint64_t>(static_cast<double>(1000 - ns % 1000) * c.cyclesPerNs);
    c.validFrom = cycles;
    c.validUntil = left > kMarginCycles ? cycles + left - kMarginCycles : cycles;
    return c.stamp;
}
#else
uint32_t birthStamp() noexcept { return microsecondStamp(); }
#endif

double secondsSinceReferenceDate() {
    using namespace std::chrono;
    // Subtract in integer nanoseconds first: a double keeps more of the fraction at ~8e8 s than at ~1.7e9 s.
    auto ns = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
    ns -= kReferenceDateUnixSeconds * 1'000'000'000LL;
    return static_cast<double>(ns) / 1e9;
}

Duration durationFromSeconds(double seconds) {
    if (!(seconds > 0)) return Duration::zero();  // also NaN
    using Ticks = std::chrono::duration<double, Duration::period>;
    double ticks = Ticks(std::chrono::duration<double>(seconds)).count();
    // Leave headroom so that adding the result to a time point stays representable in practice.
    if (ticks >= static_cast<double>(Duration::max().count()) / 2) return Duration::max();
    return Duration(static_cast<Duration::rep>(ticks));
}

double secondsOf(Duration d) { return std::chrono::duration<double>(d).count(); }

TimePoint deadlineAfter(Duration d) {
    TimePoint now = SteadyClock::now();
    if (d <= Duration::zero()) return now;
    if (d >= TimePoint::max() - now) return TimePoint::max();
    return now + d;
}

}  // namespace vx
