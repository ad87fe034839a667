#pragma once

// Dates and clock times in the report's English forms, never the locale's.

#include <halvorn/core/ny_time.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace halvorn {

// "Monday", "January": full English names (weekday 0 is Sunday, month 1 is January).
std::string_view weekday_name(date::weekday day);
std::string_view month_name(date::month month);
// "Jan" ... "Dec".
std::string_view month_abbreviation(date::month month);

// "%A, %B %d %Y": "Monday, December 14 2026" (day zero-padded, no comma after it).
std::string long_date_text(Date day);
// "%b %d": "Dec 03".
std::string month_day_text(Date day);
// "%I:%M %p" of whole seconds since midnight: "08:15 AM", "12:00 PM", "12:05 AM".
std::string clock_text_12h_padded(std::int32_t seconds_since_midnight);

}
