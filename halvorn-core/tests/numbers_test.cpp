/*
 * Tests the number helpers for rounding, text and parsing. round_to and fixed_text round the
 * stored binary value with ties to even. float_text, format_g, shortest_plain_text and
 * float_debug_text each render doubles in their own style. parse_f64 and parse_i64 accept only
 * whole strings, and trunc_i64 saturates at the int64 limits. Non-finite and negative-zero inputs
 * are checked throughout.
 */
#include <halvorn/core/numbers.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <utility>
#include <limits>

namespace {

using halvorn::float_text;
using halvorn::format_g;
using halvorn::round_to;

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double quiet_nan = std::numeric_limits<double>::quiet_NaN();

struct RoundCase {
    double x;
    int decimals;
    double expected;
};

TEST(RoundTo, ExactValueTiesToEvenSignKept)
{
    // 1.005 becomes 1.0 because its double lies just under 1.005. 0.125 and 0.375 are exact ties
    // and go to the even digit, giving 0.12 and 0.38, as 2.5 goes to 2 and 3.5 to 4.
    const RoundCase cases[] = {
        {1.005, 2, 1.0},   {0.125, 2, 0.12},   {0.375, 2, 0.38},     {2.5, 0, 2.0},
        {3.5, 0, 4.0},     {-2.5, 0, -2.0},    {123.456, 1, 123.5},  {1e-320, 2, 0.0},
        {1.23456, 4, 1.2346}, {-1.23456, 3, -1.235}, {99.995, 2, 100.0}, {0.5, 0, 0.0},
        {1e300, 2, 1e300}, {-1.7976931348623157e308, 0, -1.7976931348623157e308},
    };
    for (const auto& c : cases)
        EXPECT_EQ(round_to(c.x, c.decimals), c.expected) << c.x << " to " << c.decimals;
}

TEST(RoundTo, NegativeZeroAndNonFinite)
{
    // Small negatives and -0.0 round to a zero that keeps its minus sign, while 0.004 gives
    // positive zero.
    for (double x : {-0.001, -0.004, -0.0}) {
        double r = round_to(x, 2);
        EXPECT_EQ(r, 0.0);
        EXPECT_TRUE(std::signbit(r)) << x;
    }
    EXPECT_FALSE(std::signbit(round_to(0.004, 2)));
    EXPECT_TRUE(std::isnan(round_to(quiet_nan, 2)));
    EXPECT_EQ(round_to(inf, 2), inf);
    EXPECT_EQ(round_to(-inf, 0), -inf);
}

TEST(FloatText, CellTextOfFloats)
{
    // Integral values below 1e16 keep ".0", as in 1e15 and 9999999999999998.0, while from 1e16 up
    // the digits show without it. Small values stay positional and digits are the shortest that
    // read back. NaN of either sign prints "nan".
    const std::pair<double, std::string> cases[] = {
        {5.0, "5.0"},
        {-3.0, "-3.0"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {0.1, "0.1"},
        {2.25, "2.25"},
        {2.5e-7, "0.00000025"},
        {1e16, "10000000000000000"},
        {9999999999999998.0, "9999999999999998.0"},
        {0.30000000000000004, "0.30000000000000004"},
        {-123.456, "-123.456"},
        {1.5e17, "150000000000000000"},
        {1e15, "1000000000000000.0"},
        {-1e16, "-10000000000000000"},
        {4.420091051134939e16, "44200910511349390"},
        {1e21, "1000000000000000000000"},
        {1e23, "100000000000000000000000"},
        {-1e23, "-100000000000000000000000"},
        {1.7976931348623157e308, "17976931348623157" + std::string(292, '0')},
        {inf, "inf"},
        {-inf, "-inf"},
        {quiet_nan, "nan"},
        {-quiet_nan, "nan"},
    };
    for (const auto& [x, expected] : cases)
        EXPECT_EQ(float_text(x), expected);
}

TEST(FormatG, SixSignificantDigits)
{
    // The cases match C printf %g: six significant digits, exponent form once the exponent is
    // below -4 or at least 6, and trailing zeros dropped. 999999.5 rounds up to seven digits and
    // so becomes 1e+06.
    const std::pair<double, const char*> cases[] = {
        {0.0001234, "0.0001234"},
        {123456.7, "123457"},
        {1.5, "1.5"},
        {100.0, "100"},
        {0.30000000000000004, "0.3"},
        {-1234.567, "-1234.57"},
        {999999.4, "999999"},
        {1.5e7, "1.5e+07"},
        {0.00001, "1e-05"},
        {1.234e-5, "1.234e-05"},
        {123456789.0, "1.23457e+08"},
        {1.23456789e100, "1.23457e+100"},
        {999999.5, "1e+06"},
        {0.0001, "0.0001"},
        {100000.0, "100000"},
        {1000000.0, "1e+06"},
        {0.0, "0"},
        {-0.0, "-0"},
        {quiet_nan, "nan"},
        {inf, "inf"},
        {-inf, "-inf"},
        {2.5, "2.5"},
        {0.000099999, "9.9999e-05"},
    };
    for (const auto& [x, expected] : cases)
        EXPECT_EQ(format_g(x), expected) << x;
}

TEST(TrimFractionZeros, Cases)
{
    // Only zeros after a decimal point are removed, then a bare point. "100" has no point and is
    // kept, and exponent text is left alone.
    const std::pair<const char*, const char*> cases[] = {
        {"1.50000", "1.5"}, {"10.000", "10"}, {"0.000", "0"}, {"100", "100"}, {"", ""}, {"1e+06", "1e+06"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(halvorn::trim_fraction_zeros(text), expected);
}

TEST(FixedText, DecimalsAndSign)
{
    // 0.125 gives 0.12 and 1234.5 gives 1234, the same ties to even as round_to. -0.001 keeps its
    // minus, and NaN prints "NaN", unlike float_text. The signed form puts + on zero and inf but
    // no sign on NaN.
    EXPECT_EQ(halvorn::fixed_text(1.5, 2), "1.50");
    EXPECT_EQ(halvorn::fixed_text(0.125, 2), "0.12");
    EXPECT_EQ(halvorn::fixed_text(-0.001, 2), "-0.00");
    EXPECT_EQ(halvorn::fixed_text(1234.5, 0), "1234");
    EXPECT_EQ(halvorn::fixed_text(quiet_nan, 2), "NaN");
    EXPECT_EQ(halvorn::fixed_text(-inf, 2), "-inf");
    EXPECT_EQ(halvorn::signed_fixed_text(1.5, 2), "+1.50");
    EXPECT_EQ(halvorn::signed_fixed_text(0.0, 1), "+0.0");
    EXPECT_EQ(halvorn::signed_fixed_text(-0.25, 2), "-0.25");
    EXPECT_EQ(halvorn::signed_fixed_text(inf, 2), "+inf");
    EXPECT_EQ(halvorn::signed_fixed_text(quiet_nan, 2), "NaN");
}

TEST(ParseF64, AcceptsWholeDecimalTextsOnly)
{
    // Overflow gives ±inf and underflow gives 0, including a long zero string whose only 1 lies
    // far below the smallest double.
    const std::pair<const char*, double> good[] = {
        {"1.5", 1.5},     {"-2", -2.0},  {"+3.25", 3.25}, {".5", 0.5},     {"5.", 5.0},
        {"1e3", 1000.0},  {"1E-2", 0.01}, {"inf", inf},   {"-Infinity", -inf}, {"1e400", inf},
        {"-1e400", -inf}, {"1e-400", 0.0}, {"0.00000000000000000000000000000000000000000000000000000"
                                             "00000000000000000000000000000000000000000000000000000"
                                             "00000000000000000000000000000000000000000000000000000"
                                             "00000000000000000000000000000000000000000000000000000"
                                             "00000000000000000000000000000000000000000000000000000"
                                             "00000000000000000000000000000000000000000000000000000"
                                             "000000000000000000000000000000000000000000000000001", 0.0},
    };
    for (const auto& [text, expected] : good) {
        auto value = halvorn::parse_f64(text);
        ASSERT_TRUE(value.has_value()) << text;
        EXPECT_EQ(*value, expected) << text;
    }
    EXPECT_TRUE(std::isnan(halvorn::parse_f64("NaN").value()));
    // Rejected: surrounding space, trailing junk, doubled signs, hex, nan with a payload, and a
    // sign or exponent with no digits.
    for (const char* bad : {"", " 1", "1 ", "abc", "1.5x", "+-1", "--1", "0x10", "nan(1)", "+", "-", "1e", "e5"})
        EXPECT_FALSE(halvorn::parse_f64(bad).has_value()) << bad;
}

TEST(ParseI64, Cases)
{
    EXPECT_EQ(halvorn::parse_i64("42"), 42);
    EXPECT_EQ(halvorn::parse_i64("-7"), -7);
    EXPECT_EQ(halvorn::parse_i64("+7"), 7);
    // 99999999999999999999 exceeds int64 and is refused rather than wrapped.
    for (const char* bad : {"", "+-1", "1.0", " 1", "99999999999999999999", "x"})
        EXPECT_FALSE(halvorn::parse_i64(bad).has_value()) << bad;
}

}

namespace {

TEST(RoundTo, ManyDecimalsAndHugeValues)
{
    EXPECT_EQ(halvorn::round_to(0.1, 200), 0.1);
    EXPECT_EQ(halvorn::round_to(-1.7976931348623157e308, 150), -1.7976931348623157e308);
    EXPECT_EQ(halvorn::round_to(4.9e-324, 400), 4.9e-324);
    EXPECT_EQ(halvorn::round_to(2.5, -1), 2.0); // a negative count means none
    // The largest double has 309 integer digits, plus the point and two decimals, making 312
    // characters.
    EXPECT_EQ(halvorn::fixed_text(1.7976931348623157e308, 2).size(), 312u);
}

}

namespace {

TEST(TruncI64, CutsTowardZeroAndSaturates)
{
    constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t min = std::numeric_limits<std::int64_t>::min();
    // 2^63 saturates to max, while 9223372036854774784, the largest double below it, converts
    // exactly. NaN becomes 0.
    const std::pair<double, std::int64_t> cases[] = {
        { 2.9, 2 }, { -2.9, -2 }, { -0.8, 0 }, { 0.0, 0 }, { 25.999999999999943, 25 },
        { std::numeric_limits<double>::quiet_NaN(), 0 }, { inf, max }, { -inf, min }, { 1e300, max }, { -1e300, min },
        { 9223372036854775808.0, max }, { -9223372036854775808.0, min }, { 9223372036854774784.0, 9223372036854774784 },
    };
    for (auto [x, expected] : cases)
        EXPECT_EQ(halvorn::trunc_i64(x), expected) << x;
    EXPECT_EQ(halvorn::clamp_i64(26, -25, 25), 25);
    EXPECT_EQ(halvorn::clamp_i64(min, 0, 100), 0);
    EXPECT_EQ(halvorn::clamp_i64(-3, -25, 25), -3);
}

}

TEST(ShortestPlainText, PositionalWithoutTrailingZeros)
{
    // Integers drop ".0" (186, not 186.0), 0.00001 stays positional, and NaN prints "NaN".
    std::pair<double, char const*> const cases[] = {
        { 185.5, "185.5" }, { 0.42, "0.42" }, { 186.0, "186" }, { -1.25, "-1.25" }, { 0.0, "0" },
        { 0.00001, "0.00001" }, { 1e16, "10000000000000000" }, { 4.420091051134939e16, "44200910511349390" },
        { -1e23, "-100000000000000000000000" }, { 0.1 + 0.2, "0.30000000000000004" },
        { std::numeric_limits<double>::quiet_NaN(), "NaN" }, { inf, "inf" }, { -inf, "-inf" },
    };
    for (auto const& [x, text] : cases)
        EXPECT_EQ(halvorn::shortest_plain_text(x), text) << text;
}

TEST(FloatDebugText, OneDecimalAtLeastAndExponentAtTheEnds)
{
    // Below 1e-4 and from 1e16 up the text switches to exponent form, with no plus sign or zero
    // padding.
    std::pair<double, char const*> const cases[] = {
        { 185.5, "185.5" }, { 1.0, "1.0" }, { 186.0, "186.0" }, { 0.0, "0.0" }, { -0.0, "-0.0" },
        { 0.0001, "0.0001" }, { 0.00001, "1e-5" }, { -0.000015, "-1.5e-5" }, { 9999999999999998.0, "9999999999999998.0" },
        { 1e16, "1e16" }, { 1.5e16, "1.5e16" }, { 1e300, "1e300" }, { std::numeric_limits<double>::quiet_NaN(), "NaN" }, { inf, "inf" }, { -inf, "-inf" },
    };
    for (auto const& [x, text] : cases)
        EXPECT_EQ(halvorn::float_debug_text(x), text) << text;
    EXPECT_EQ(halvorn::optional_float_debug_text(186.0), "Some(186.0)");
    EXPECT_EQ(halvorn::optional_float_debug_text(std::nullopt), "None");
}
