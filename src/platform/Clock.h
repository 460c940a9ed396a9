#pragma once
// Clocks: a microsecond counter for value stamps, wall time since the reference date
// (1 January 2001 UTC), and the steady time used for timers and timed waits.
#include <chrono>
#include <cstdint>

namespace vx {

using SteadyClock = std::chrono::steady_clock;
using Duration = SteadyClock::duration;
using TimePoint = SteadyClock::time_point;

// Unix time of 1 January 2001 00:00:00 UTC.
inline constexpr int64_t kReferenceDateUnixSeconds = 978307200;

// Microseconds of a monotonic counter (its origin is unspecified).
uint64_t microseconds();
// The low 32 bits of microseconds(): wraps about every 71.6 minutes, good for equality only.
uint32_t microsecondStamp();
// The same value as microsecondStamp() at the moment of the call, for stamping objects as they are
// made: while the processor's cycle counter shows that the microsecond last read has not ended,
// that microsecond is answered again without reading the clock.
uint32_t birthStamp() noexcept;
// Wall-clock seconds since 1 January 2001 UTC, at the clock's full resolution.
double secondsSinceReferenceDate();

// Seconds as a duration: negative and NaN give zero, values too large for the clock give Duration::max().
Duration durationFromSeconds(double seconds);
double secondsOf(Duration d);
// now + d without overflow (TimePoint::max() stands for "never").
TimePoint deadlineAfter(Duration d);

}  // namespace vx
