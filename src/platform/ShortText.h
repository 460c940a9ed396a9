#pragma once
// Outside text echoed in messages (a key, a class or an operation name read from a file) is cut
// to a readable length: a damaged file may hold names of megabytes.
#include <cstddef>
#include <string>
#include <string_view>

namespace vx {

inline constexpr size_t kShownTextBytes = 120;

// The text when it is at most `max` bytes, else its first bytes up to a UTF-8 character boundary
// followed by "…" and the full length ("abc… (10485760 bytes)").
std::string shortened(std::string_view text, size_t max = kShownTextBytes);

}  // namespace vx
