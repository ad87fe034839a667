/*
 * Formats dates and clock times as English text using fixed weekday and month name tables.
 * Out-of-range inputs fall back to the first table entry instead of indexing past the end.
 */
#include <halvorn/core/date_text.h>

#include <fmt/format.h>

#include <array>

namespace halvorn {

namespace {

constexpr std::array<std::string_view, 7> WEEKDAYS { "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday",
    "Saturday" };
constexpr std::array<std::string_view, 12> MONTHS { "January", "February", "March", "April", "May", "June", "July",
    "August", "September", "October", "November", "December" };

std::size_t month_index(date::month month)
{
    auto const m = static_cast<unsigned>(month);
    // Month values outside 1–12 map to index 0, January.
    return m >= 1 && m <= 12 ? m - 1 : 0;
}

}

std::string_view weekday_name(date::weekday day)
{
    auto const d = day.c_encoding();
    // c_encoding counts Sunday as 0, matching the table order.
    return d < WEEKDAYS.size() ? WEEKDAYS[d] : WEEKDAYS[0];
}

std::string_view month_name(date::month month)
{
    return MONTHS[month_index(month)];
}

std::string_view month_abbreviation(date::month month)
{
    // The first three letters of the full name, e.g. "Sep".
    return MONTHS[month_index(month)].substr(0, 3);
}

std::string long_date_text(Date day)
{
    // Day is zero-padded to two digits and year to four, with the weekday derived through
    // sys_days.
    return fmt::format("{}, {} {:02} {:04}", weekday_name(date::weekday { date::sys_days { day } }),
        month_name(day.month()), static_cast<unsigned>(day.day()), static_cast<int>(day.year()));
}

std::string month_day_text(Date day)
{
    return fmt::format("{} {:02}", month_abbreviation(day.month()), static_cast<unsigned>(day.day()));
}

std::string clock_text_12h_padded(std::int32_t seconds_since_midnight)
{
    // Wraps into 0–1439 minutes, so -60 seconds gives minute 1439, "11:59 PM". Division truncates,
    // so -30 seconds gives "12:00 AM".
    auto const minutes = ((seconds_since_midnight / 60) % 1440 + 1440) % 1440;
    int const hour = minutes / 60;
    // Hour 0 prints as 12 AM and hour 12 as 12 PM.
    int const hour_12 = hour % 12 == 0 ? 12 : hour % 12;
    return fmt::format("{:02}:{:02} {}", hour_12, minutes % 60, hour < 12 ? "AM" : "PM");
}

}
