#include "platform/Clock.h"

#include <cmath>

namespace vx {

uint64_t microseconds() {
    auto since = SteadyClock::now().time_since_epoch();
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(since).count());
}

uint32_t microsecondStamp() { return static_cast<uint32_t>(microseconds() & 0xffffffffu); }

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
