/*
 * Converts between UTC instants and New York wall-clock time using the date library's time zone
 * database, and reads and writes the date and time texts around them. A NyDateTime holds a UTC
 * instant plus the New York offset in seconds found for that instant when it was built. Every
 * local field is derived by adding that stored offset. to_new_york is the one place an offset is
 * looked up for an instant, and the unix, local and RFC 3339 constructors all end there. The
 * parsers check each digit and range and return empty on malformed input.
 */
#include <halvorn/core/ny_time.h>
#include <halvorn/core/text.h>

#include <date/tz.h>
#include <fmt/format.h>

#include <cstdlib>
#include <limits>

namespace halvorn {

namespace {

using namespace std::chrono;

constexpr std::int64_t nanos_per_day = 86'400LL * 1'000'000'000LL;

const date::time_zone* new_york()
{
    // Looked up once on first use and shared by all later calls.
    static const date::time_zone* zone = date::locate_zone("America/New_York");
    return zone;
}

std::int32_t offset_at(UtcTime instant)
{
    date::sys_info info = new_york()->get_info(floor<seconds>(instant));
    // Seconds east of UTC, so -18000 under standard time and -14400 under daylight time.
    return static_cast<std::int32_t>(info.offset.count());
}

bool all_digits(std::string_view text)
{
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    // Empty text does not count as all digits.
    return !text.empty();
}

int digits_value(std::string_view text)
{
    // Called only on text already checked by all_digits, at most four digits long.
    int value = 0;
    for (char c : text)
        value = value * 10 + (c - '0');
    return value;
}

std::optional<Date> make_date(int year, int month, int day)
{
    Date d{date::year{year}, date::month{static_cast<unsigned>(month)}, date::day{static_cast<unsigned>(day)}};
    // ok() rejects day and month values outside the calendar, such as February 30 or month 13.
    if (!d.ok())
        return std::nullopt;
    return d;
}

}

Date NyDateTime::local_date() const
{
    // floor rounds toward the past, so instants before 1970 still land on the right local day.
    return Date{floor<date::days>(local_time())};
}

date::weekday NyDateTime::weekday() const
{
    return date::weekday{floor<date::days>(local_time())};
}

std::int32_t NyDateTime::time_of_day() const
{
    return static_cast<std::int32_t>(duration_cast<seconds>(time_of_day_ns()).count());
}

std::chrono::nanoseconds NyDateTime::time_of_day_ns() const
{
    auto local = local_time();
    // Example: 14:30:05.25 local gives 52205.25 seconds since local midnight.
    return local - floor<date::days>(local);
}

std::int32_t NyDateTime::subsecond_nanos() const
{
    auto since_epoch = utc.time_since_epoch();
    // Taken from UTC, which matches local time because offsets are whole seconds; floor keeps the
    // fraction non-negative for times before 1970.
    return static_cast<std::int32_t>((since_epoch - floor<seconds>(since_epoch)).count());
}

date::local_time<std::chrono::nanoseconds> NyDateTime::local_time() const
{
    // Uses the stored offset, not a fresh lookup, so the value keeps the offset of its own
    // instant.
    return date::local_time<nanoseconds>{utc.time_since_epoch() + seconds{offset_seconds}};
}

std::int64_t NyDateTime::unix_seconds() const
{
    // floor rounds toward the past, so 1.5 seconds before 1970 gives -2.
    return floor<seconds>(utc).time_since_epoch().count();
}

std::int64_t NyDateTime::unix_millis() const
{
    return floor<milliseconds>(utc).time_since_epoch().count();
}

std::string NyDateTime::rfc3339() const
{
    return rfc3339_at_offset(utc, offset_seconds);
}

std::string NyDateTime::format(std::string_view pattern) const
{
    // Formats at whole seconds, so %S prints no fraction.
    return date::format(std::string(pattern), floor<seconds>(local_time()));
}

NyDateTime to_new_york(UtcTime instant)
{
    return NyDateTime{instant, offset_at(instant)};
}

NyDateTime ny_from_unix_seconds(std::int64_t value)
{
    return to_new_york(UtcTime{seconds{value}});
}

NyDateTime ny_from_unix_millis(std::int64_t millis)
{
    return to_new_york(UtcTime{milliseconds{millis}});
}

namespace {

// Nanoseconds since 1970 in 64 bits, less a day so the New York wall time cannot overflow either.
constexpr std::int64_t max_unix_seconds = std::numeric_limits<std::int64_t>::max() / 1'000'000'000 - 86'400;

}

std::optional<NyDateTime> ny_from_unix_seconds_checked(std::int64_t value)
{
    // The bound is symmetric, so very early instants are refused as well.
    if (value > max_unix_seconds || value < -max_unix_seconds)
        return std::nullopt;
    return ny_from_unix_seconds(value);
}

std::optional<NyDateTime> ny_from_unix_millis_checked(std::int64_t millis)
{
    // max_unix_seconds * 1000 stays well inside 64 bits, so the bound itself cannot overflow.
    if (millis > max_unix_seconds * 1000 || millis < -max_unix_seconds * 1000)
        return std::nullopt;
    return ny_from_unix_millis(millis);
}

std::optional<NyDateTime> ny_from_local(Date day, int hour, int minute, int second, std::int32_t nanos)
{
    if (!day.ok() || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || nanos < 0
        || nanos > 999'999'999)
        return std::nullopt;
    date::local_seconds wall = date::local_days{day} + hours{hour} + minutes{minute} + seconds{second};
    date::local_info info = new_york()->get_info(wall);
    // Wall times skipped when clocks spring forward, such as 2:30 that night, do not exist and
    // return empty.
    if (info.result == date::local_info::nonexistent)
        return std::nullopt;
    // Ambiguous times take the first (daylight) offset, the earlier instant.
    seconds offset = info.first.offset;
    // Subtracting the offset turns wall time into UTC: 09:30 with offset -14400 is 13:30 UTC.
    UtcTime instant{wall.time_since_epoch() - offset + nanoseconds{nanos}};
    return to_new_york(instant);
}

std::optional<NyDateTime> parse_rfc3339(std::string_view text)
{
    // YYYY-MM-DDTHH:MM:SS[.fraction](Z|+HH:MM|-HH:MM)
    if (text.size() < 20)
        return std::nullopt;
    std::string_view head = text.substr(0, 19);
    // The separator between date and time may be 'T', 't' or a space.
    if (head[4] != '-' || head[7] != '-' || (head[10] != 'T' && head[10] != 't' && head[10] != ' ') || head[13] != ':'
        || head[16] != ':')
        return std::nullopt;
    for (std::size_t i : {0u, 5u, 8u, 11u, 14u, 17u}) {
        std::size_t len = i == 0 ? 4 : 2;
        if (!all_digits(head.substr(i, len)))
            return std::nullopt;
    }
    auto day = make_date(digits_value(head.substr(0, 4)), digits_value(head.substr(5, 2)), digits_value(head.substr(8, 2)));
    int hour = digits_value(head.substr(11, 2));
    int minute = digits_value(head.substr(14, 2));
    int second = digits_value(head.substr(17, 2));
    // Second 60 passes here as a leap second and is clamped below.
    if (!day || hour > 23 || minute > 59 || second > 60)
        return std::nullopt;
    std::string_view rest = text.substr(19);
    std::int64_t nanos = 0;
    if (rest.starts_with('.')) {
        std::size_t n = 1;
        while (n < rest.size() && rest[n] >= '0' && rest[n] <= '9')
            ++n;
        std::string_view fraction = rest.substr(1, n - 1);
        if (fraction.empty())
            return std::nullopt;
        // The fraction is scaled to nine digits: ".5" gives 500000000 ns, and digits past the
        // ninth are consumed but ignored.
        for (std::size_t i = 0; i < 9; ++i)
            nanos = nanos * 10 + (i < fraction.size() ? fraction[i] - '0' : 0);
        rest.remove_prefix(n);
    }
    std::int32_t offset = 0;
    if (rest == "Z" || rest == "z") {
        offset = 0;
    } else if (rest.size() == 6 && (rest[0] == '+' || rest[0] == '-') && rest[3] == ':' && all_digits(rest.substr(1, 2))
               && all_digits(rest.substr(4, 2))) {
        int oh = digits_value(rest.substr(1, 2));
        int om = digits_value(rest.substr(4, 2));
        if (oh > 23 || om > 59)
            return std::nullopt;
        // Example: "-05:30" gives -(5*3600 + 30*60) = -19800 seconds.
        offset = (oh * 3600 + om * 60) * (rest[0] == '-' ? -1 : 1);
    } else {
        return std::nullopt;
    }
    // A leap second reads as the last second of its minute.
    second = std::min(second, 59);
    auto local = date::sys_days{*day} + hours{hour} + minutes{minute} + seconds{second};
    // Subtracting the text's offset gives UTC, so "10:00+02:00" is 08:00 UTC. The result is then
    // held at the New York offset, whatever offset the text used.
    UtcTime instant{local.time_since_epoch() - seconds{offset} + nanoseconds{nanos}};
    return to_new_york(instant);
}

std::string rfc3339_at_offset(UtcTime instant, std::int32_t offset_seconds)
{
    auto local = date::local_time<nanoseconds>{instant.time_since_epoch() + seconds{offset_seconds}};
    auto whole = floor<seconds>(local);
    std::int64_t fraction = (local - whole).count();
    std::string text = date::format("%Y-%m-%dT%H:%M:%S", whole);
    if (fraction != 0) {
        // Uses 3, 6 or 9 fraction digits, the fewest that stay exact: 250 ms gives ".250", and 1.5
        // ms gives ".001500".
        if (fraction % 1'000'000 == 0)
            text += fmt::format(".{:03}", fraction / 1'000'000);
        else if (fraction % 1'000 == 0)
            text += fmt::format(".{:06}", fraction / 1'000);
        else
            text += fmt::format(".{:09}", fraction);
    }
    int magnitude = std::abs(offset_seconds);
    // A zero offset prints "+00:00", not "Z", and offset seconds under a whole minute are dropped.
    text += fmt::format("{}{:02}:{:02}", offset_seconds < 0 ? '-' : '+', magnitude / 3600, magnitude % 3600 / 60);
    return text;
}

std::string utc_rfc3339(UtcTime instant)
{
    return rfc3339_at_offset(instant, 0);
}

std::string date_compact(Date day)
{
    return date::format("%Y%m%d", day);
}

std::string date_iso(Date day)
{
    return date::format("%Y-%m-%d", day);
}

std::optional<Date> parse_iso_date(std::string_view text)
{
    if (text.size() != 10 || text[4] != '-' || text[7] != '-' || !all_digits(text.substr(0, 4))
        || !all_digits(text.substr(5, 2)) || !all_digits(text.substr(8, 2)))
        return std::nullopt;
    return make_date(digits_value(text.substr(0, 4)), digits_value(text.substr(5, 2)), digits_value(text.substr(8, 2)));
}

std::optional<Date> parse_compact_date(std::string_view text)
{
    if (text.size() != 8 || !all_digits(text))
        return std::nullopt;
    return make_date(digits_value(text.substr(0, 4)), digits_value(text.substr(4, 2)), digits_value(text.substr(6, 2)));
}

Date add_days(Date day, int days)
{
    // Month and year rollovers come from sys_days arithmetic, and negative days go back.
    return Date{date::sys_days{day} + date::days{days}};
}

namespace {

// One or two ASCII digits after any leading white space; `text` is advanced past them.
std::optional<int> take_clock_number(std::string_view& text)
{
    text = trim_start(text);
    std::size_t digits = 0;
    int value = 0;
    // A third digit stays in text, so "123:00" fails at the colon check.
    while (digits < 2 && digits < text.size() && text[digits] >= '0' && text[digits] <= '9')
        value = value * 10 + (text[digits++] - '0');
    if (digits == 0)
        return std::nullopt;
    text.remove_prefix(digits);
    return value;
}

}

std::optional<std::int32_t> parse_clock_hm(std::string_view text)
{
    auto hour = take_clock_number(text);
    // White space may precede either number but nothing may follow: " 9: 5" is accepted, "9:05 "
    // is not.
    if (!hour || *hour > 23 || text.empty() || text.front() != ':')
        return std::nullopt;
    text.remove_prefix(1);
    auto minute = take_clock_number(text);
    if (!minute || *minute > 59 || !text.empty())
        return std::nullopt;
    return clock_seconds(*hour, *minute);
}

std::optional<std::int32_t> parse_clock_hms(std::string_view text)
{
    auto hour = take_clock_number(text);
    if (!hour || *hour > 23 || text.empty() || text.front() != ':')
        return std::nullopt;
    text.remove_prefix(1);
    auto minute = take_clock_number(text);
    if (!minute || *minute > 59 || text.empty() || text.front() != ':')
        return std::nullopt;
    text.remove_prefix(1);
    auto second = take_clock_number(text);
    // Second 60 is rejected here, unlike in parse_rfc3339.
    if (!second || *second > 59 || !text.empty())
        return std::nullopt;
    return clock_seconds(*hour, *minute, *second);
}

}
