#include <halvorn/pipeline/time_of_day.h>

#include <halvorn/core/clock_scan.h>
#include <halvorn/core/ny_time.h>
#include <halvorn/core/text.h>

#include <cstdint>

namespace halvorn {

namespace {

using std::chrono::nanoseconds;

// The strftime-style forms skip white space before a number and read one or two digits, as the
// date-time library does. No leap second.
ClockScan strftime_scan(std::string_view text)
{
    return ClockScan { text, true };
}

// Each form reads the whole text or gives nothing. The clock time is returned as written: with an
// offset it is already the time in the text's own offset.
std::optional<nanoseconds> date_time(std::string_view text, char separator, bool with_seconds, bool with_fraction,
    bool with_offset)
{
    auto s = strftime_scan(text);
    if (!s.date(1, 1))
        return std::nullopt;
    if (separator == ' ')
        s.space();
    else if (!s.literal(separator))
        return std::nullopt;
    return s.clock_to_end({ with_seconds, with_fraction, with_offset });
}

}

std::string format_time_12h(std::chrono::nanoseconds time_of_day)
{
    auto const whole = std::chrono::floor<std::chrono::minutes>(time_of_day).count();
    auto const minutes = (whole % 1440 + 1440) % 1440;
    int const hour = static_cast<int>(minutes / 60);
    int const minute = static_cast<int>(minutes % 60);
    int const hour_12 = hour % 12 == 0 ? 12 : hour % 12;
    std::string text;
    if (hour_12 >= 10)
        text += std::to_string(hour_12);
    else
        text += static_cast<char>('0' + hour_12);
    text += ':';
    text += static_cast<char>('0' + minute / 10);
    text += static_cast<char>('0' + minute % 10);
    text += hour < 12 ? " AM" : " PM";
    return text;
}

std::optional<std::chrono::nanoseconds> parse_time_of_day(std::string_view text)
{
    text = trim(text);
    if (text.empty())
        return std::nullopt;
    if (auto time = rfc3339_clock_time(text))
        return time;
    // "%Y-%m-%d %H:%M:%S%z" and "%Y-%m-%d %H:%M:%S%.f%z": the fraction is optional in the second.
    if (auto time = date_time(text, ' ', true, true, true))
        return time;
    if (auto time = date_time(text, ' ', true, false, false))
        return time;
    if (auto time = date_time(text, ' ', false, false, false))
        return time;
    // "T" with seconds, with or without a fraction, and no offset: read as a plain date-time.
    if (auto time = date_time(text, 'T', true, true, false))
        return time;
    return parse_clock_time(text);
}

std::optional<std::chrono::nanoseconds> parse_clock_time(std::string_view text)
{
    if (auto time = strftime_scan(text).clock_to_end({ .with_seconds = true }))
        return time;
    if (auto seconds = parse_clock_hm(text))
        return std::chrono::seconds(*seconds);
    return std::nullopt;
}

}
