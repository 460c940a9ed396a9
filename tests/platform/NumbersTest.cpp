/*
 * Checks reading a leading number from text and formatting numbers into text. Tables pair each
 * input with its exact result, including malformed text and formats that must not be filled in.
 * The last test switches the process to a locale with a decimal comma and repeats some conversions
 * on two threads, expecting a decimal point throughout.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>
#include <thread>

#include "platform/Numbers.h"

TEST(Numbers, FloatValueReadsTheLeadingNumber) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* text;
        double expected;
    };
    // Blanks are skipped and the longest prefix that forms a number counts: "1e+" gives 1 because
    // its exponent has no digits, and "0x10" gives the 0 before the x. Values too large become
    // infinity, those too small 0.
    const Case cases[] = {
        {"  3.5abc", 3.5}, {"abc", 0},       {"-1e3", -1000},   {"1,5", 1},        {"", 0},
        {"+2", 2},         {".5", 0.5},      {"5.", 5},         {"1e", 1},         {"1e+", 1},
        {"2E-2x", 0.02},   {"-", 0},         {".", 0},          {"- 3", 0},        {"0x10", 0},
        {"inf", 0},        {"nan", 0},       {"\t\n\r 7", 7},   {"12abc", 12},     {"3.25e2xyz", 325},
        {"1e400", inf},    {"-1e400", -inf}, {"1e-400", 0},     {"0.1", 0.1},      {"007", 7},
    };
    for (const Case& c : cases) EXPECT_EQ(vx::floatValue(c.text), c.expected) << '"' << c.text << '"';
    // -0 compares equal to 0, so the table could not reveal a lost sign.
    EXPECT_TRUE(std::signbit(vx::floatValue("-0")));
}

TEST(Numbers, FormatFloatFillsOnlySingleFloatFormats) {
    struct Case {
        const char* format;
        double value;
        const char* expected;
    };
    // A format that asks for two values, a string or a width argument would read arguments that
    // were not passed, so it comes back unchanged. "%%" becomes "%" only beside a real conversion.
    const Case cases[] = {
        {"%f", 0.5, "0.500000"},
        {"%#3.2f", 1, "1.00"},
        {"%#2.2f", 3.14159, "3.14"},
        {"%#3.2f seconds video track", 2.5, "2.50 seconds video track"},
        {"100%% at %g", 2, "100% at 2"},
        {"%+08.3e", -1234.56, "-1.235e+03"},
        {"%-6.1f|", 2, "2.0   |"},
        // Not one floating conversion: laid out as it is.
        {"%s", 1, "%s"},
        {"%n", 1, "%n"},
        {"%f and %f", 1, "%f and %f"},
        {"%d", 1, "%d"},
        {"%lf", 1, "%lf"},
        {"%*f", 1, "%*f"},
        {"%9999f", 1, "%9999f"},
        {"%.f", 1, "%.f"},
        {"plain text", 1, "plain text"},
        {"%", 1, "%"},
        {"%%", 1, "%%"},
    };
    for (const Case& c : cases) EXPECT_EQ(vx::formatFloat(c.format, c.value), c.expected) << c.format;
    EXPECT_EQ(vx::formatC("%s-%d", "Parameter", 0), "Parameter-0");
    EXPECT_EQ(vx::formatC("%0300d", 1).size(), 300u) << "longer than the first buffer";
}

namespace {

// Sets a locale with a decimal comma for the test's duration, when the machine has one.
class CommaLocale {
public:
    CommaLocale() {
        const char* current = std::setlocale(LC_ALL, nullptr);
        // Copied because later setlocale calls may overwrite the returned text.
        previous_ = current ? current : "C";
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR.utf8"}) {
            // A name that is not installed yields null and changes nothing; a locale without the
            // comma is passed over.
            if (std::setlocale(LC_ALL, name) && std::string(std::localeconv()->decimal_point) == ",") {
                active_ = true;
                return;
            }
        }
        // The loop may have left a locale without the comma in force.
        std::setlocale(LC_ALL, previous_.c_str());
    }
    ~CommaLocale() { std::setlocale(LC_ALL, previous_.c_str()); }
    bool active() const { return active_; }

private:
    std::string previous_;
    bool active_ = false;
};

}  // namespace

TEST(Numbers, TextAndNumbersStayInTheCLocaleUnderADecimalCommaLocale) {
    CommaLocale german;
    if (!german.active()) GTEST_SKIP() << "no locale with a decimal comma installed";
    char probe[32];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    ASSERT_STREQ(probe, "1,5") << "the process locale really is in force";

    auto check = [] {
        EXPECT_EQ(vx::floatValue("1,5"), 1.0);
        EXPECT_EQ(vx::floatValue("2.5"), 2.5);
        EXPECT_EQ(vx::formatFloat("%f", 0.5), "0.500000");
        EXPECT_EQ(vx::formatFloat("%#3.2f", 1.25), "1.25");
        EXPECT_EQ(vx::formatC("%g", 0.25), "0.25");
    };
    check();
    // setlocale acts on the whole process, so this thread starts out with the comma too.
    std::thread other(check);  // a thread that never chose a locale of its own
    other.join();
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    EXPECT_STREQ(probe, "1,5") << "formatting left the caller's locale as it was";
}
