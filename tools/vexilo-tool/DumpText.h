#pragma once
// Text helpers shared by the dump formats.
#include <cstdint>
#include <string>
#include <string_view>

namespace vxtool {

bool isUtf8(std::string_view s);
std::string hexBytes(std::string_view bytes);
// Numbers in the C locale: integers exactly, reals in their shortest round-trip form.
std::string formatInteger(int64_t value, bool asUnsigned);
std::string formatReal(double value, bool asFloat);  // "nan", "inf" or "-inf" for those
// A JSON string literal; bytes of text that is not UTF-8 are shown as the code points of their values.
std::string jsonString(std::string_view s);

}  // namespace vxtool
