/*
 * Pins down the text produced for numbers and the count of decimals chosen for a value. A
 * parameterised suite covers rounding to a fixed number of decimals, and plain tests cover the
 * locale, non-finite values, the shortest decimal form and the bounds on decimals. The locale test
 * alone touches process-wide state, which it puts back before it ends.
 */
#include "utils/number_format.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>

namespace quarv {
namespace {

struct FormatCase {
    double value;
    int decimals;
    const char* expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FormatCase. Parameters are then printed as their expected text instead of raw bytes.
void PrintTo(const FormatCase& c, std::ostream* os) {
    *os << c.expected;
}

class FormatFixedTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatFixedTest, FormatsLikeTheDialect) {
    const FormatCase& c = GetParam();
    EXPECT_EQ(formatFixed(c.value, c.decimals), c.expected) << c.value;
}

// 0.0625 is exact in binary and lies halfway between 0.062 and 0.063, so rounding half to even
// would give 0.062 where 0.063 is wanted. 1.0005 is stored slightly below its tie and therefore
// goes down to 1.000.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormatFixedTest,
    ::testing::Values(
        // Exact binary ties round away from zero.
        FormatCase{0.0625, 3, "0.063"}, FormatCase{-0.0625, 3, "-0.063"},
        FormatCase{12000.5, 0, "12001"}, FormatCase{-12000.5, 0, "-12001"}, FormatCase{0.5, 0, "1"},
        FormatCase{2.5, 0, "3"}, FormatCase{0.125, 2, "0.13"},
        FormatCase{9.9995, 3, "9.999"},  // not a tie in binary: correctly rounded down
        FormatCase{0.9375, 3, "0.938"}, FormatCase{999.9995117187500, 3, "1000.000"},
        FormatCase{99.5, 0, "100"},
        // Everything else is the correctly rounded value.
        FormatCase{1.0005, 3, "1.000"}, FormatCase{1.0, 3, "1.000"}, FormatCase{5.0, 3, "5.000"},
        FormatCase{-1.25, 3, "-1.250"}, FormatCase{800.0, 3, "800.000"},
        FormatCase{2.0 / 3.0, 3, "0.667"}, FormatCase{-2.0 / 3.0, 3, "-0.667"},
        FormatCase{1234567.891, 3, "1234567.891"}, FormatCase{1e15, 3, "1000000000000000.000"},
        FormatCase{-98765.4321, 2, "-98765.43"}, FormatCase{0.0, 3, "0.000"},
        // Negative zero keeps its sign, so does a tiny negative value.
        FormatCase{-0.0, 3, "-0.000"}, FormatCase{-0.0001, 3, "-0.000"}, FormatCase{6.0, 2, "6.00"},
        FormatCase{12000.0, 0, "12000"}));

TEST(FormatFixed, IgnoresTheCLocale) {
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // A null locale argument only queries the setting. The returned text may be overwritten by the
    // next setlocale call, so it is copied first.
    const std::string saved = previous ? previous : "C";
    // Both locales write a decimal comma, which would show up as "1,500". If neither is installed,
    // setlocale changes nothing and the check runs under the current locale.
    if (std::setlocale(LC_NUMERIC, "fr_FR.UTF-8") == nullptr) {
        std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    }
    EXPECT_EQ(formatFixed(1.5, 3), "1.500");
    // A failed EXPECT does not leave the test, so the locale is restored in that case too.
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(FormatFixed, NonFiniteValuesAreNamed) {
    EXPECT_EQ(formatFixed(std::numeric_limits<double>::quiet_NaN(), 3), "nan");
    EXPECT_EQ(formatFixed(std::numeric_limits<double>::infinity(), 3), "inf");
    EXPECT_EQ(formatFixed(-std::numeric_limits<double>::infinity(), 3), "-inf");
}

TEST(FormatPlainDecimal, ShortestDecimalWithoutExponent) {
    // Whole numbers still get ".0", and large or small magnitudes are written out in full. One
    // third stops at 16 digits, which are enough to read the same double back.
    const std::pair<double, const char*> cases[] = {
        {0, "0.0"},
        {12, "12.0"},
        {2.5, "2.5"},
        {-3, "-3.0"},
        {0.1, "0.1"},
        {1e6, "1000000.0"},
        {1e-4, "0.0001"},
        {-2.5e-7, "-0.00000025"},
        {1.5e21, "1500000000000000000000.0"},
        {3.175, "3.175"},
        {1.0 / 3, "0.3333333333333333"},
    };
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(formatPlainDecimal(value), expected) << value;
    }
    EXPECT_EQ(formatPlainDecimal(std::numeric_limits<double>::infinity()), "inf");
}

TEST(DecimalsNeeded, EnoughToReadTheValueBackWithinTheBounds) {
    struct Case {
        double value;
        int atLeast;
        int atMost;
        int expected;
    };
    // The lower bound pads and the upper one cuts off: 6 needs no decimals but gets 2, and 3.14159
    // needs five but gets 4. Between them the value decides, as 3.175 does with 3.
    const Case cases[] = {
        {6, 2, 4, 2},     {3.175, 2, 4, 3}, {0.125, 2, 4, 3},   {1.5, 0, 4, 1},
        {12000, 0, 4, 0}, {0.2, 2, 4, 2},   {3.14159, 2, 4, 4}, {-0.0625, 0, 4, 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decimalsNeeded(c.value, c.atLeast, c.atMost), c.expected) << c.value;
    }
}

}  // namespace
}  // namespace quarv
