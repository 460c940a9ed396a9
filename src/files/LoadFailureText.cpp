#include "files/LoadFailureText.h"

#include <charconv>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace vx {
namespace {

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// "cannot be opened (REASON)" from the file layer: the reason in a sentence.
bool systemReason(std::string_view message, std::string_view what, std::string& reason) {
    const std::string prefix = std::string(what) + " (";
    const size_t at = message.find(prefix);
    const size_t end = message.rfind(')');
    if (at == std::string_view::npos || end == std::string_view::npos || end < at + prefix.size()) return false;
    reason = std::string(message.substr(at + prefix.size(), end - at - prefix.size()));
    return true;
}

// The place a reader message names ("at byte N"), if any.
std::optional<uint64_t> placeOf(std::string_view message) {
    constexpr std::string_view kAt = "at byte ";
    const size_t at = message.find(kAt);
    if (at == std::string_view::npos) return std::nullopt;
    const char* begin = message.data() + at + kAt.size();
    uint64_t place = 0;
    const auto [end, ec] = std::from_chars(begin, message.data() + message.size(), place);
    if (ec != std::errc() || end == begin) return std::nullopt;
    return place;
}

}  // namespace

LoadFailureText describeLoadFailure(const std::string& message, const std::string& path) {
    std::string reason;
    if (systemReason(message, "cannot be opened", reason)) return {"The file cannot be opened: " + reason + ".", {}};
    if (systemReason(message, "cannot be read", reason)) return {"The file cannot be read: " + reason + ".", {}};
    std::error_code ec;
    const uint64_t size = path.empty() ? 0 : std::filesystem::file_size(path, ec);
    const bool sized = !path.empty() && !ec;
    const std::optional<uint64_t> place = placeOf(message);
    // The first thing a document holds is the streamer version.
    if ((sized && size == 0 && place) ||
        contains(message, "at byte 0: expected the streamer version, found the end of the data"))
        return {"The file is empty.", message};
    // The data ends before what it announces, or the reader wanted more at its end: a file cut
    // short, or a length damaged.
    if ((sized && place && *place >= size) || contains(message, "found the end of the data") ||
        contains(message, "runs past the end of the data") || contains(message, "bytes that remain") ||
        (contains(message, " needs ") && contains(message, " remain")))
        return {"The file is cut short (it may be incomplete or damaged).", message};
    return {message, {}};
}

}  // namespace vx
