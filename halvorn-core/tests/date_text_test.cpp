/*
 * Checks the English date and clock text helpers against fixed strings: long dates with
 * zero-padded day and four-digit year, short month-day text, weekday and month names, and the
 * padded twelve-hour clock.
 */
#include <halvorn/core/date_text.h>

#include <gtest/gtest.h>

namespace {

using namespace halvorn;
using namespace date::literals;

TEST(DateText, EnglishNamesWhateverTheLocale)
{
    EXPECT_EQ(long_date_text(2026_y / 12 / 14), "Monday, December 14 2026");
    EXPECT_EQ(long_date_text(2026_y / 6 / 5), "Friday, June 05 2026");
    EXPECT_EQ(long_date_text(2028_y / 2 / 29), "Tuesday, February 29 2028");
    EXPECT_EQ(long_date_text(date::year { 1 } / 1 / 1), "Monday, January 01 0001");
    EXPECT_EQ(month_day_text(2026_y / 12 / 3), "Dec 03");
    EXPECT_EQ(month_day_text(2026_y / 5 / 31), "May 31");
    EXPECT_EQ(weekday_name(date::Sunday), "Sunday");
    EXPECT_EQ(month_abbreviation(date::September), "Sep");
}

TEST(DateText, TwelveHourClockKeepsItsLeadingZero)
{
    struct Case {
        std::int32_t seconds;
        char const* text;
    };
    // Midnight reads as 12 AM and noon as 12 PM, while hours one to nine keep their zero: 13:05
    // gives 01:05 PM.
    for (Case const& c : { Case { clock_seconds(8, 15), "08:15 AM" }, Case { 0, "12:00 AM" },
             Case { clock_seconds(0, 5, 59), "12:05 AM" }, Case { clock_seconds(12, 0), "12:00 PM" },
             Case { clock_seconds(13, 5), "01:05 PM" }, Case { clock_seconds(23, 59, 59), "11:59 PM" } })
        EXPECT_EQ(clock_text_12h_padded(c.seconds), c.text) << c.seconds;
}

}
