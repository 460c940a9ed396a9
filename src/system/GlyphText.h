#pragma once
// The text side of glyph outlines: fonts found by name among the system's fonts (fontconfig's),
// and texts formatted with one number.
#include <QFont>
#include <optional>
#include <string>
#include <string_view>

namespace vx {

namespace glyphtext {

// Outlines are taken at this size: one em is 72 units.
inline constexpr int kLayoutSize = 72;
// The family the template offers (installed with the system's packages).
inline constexpr const char* kDefaultFontName = "DejaVu Sans";

// The font of this family, or of this family and style ("DejaVu Sans Bold"); when there is none
// and the name ends with "Regular", the name less " Regular". None when neither is installed.
// `substituted` is set when the second name was used.
std::optional<QFont> fontNamed(std::string_view name, bool* substituted = nullptr);
// The system's font.
QFont systemFont();

// The text with its one number: only formats made of "%%" and exactly one floating-point
// conversion ("%[flags][width][.precision]f", also e, g, a) are applied, in the C locale; any
// other text comes back as it is. Widths and precisions above 99 are not formats either.
std::string formatWithNumber(const std::string& format, double value);

}  // namespace glyphtext

}  // namespace vx
