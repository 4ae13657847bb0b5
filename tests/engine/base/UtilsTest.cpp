#include "engine/base/Utils.h"

#include "tests/support/CommaLocale.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace
{

struct AtofCase
{
    std::string text;
    double expected;
};

TEST(UtilsAtof, ConvertsLikeTheCLibraryInTheCLocale)
{
    const double inf = std::numeric_limits<double>::infinity();
    const AtofCase cases[] = {
        {"0", 0.0},
        {"42", 42.0},
        {"1.5", 1.5},
        {"-2.25", -2.25},
        {"+3.5", 3.5},
        {" \t\n\v\f\r7.25", 7.25},
        {"12abc", 12.0},
        {"1.5.5", 1.5},
        {".5", 0.5},
        {"5.", 5.0},
        {"1e3", 1000.0},
        {"2.5E-2", 0.025},
        {"1e", 1.0},
        {"1e+", 1.0},
        {"0x1p3", 8.0},
        {"0X1A", 26.0},
        {"-0x.8p1", -1.0},
        {"0x", 0.0},
        {"0xg", 0.0},
        {"abc", 0.0},
        {"", 0.0},
        {"-", 0.0},
        {".", 0.0},
        {"+-1", 0.0},
        {"--1", 0.0},
        {"- 1", 0.0},
        {"inf", inf},
        {"-Infinity", -inf},
        {"INFx", inf},
        {"1e400", inf},
        {"-1e400", -inf},
        {"0.01e400", inf},
        {"100e-400", 0.0},
        {"1e-400", 0.0},
        {"10000000000e-330", 1e-320},
        {"0x1p2000", inf},
        {"0x1p-2000", 0.0},
    };
    ASSERT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    for (const AtofCase& c : cases)
    {
        // The C library in the C locale is the reference for every row.
        EXPECT_EQ(std::strtod(c.text.c_str(), nullptr), c.expected) << '"' << c.text << '"';
        EXPECT_EQ(ax::utils::atof(c.text.c_str()), c.expected) << '"' << c.text << '"';
    }
}

TEST(UtilsAtof, NullGivesZero)
{
    EXPECT_EQ(ax::utils::atof(nullptr), 0.0);
}

TEST(UtilsAtof, NotANumberKeepsItsSign)
{
    for (const char* text : {"nan", "NAN", "nan(123)", "  +nan"})
    {
        double v = ax::utils::atof(text);
        EXPECT_TRUE(std::isnan(v)) << text;
        EXPECT_FALSE(std::signbit(v)) << text;
    }
    double negative = ax::utils::atof("-nan");
    EXPECT_TRUE(std::isnan(negative));
    EXPECT_TRUE(std::signbit(negative));
    EXPECT_TRUE(std::signbit(ax::utils::atof("-0")));
}

TEST(UtilsAtof, ReadsAtMostSevenDigitsAfterThePoint)
{
    EXPECT_EQ(ax::utils::atof("1.123456789"), 1.1234567);
    EXPECT_EQ(ax::utils::atof("-0.99999999"), -0.9999999);
    EXPECT_EQ(ax::utils::atof("1.1234567"), 1.1234567);
    // The cut also drops an exponent written after the seventh digit.
    EXPECT_EQ(ax::utils::atof("1.12345678e5"), 1.1234567);
    EXPECT_EQ(ax::utils::atof("1.5e5"), 150000.0);
}

TEST(UtilsAtof, ReadsAtMostTheFirst255Bytes)
{
    // 300 digits: only the first 255 are read.
    std::string digits(300, '1');
    double expected = std::strtod(std::string(255, '1').c_str(), nullptr);
    EXPECT_EQ(ax::utils::atof(digits.c_str()), expected);

    // A point at offset 246 keeps 7 digits, though 8 would fit in 255 bytes.
    std::string early = std::string(246, '0') + ".123456789";
    EXPECT_EQ(ax::utils::atof(early.c_str()), 0.1234567);
    // A point at offset 248 is past the cut; the 255-byte limit leaves 6 digits.
    std::string late = std::string(248, '0') + ".123456789";
    EXPECT_EQ(ax::utils::atof(late.c_str()), 0.123456);
}

TEST(UtilsAtof, IgnoresTheProcessLocale)
{
    vorn::test::CommaLocale locale;
    if (!locale.active())
        GTEST_SKIP() << "no locale with ',' as decimal point could be selected";
    // The C library reads only up to the point here; the engine does not.
    ASSERT_EQ(std::strtod("1.5", nullptr), 1.0);
    EXPECT_EQ(ax::utils::atof("1.5"), 1.5);
    EXPECT_EQ(ax::utils::atof("1,5"), 1.0);
    EXPECT_EQ(ax::utils::atof("-0x1.8p1"), -3.0);
}

} // namespace
