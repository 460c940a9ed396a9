#include "platform/Numbers.h"

#include <locale.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace vx {
namespace {

// Switches the calling thread to the C locale for its lifetime and back when it ends.
class CLocaleScope {
public:
    CLocaleScope() : previous_(uselocale(cLocale())) {}
    ~CLocaleScope() { uselocale(previous_); }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    static locale_t cLocale() {
        // One per process: a locale object may be used by several threads at once.
        static locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
        return c;
    }
    locale_t previous_;
};

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads up to three digits at i; answers false for four or more.
bool skipShortNumber(std::string_view s, size_t& i) {
    size_t start = i;
    while (i < s.size() && isDigit(s[i])) ++i;
    return i - start <= 3;
}

}  // namespace

std::string vformatC(const char* format, va_list args) {
    CLocaleScope scope;
    va_list again;
    va_copy(again, args);
    char small[256];
    int n = std::vsnprintf(small, sizeof small, format, args);
    std::string out;
    if (n < 0) {
        out.clear();
    } else if (static_cast<size_t>(n) < sizeof small) {
        out.assign(small, static_cast<size_t>(n));
    } else {
        std::vector<char> big(static_cast<size_t>(n) + 1);
        std::vsnprintf(big.data(), big.size(), format, again);
        out.assign(big.data(), static_cast<size_t>(n));
    }
    va_end(again);
    return out;
}

std::string formatC(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string out = vformatC(format, args);
    va_end(args);
    return out;
}

bool isSingleFloatFormat(std::string_view f) {
    int conversions = 0;
    for (size_t i = 0; i < f.size(); ++i) {
        if (f[i] == '\0') return false;
        if (f[i] != '%') continue;
        ++i;
        if (i < f.size() && f[i] == '%') continue;
        while (i < f.size() && (f[i] == '-' || f[i] == '+' || f[i] == ' ' || f[i] == '#' || f[i] == '0')) ++i;
        if (!skipShortNumber(f, i)) return false;
        if (i < f.size() && f[i] == '.') {
            ++i;
            size_t start = i;
            if (!skipShortNumber(f, i) || i == start) return false;
        }
        if (i >= f.size()) return false;
        switch (f[i]) {
            case 'e': case 'E': case 'f': case 'F': case 'g': case 'G': case 'a': case 'A':
                ++conversions;
                break;
            default:
                return false;
        }
    }
    return conversions == 1;
}

std::string formatFloat(std::string_view format, double value) {
    if (!isSingleFloatFormat(format)) return std::string(format);
    std::string f(format);  // needs its terminator
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    return formatC(f.c_str(), value);
#pragma GCC diagnostic pop
}

double floatValue(std::string_view text) {
    size_t i = 0, n = text.size();
    while (i < n && isSpace(text[i])) ++i;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    size_t numberStart = i;
    size_t digits = 0;
    while (i < n && isDigit(text[i])) ++i, ++digits;
    if (i < n && text[i] == '.') {
        ++i;
        while (i < n && isDigit(text[i])) ++i, ++digits;
    }
    if (digits == 0) return 0.0;
    // An exponent counts only when at least one digit follows it.
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        size_t j = i + 1;
        if (j < n && (text[j] == '+' || text[j] == '-')) ++j;
        if (j < n && isDigit(text[j])) {
            while (j < n && isDigit(text[j])) ++j;
            i = j;
        }
    }
    // from_chars takes no leading '+', so the sign is applied here.
    double value = 0.0;
    auto [end, ec] = std::from_chars(text.data() + numberStart, text.data() + i, value, std::chars_format::general);
    (void)end;
    if (ec == std::errc::result_out_of_range) {
        // strtod under the C locale answers the infinity or the underflowed value.
        std::string copy(text.substr(numberStart, i - numberStart));
        CLocaleScope scope;
        value = std::strtod(copy.c_str(), nullptr);
    } else if (ec != std::errc()) {
        return 0.0;
    }
    return negative ? -value : value;
}

}  // namespace vx
