/*
 * Finds installed fonts by name and prints one number into a text. Lookups try the most literal
 * reading of a name first and looser ones after it, and each font found leaves through
 * atLayoutSize, so outlines share one scale. Formatting checks the whole text before snprintf sees
 * it, because a conversion that does not take a double would be undefined behaviour.
 */
#include "system/GlyphText.h"

#include <QFontDatabase>
#include <QStringList>
#include <cctype>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <locale.h>
#include <vector>

namespace vx::glyphtext {

namespace {

QFont atLayoutSize(QFont font) {
    font.setPixelSize(kLayoutSize);
    // The outlines as drawn, not fitted to a pixel grid.
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(true);
    return font;
}

std::optional<QFont> exactFont(const QString& name) {
    const QStringList families = QFontDatabase::families();
    // Whole family names are tried across the full list first, so "DejaVu Sans Mono", when
    // installed, is not taken for a style "Mono" of "DejaVu Sans".
    for (const QString& family : families) {
        if (family.compare(name, Qt::CaseInsensitive) == 0) {
            QFont f(family);
            return atLayoutSize(f);
        }
    }
    // A family followed by one of its styles.
    for (const QString& family : families) {
        // One family can be the prefix of another, so a family without the wanted style does not
        // end the search. "DejaVu Sans Bold" against "DejaVu Sans" leaves the style "Bold".
        if (!name.startsWith(family + QLatin1Char(' '), Qt::CaseInsensitive)) continue;
        const QString style = name.mid(family.size() + 1);
        for (const QString& s : QFontDatabase::styles(family))
            if (s.compare(style, Qt::CaseInsensitive) == 0)
                return atLayoutSize(QFontDatabase::font(family, s, kLayoutSize));
    }
    return std::nullopt;
}

// The length of a conversion "%[flags][width][.precision]c" starting at format[i] ('%'), or 0.
size_t conversionLength(const std::string& format, size_t i) {
    size_t j = i + 1;
    while (j < format.size() && std::strchr("-+ #0", format[j])) ++j;
    // Moves k past a run of digits and returns its length. No digits is fine, so "%f" and "%.f"
    // both pass.
    auto digits = [&](size_t& k) {
        const size_t start = k;
        while (k < format.size() && std::isdigit(static_cast<unsigned char>(format[k]))) ++k;
        return k - start;
    };
    if (digits(j) > 2) return 0;
    if (j < format.size() && format[j] == '.') {
        ++j;
        if (digits(j) > 2) return 0;
    }
    // The length counts the '%' and the letter: "%5.2f" at i = 0 stops with j = 4 and gives 5.
    if (j < format.size() && std::strchr("eEfFgGaA", format[j])) return j + 1 - i;
    return 0;
}

}  // namespace

std::optional<QFont> fontNamed(std::string_view name, bool* substituted) {
    if (substituted) *substituted = false;
    const QString wanted = QString::fromUtf8(name.data(), qsizetype(name.size()));
    if (auto f = exactFont(wanted)) return f;
    static constexpr std::string_view kRegular = "Regular";
    if (name.size() >= 8 && name.ends_with(kRegular)) {
        // Eight characters are "Regular" and the one before it: "Foo Regular" becomes "Foo".
        if (auto f = exactFont(wanted.left(wanted.size() - 8))) {
            if (substituted) *substituted = true;
            return f;
        }
    }
    return std::nullopt;
}

QFont systemFont() { return atLayoutSize(QFontDatabase::systemFont(QFontDatabase::GeneralFont)); }

std::string formatWithNumber(const std::string& format, double value) {
    int conversions = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') continue;
        if (i + 1 < format.size() && format[i + 1] == '%') {
            ++i;
            continue;
        }
        const size_t n = conversionLength(format, i);
        // A lone '%', "%s" or "%100f" ends here, and the text comes back unformatted even if a
        // valid conversion came earlier.
        if (n == 0) return format;
        ++conversions;
        i += n - 1;
    }
    if (conversions != 1) return format;
    // The process's locale may write decimal commas (Qt takes the user's): format in C's.
    locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
    // uselocale changes the calling thread alone, so other threads keep their locale. If no C
    // locale could be made, the current one stays in use.
    locale_t previous = c ? uselocale(c) : nullptr;
    std::string out;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // This first pass only measures: "%.2f m" with 1.5 gives 6, and the buffer takes 7 for the
    // terminator.
    const int n = std::snprintf(nullptr, 0, format.c_str(), value);
    if (n >= 0) {
        std::vector<char> buffer(size_t(n) + 1);
        std::snprintf(buffer.data(), buffer.size(), format.c_str(), value);
        out.assign(buffer.data(), size_t(n));
    }
#pragma GCC diagnostic pop
    if (c) {
        // The old locale goes back before the C one is freed, since a locale in use must not be
        // freed.
        uselocale(previous);
        freelocale(c);
    }
    return n >= 0 ? out : format;
}

}  // namespace vx::glyphtext
