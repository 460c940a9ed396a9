/*
 * Holds a moment as a double counted from the 2001 reference date, reads the clock, archives the
 * number and prints it as a UTC calendar date. Printing first shifts to the 1970 epoch, then
 * splits the value into days, time of day and milliseconds.
 */
#include "platform/Date.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>

#include "platform/Class.h"
#include "platform/TypedArchiver.h"
#include "platform/TypedUnarchiver.h"

namespace vx {

VX_DEFINE_CLASS_NAMED(Date, "NSDate", Object, 0)

double Date::currentTimeIntervalSinceReferenceDate() {
    using namespace std::chrono;
    // The clock is cut to whole microseconds before the shift to the reference date.
    const auto us = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    return static_cast<double>(us) / 1e6 - kUnixToReference;
}

Ref<Date> Date::now() { return make<Date>(currentTimeIntervalSinceReferenceDate()); }

void Date::encodeWithCoder(TypedArchiver& coder) const { coder.encodeDouble(seconds_); }

void Date::initWithCoder(TypedUnarchiver& coder) { seconds_ = coder.decodeDouble(); }

bool Date::isEqual(const Object& other) const {
    if (this == &other) return true;
    const auto* d = as<Date>(&other);
    return d && d->seconds_ == seconds_;
}

// Negative zero equals zero in isEqual, so both must hash alike.
size_t Date::hash() const noexcept { return std::hash<double>()(seconds_ == 0 ? 0.0 : seconds_); }

std::string Date::description() const {
    const double unix = timeIntervalSince1970();
    // Beyond about ±292 million years the calendar arithmetic below would overflow.
    if (!std::isfinite(unix) || std::fabs(unix) > 9e15) return "<date " + std::to_string(seconds_) + ">";
    // Rounding down keeps the fraction from being negative: -0.25 becomes second -1 plus 750
    // milliseconds.
    const double whole = std::floor(unix);
    auto secs = static_cast<int64_t>(whole);
    int millis = static_cast<int>(std::lround((unix - whole) * 1000.0));
    // A fraction such as .9996 rounds to 1000, which has to carry into the next second.
    if (millis == 1000) { millis = 0; ++secs; }
    int64_t days = secs / 86400;
    int64_t rem = secs % 86400;
    // Division truncates towards zero, so second -1 gives day 0 and remainder -1; this turns it
    // into day -1 at 23:59:59.
    if (rem < 0) { rem += 86400; --days; }
    // Civil date from days since 1970-01-01 (proleptic Gregorian calendar).
    days += 719468;
    // Days now count from 1 March of year 0, in eras of 400 years or 146097 days. The subtraction
    // for negative days makes the division round down.
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t doe = days - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March, so the leap day ends the year, and January and February belong to
    // the next calendar year. For 1 January 1970, days is 719468, era 4, doe 135080, yoe 369, doy
    // 306 and mp 10, which gives day 1, month 1 and year 369 + 1600 + 1.
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t day = doy - (153 * mp + 2) / 5 + 1;
    const int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    char buf[96];
    if (millis)
        std::snprintf(buf, sizeof buf, "%04lld-%02lld-%02lld %02lld:%02lld:%02lld.%03d +0000", (long long)year,
                      (long long)month, (long long)day, (long long)(rem / 3600), (long long)(rem / 60 % 60),
                      (long long)(rem % 60), millis);
    else
        std::snprintf(buf, sizeof buf, "%04lld-%02lld-%02lld %02lld:%02lld:%02lld +0000", (long long)year,
                      (long long)month, (long long)day, (long long)(rem / 3600), (long long)(rem / 60 % 60),
                      (long long)(rem % 60));
    return buf;
}

}  // namespace vx
