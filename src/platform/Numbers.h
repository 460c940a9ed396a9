#pragma once
// Numbers to text and back in the C locale, whatever locale the process has set.
#include <cstdarg>
#include <string>
#include <string_view>

namespace vx {

// printf-style formatting in the C locale.
std::string formatC(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string vformatC(const char* format, va_list args);

// True when format holds "%%" and exactly one conversion %[-+ #0]*W(.P)?[eEfFgGaA], with width and
// precision of at most three digits: the only shapes that are safe to fill with one double.
bool isSingleFloatFormat(std::string_view format);
// The value laid out by format in the C locale. A format that is not a single floating
// conversion (it may come from a document) is answered as it is, unfilled.
std::string formatFloat(std::string_view format, double value);

// The leading number of a text, the way the platform's floatValue reads it: leading white space
// is skipped, the longest prefix of the form [+-]digits[.digits][e[+-]digits] is read, and any text
// without one gives 0. Overflow gives an infinity, underflow 0. Parsed at double precision.
double floatValue(std::string_view text);

}  // namespace vx
