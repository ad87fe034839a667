#pragma once

// Clock times of the report library, moved between text and a time of day (nanoseconds since
// midnight, 0 up to below 24 h). No time zone is applied: a time is taken as written.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace halvorn {

// "%I:%M %p" with the leading "0"s removed: 9:30 AM, 12:05 PM, 12:10 AM. Seconds are dropped.
std::string format_time_12h(std::chrono::nanoseconds time_of_day);

// The macro report's name for the same rule.
inline std::string format_clock_12h(std::chrono::nanoseconds time_of_day)
{
    return format_time_12h(time_of_day);
}

// The clock time of a trimmed text, the whole text read by the first form that fits: a date-time
// with an offset (RFC 3339, "%Y-%m-%d %H:%M:%S%z", with an optional fraction) gives the time as
// written in its own offset; then "%Y-%m-%d %H:%M:%S", "%Y-%m-%d %H:%M", "%Y-%m-%dT%H:%M:%S" (with
// an optional fraction), "%H:%M:%S" and "%H:%M". Nothing for an empty or unreadable text.
std::optional<std::chrono::nanoseconds> parse_time_of_day(std::string_view text);

// The whole text (untrimmed) as "%H:%M:%S", else as "%H:%M"; nothing when neither fits.
std::optional<std::chrono::nanoseconds> parse_clock_time(std::string_view text);

}
