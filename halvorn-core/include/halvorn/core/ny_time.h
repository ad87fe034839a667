#pragma once

// New York date-time: every clock value and bar timestamp is an instant carried with its
// America/New_York offset (standard plus daylight). Its local date is the date of the instant
// shifted by the offset; its time of day the seconds since local midnight.

#include <date/date.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace halvorn {

using UtcTime = std::chrono::sys_time<std::chrono::nanoseconds>;
using Date = date::year_month_day;

// Seconds since midnight of a clock time: clock_seconds(9, 30) is 34200.
constexpr std::int32_t clock_seconds(int hour, int minute, int second = 0)
{
    return hour * 3600 + minute * 60 + second;
}

// A clock time read as "%H:%M": one or two digits of hour (0-23), a colon, one or two digits of
// minute (0-59); white space before either number is skipped, nothing may follow the minutes.
// Seconds since midnight: "9:30" and " 09:30" give 34200; "09:30:00", "09:30 " and "24:00" nothing.
std::optional<std::int32_t> parse_clock_hm(std::string_view text);
// The same with seconds, "%H:%M:%S" (0-59 each): "9:50:00" gives 35400; "09:50" nothing.
std::optional<std::int32_t> parse_clock_hms(std::string_view text);

struct NyDateTime {
    UtcTime utc{};
    std::int32_t offset_seconds = 0; // America/New_York offset at `utc`: -18000 or -14400

    Date local_date() const;
    date::weekday weekday() const;
    // Whole seconds since local midnight, 0 ... 86399.
    std::int32_t time_of_day() const;
    // Time of day with its fraction of a second.
    std::chrono::nanoseconds time_of_day_ns() const;
    // Nanoseconds past the whole second, 0 ... 999999999.
    std::int32_t subsecond_nanos() const;
    date::local_time<std::chrono::nanoseconds> local_time() const;

    std::int64_t unix_seconds() const; // floor
    std::int64_t unix_millis() const;  // floor

    // "2025-03-10T09:30:00-04:00"; fraction digits (3, 6 or 9) only when there is a fraction.
    std::string rfc3339() const;
    // The local wall time by a strftime-style pattern ("%Y%m%d%H%M%S", "%H:%M"), whole seconds.
    std::string format(std::string_view pattern) const;

    friend auto operator<=>(const NyDateTime&, const NyDateTime&) = default;
};

// The New York date-time of an instant.
NyDateTime to_new_york(UtcTime instant);
NyDateTime ny_from_unix_seconds(std::int64_t seconds);
NyDateTime ny_from_unix_millis(std::int64_t millis);
// The same, or nothing when the instant lies outside what NyDateTime holds (about 1678 to 2262).
std::optional<NyDateTime> ny_from_unix_seconds_checked(std::int64_t seconds);
std::optional<NyDateTime> ny_from_unix_millis_checked(std::int64_t millis);

// The instant of a New York wall time; an ambiguous time (the autumn hour) takes the earlier
// instant, a time skipped in spring gives nothing, as does an invalid date or time.
std::optional<NyDateTime> ny_from_local(Date day, int hour, int minute, int second = 0, std::int32_t nanos = 0);

// An RFC 3339 date-time with "Z" or an offset ("2025-03-10T09:30:00.5-04:00"), as New York time.
std::optional<NyDateTime> parse_rfc3339(std::string_view text);

// An instant in RFC 3339 form at a given offset: utc_rfc3339 writes "+00:00".
std::string rfc3339_at_offset(UtcTime instant, std::int32_t offset_seconds);
std::string utc_rfc3339(UtcTime instant);

// Trading dates: "%Y%m%d" in file names, "%Y-%m-%d" in records.
std::string date_compact(Date day);
std::string date_iso(Date day);
// Exactly YYYY-MM-DD (or YYYYMMDD) naming a real calendar date.
std::optional<Date> parse_iso_date(std::string_view text);
std::optional<Date> parse_compact_date(std::string_view text);
Date add_days(Date day, int days);

}
