/*
 * Tests opening-range extraction from bars and the decimal readers: parse_decimal on raw text,
 * json_decimal_number on JSON values, and get_decimal_number on an object key. Bars are built with
 * the leadership_fixture helpers bar_at, at and ohlc.
 */
#include <halvorn/core/json.h>
#include <halvorn/core/numbers.h>
#include <halvorn/core/tickers.h>

#include "leadership_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace halvorn;
using namespace leadership_fixture;

TEST(OpeningRangeBars, NineThirtyThroughNineFortyFourFiftyNine)
{
    std::vector<Bar> bars = {
        bar_at(at(9, 29), ohlc(1, 200, 0.5, 1)),
        bar_at(at(9, 30), ohlc(1, 10, 5, 1)),
        bar_at(at(9, 37), ohlc(1, std::nan(""), 4, 1)),
        bar_at(at(9, 44, 59), ohlc(1, 12, std::nan(""), 1)),
        bar_at(at(9, 45), ohlc(1, 300, 0.1, 1)),
    };
    // Only the 9:30, 9:37 and 9:44:59 bars count, and NaN prices are skipped. The high 12 comes
    // from 9:44:59 and the low 4 from 9:37; the 200/0.5 at 9:29 and the 300/0.1 at 9:45 are
    // ignored.
    auto range = opening_range_bars(bars);
    ASSERT_TRUE(range);
    EXPECT_EQ(range->high, 12);
    EXPECT_EQ(range->low, 4);

    // Only the 9:45 bar remains, so there is no range, the same as with no bars.
    EXPECT_FALSE(opening_range_bars(std::span(bars).subspan(4)));
    EXPECT_FALSE(opening_range_bars({}));
    // Only NaN prices: the bars are there, so the range is the starting infinities.
    std::vector<Bar> nan_only = { bar_at(at(9, 31), ohlc(1, std::nan(""), std::nan(""), 1)) };
    EXPECT_EQ(opening_range_bars(nan_only)->high, -INFINITY);
}

TEST(DecimalReading, DigitsOnlyNoWordsNoHex)
{
    struct Case {
        const char* text;
        std::optional<double> value;
    };
    const Case cases[] = {
        { "1.25", 1.25 }, { "-0.5", -0.5 }, { "+3", 3 }, { "1e-1", 0.1 }, { ".5", 0.5 }, { "5.", 5 },
        { "inf", std::nullopt }, { "-Infinity", std::nullopt }, { "nan", std::nullopt }, { "NaN", std::nullopt },
        { "0x1p3", std::nullopt }, { "1e999", std::nullopt }, { "", std::nullopt }, { " 1", std::nullopt },
        { "1,5", std::nullopt }, { "n/a", std::nullopt },
    };
    for (const Case& c : cases)
        EXPECT_EQ(parse_decimal(c.text), c.value) << c.text;

    // Unlike parse_decimal, which rejects " 1", a JSON string is trimmed of surrounding
    // whitespace, including a non-breaking space, and booleans read as 1 and 0.
    EXPECT_EQ(json_decimal_number(Json(" 1.25\u00a0")), 1.25);
    EXPECT_EQ(json_decimal_number(Json(true)), 1.0);
    EXPECT_EQ(json_decimal_number(Json(false)), 0.0);
    EXPECT_EQ(json_decimal_number(Json(7)), 7.0);
    EXPECT_EQ(json_decimal_number(Json(nullptr)), std::nullopt);
    EXPECT_EQ(json_decimal_number(Json::array({ 1 })), std::nullopt);
    EXPECT_EQ(json_decimal_number(Json(std::nan(""))), std::nullopt);
    EXPECT_EQ(get_decimal_number(Json::parse(R"({"Gap %":"0.1"})"), "Gap %"), 0.1);
    // Key lookup is exact, so "gap" does not find "Gap %".
    EXPECT_EQ(get_decimal_number(Json::parse(R"({"Gap %":"0.1"})"), "gap"), std::nullopt);
}
