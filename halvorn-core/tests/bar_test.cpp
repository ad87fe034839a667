/*
 * Checks two bar helpers. The first is a cursor-driven walk that returns, one call at a time, the
 * bars of one date whose time of day lies inside a window. The second tells whether a number can
 * be a price.
 */
#include <halvorn/core/bar.h>

#include <gtest/gtest.h>

#include <limits>

namespace {

using namespace halvorn;
using namespace std::chrono;

Date const MONDAY { date::year { 2025 }, date::month { 3 }, date::day { 10 } };

// All four prices equal the close, so a bar is identified by its close alone. The value() call
// throws std::bad_optional_access when the local time does not exist.
Bar bar_on(Date day, int hh, int mm, int ss, double close, std::int32_t nanos = 0)
{
    return Bar { ny_from_local(day, hh, mm, ss, nanos).value(), close, close, close, close, 1 };
}

TEST(NextBarInWindow, WalksOneDateInsideBothEndsIncluded)
{
    Date const friday = add_days(MONDAY, -3);
    // Only closes 3, 4 and 5 fall inside the window. The Friday bar has the wrong date, one bar
    // sits 1 ms before 9:30, and another sits 1 ns after 16:05. Both window ends are included.
    std::vector<Bar> bars { bar_on(friday, 10, 0, 0, 1), bar_on(MONDAY, 9, 29, 59, 2, 999'000'000),
        bar_on(MONDAY, 9, 30, 0, 3), bar_on(MONDAY, 12, 0, 0, 4), bar_on(MONDAY, 16, 5, 0, 5),
        bar_on(MONDAY, 16, 5, 0, 6, 1) };
    std::size_t cursor = 0;
    std::vector<double> seen;
    while (auto bar = next_bar_in_window(bars, cursor, MONDAY, hours(9) + minutes(30), hours(16) + minutes(5)))
        seen.push_back(bar->close);
    EXPECT_EQ(seen, (std::vector<double> { 3, 4, 5 }));
    EXPECT_EQ(cursor, bars.size());

    // The cursor stops just past the bar it returned (index 1 here). A call that finds nothing
    // still runs the cursor to the end.
    cursor = 0;
    ASSERT_TRUE(next_bar_in_window(bars, cursor, friday, hours(0), hours(24)));
    EXPECT_EQ(cursor, 1u);
    EXPECT_FALSE(next_bar_in_window(bars, cursor, friday, hours(0), hours(24)));
    EXPECT_EQ(cursor, bars.size());
}

}

TEST(PossiblePrices, FiniteAndAboveZero)
{
    double const inf = std::numeric_limits<double>::infinity();
    double const nan = std::numeric_limits<double>::quiet_NaN();
    for (double price : { 0.0001, 1.0, 5000.0, 1e300 })
        EXPECT_TRUE(is_possible_price(price)) << price;
    for (double price : { 0.0, -0.0, -5.0, inf, -inf, nan })
        EXPECT_FALSE(is_possible_price(price)) << price;
}
