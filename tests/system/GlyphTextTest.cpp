// Formats with one number and fonts found by name.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "GlyphTestSupport.h"
#include "system/GlyphText.h"

namespace vx {
namespace {

using glyphtext::formatWithNumber;

TEST(GlyphText, OnlyFormatsOfOneFloatingPointNumberAreApplied) {
    struct Case {
        const char* format;
        double value;
        const char* text;
    };
    const Case cases[] = {
        {"%.0f km", 12, "12 km"},
        {"%5.2f%%", 3.14159, " 3.14%"},
        {"%+e", 1500, "+1.500000e+03"},
        {"%g", 0.5, "0.5"},
        {"no number", 1, "no number"},
        {"100%%", 1, "100%%"},             // no conversion: not a format
        {"%s", 1, "%s"},                   // a string conversion would read a pointer
        {"%n%f", 1, "%n%f"},               // a write through the argument
        {"%f and %f", 1, "%f and %f"},     // two numbers for one
        {"%d", 1, "%d"},                   // an integer conversion of a double
        {"%999f", 1, "%999f"},             // a width past 99
        {"%.123f", 1, "%.123f"},
        {"%", 1, "%"},
        {"%lf", 1, "%lf"},
    };
    for (const Case& c : cases) EXPECT_EQ(formatWithNumber(c.format, c.value), c.text) << c.format;
}

TEST(GlyphText, NumbersAreWrittenWithAPointWhateverTheProcessLocale) {
    // A German locale compiled for this test alone (the machine may have none installed).
    const std::string dir = testing::TempDir() + "glyph-locale";
    const std::string command = "mkdir -p '" + dir + "' && localedef -i de_DE -f UTF-8 '" + dir + "/de_DE.UTF-8' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) GTEST_SKIP() << "localedef or the de_DE locale source is missing";
    setenv("LOCPATH", dir.c_str(), 1);
    const std::string keep = std::setlocale(LC_NUMERIC, nullptr);
    ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr);
    char comma[16];
    std::snprintf(comma, sizeof comma, "%.1f", 0.5);
    EXPECT_STREQ(comma, "0,5");  // the locale is in force
    EXPECT_EQ(formatWithNumber("%.1f", 0.5), "0.5");
    std::setlocale(LC_NUMERIC, keep.c_str());
    unsetenv("LOCPATH");
}

TEST(GlyphText, FontsAreFoundByFamilyOrFamilyAndStyleWithTheRegularFallback) {
    vxtest::ensureGuiApplication();
    bool substituted = true;
    auto sans = glyphtext::fontNamed("DejaVu Sans", &substituted);
    ASSERT_TRUE(sans) << "fonts-dejavu-core is not installed";
    EXPECT_FALSE(substituted);
    EXPECT_EQ(sans->family(), "DejaVu Sans");
    EXPECT_EQ(sans->pixelSize(), 72);

    auto bold = glyphtext::fontNamed("DejaVu Sans Bold", &substituted);
    ASSERT_TRUE(bold);
    EXPECT_FALSE(substituted);
    EXPECT_EQ(bold->family(), "DejaVu Sans");
    EXPECT_TRUE(bold->bold());

    auto regular = glyphtext::fontNamed("DejaVu Sans Regular", &substituted);
    ASSERT_TRUE(regular);
    EXPECT_TRUE(substituted);
    EXPECT_EQ(regular->family(), "DejaVu Sans");

    EXPECT_FALSE(glyphtext::fontNamed("No Such Font XYZ"));
    EXPECT_FALSE(glyphtext::fontNamed("No Such Font Regular"));
    EXPECT_FALSE(glyphtext::fontNamed("Regular"));
}

}  // namespace
}  // namespace vx
