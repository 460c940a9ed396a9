#pragma once
// Whole numbers taken from numbers a document, a control or a peer gives (indices, counts, step
// numbers): a conversion of a value that is not finite or does not fit is undefined in C++, so
// every such value goes through these first.
#include <cmath>
#include <cstdint>
#include <optional>

namespace vx {

// The value truncated towards zero when it is finite and the result lies in [lo, hi]; none
// otherwise.
inline std::optional<int64_t> truncatedInRange(double v, int64_t lo, int64_t hi) noexcept {
    if (!std::isfinite(v)) return std::nullopt;
    const double t = std::trunc(v);
    if (t < static_cast<double>(lo) || t > static_cast<double>(hi)) return std::nullopt;
    return static_cast<int64_t>(t);
}

// The value truncated towards zero and clamped to [lo, hi]; NaN gives lo.
inline int64_t truncatedClamped(double v, int64_t lo, int64_t hi) noexcept {
    if (std::isnan(v)) return lo;
    const double t = std::trunc(v);
    if (t <= static_cast<double>(lo)) return lo;
    if (t >= static_cast<double>(hi)) return hi;
    return static_cast<int64_t>(t);
}

}  // namespace vx
