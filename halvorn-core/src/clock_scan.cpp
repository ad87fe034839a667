/*
 * A forward-only text scanner over the string_view member text, used to parse dates, clock times,
 * fractions and UTC offsets. Each step removes what it matched from the front of text. A step that
 * fails partway may leave earlier fields consumed, so callers give up on a scanner after any
 * failure rather than backtracking. rfc3339_clock_time and clock_to_end chain the steps and return
 * the time of day plus fractional nanoseconds, measured in the text's own offset.
 */
#include <halvorn/core/clock_scan.h>

#include <halvorn/core/ny_time.h>
#include <halvorn/core/text.h>

namespace halvorn {

// Consumes one character only when it is exactly c; otherwise text is left untouched.
bool ClockScan::literal(char c)
{
    if (text.empty() || text.front() != c)
        return false;
    text.remove_prefix(1);
    return true;
}

bool ClockScan::one_of(std::string_view chars)
{
    if (text.empty() || chars.find(text.front()) == std::string_view::npos)
        return false;
    text.remove_prefix(1);
    return true;
}

void ClockScan::space()
{
    text = trim_start(text);
}

// Reads at most max digits, so "0930" with digits(1,2) returns 9 and leaves "30". When skip_space
// is set, whitespace is dropped first even if the digits then fail; with at most four digits the
// int cannot overflow.
std::optional<int> ClockScan::digits(std::size_t min, std::size_t max)
{
    if (skip_space)
        space();
    std::size_t n = 0;
    int value = 0;
    while (n < max && n < text.size() && text[n] >= '0' && text[n] <= '9')
        value = value * 10 + (text[n++] - '0');
    if (n < min)
        return std::nullopt;
    text.remove_prefix(n);
    return value;
}

// year_min 4 demands four-digit years, and field_min 1 also accepts "2024-3-5"; ok() rejects
// impossible days such as February 30.
bool ClockScan::date(std::size_t year_min, std::size_t field_min)
{
    auto year = digits(year_min, 4);
    if (!year || !literal('-'))
        return false;
    auto month = digits(field_min, 2);
    if (!month || !literal('-'))
        return false;
    auto day = digits(field_min, 2);
    return day
        && Date(date::year(*year), date::month(static_cast<unsigned>(*month)),
            date::day(static_cast<unsigned>(*day)))
               .ok();
}

// Hour is limited to 0–23, minute to 0–59 and second to max_second, so passing 60 admits a leap
// second.
std::optional<std::chrono::nanoseconds> ClockScan::clock(
    std::size_t field_min, bool with_seconds, int max_second)
{
    auto hour = digits(field_min, 2);
    if (!hour || *hour > 23 || !literal(':'))
        return std::nullopt;
    auto minute = digits(field_min, 2);
    if (!minute || *minute > 59)
        return std::nullopt;
    int second = 0;
    if (with_seconds) {
        // Seconds require a preceding colon; without it the whole clock fails when with_seconds is
        // set.
        auto read = literal(':') ? digits(field_min, 2) : std::nullopt;
        if (!read || *read > max_second)
            return std::nullopt;
        second = *read;
    }
    return std::chrono::seconds(clock_seconds(*hour, *minute, second));
}

// No dot means success with zero nanoseconds, but a dot with no digits fails. Digits past the
// ninth are consumed but dropped: ".5" gives 500000000 and ".1234567891" gives 123456789.
std::optional<std::int64_t> ClockScan::fraction()
{
    if (!literal('.'))
        return 0;
    std::size_t n = 0;
    std::int64_t nanos = 0;
    while (n < text.size() && text[n] >= '0' && text[n] <= '9') {
        if (n < 9)
            nanos = nanos * 10 + (text[n] - '0');
        ++n;
    }
    if (n == 0)
        return std::nullopt;
    for (std::size_t pad = n; pad < 9; ++pad)
        nanos *= 10;
    text.remove_prefix(n);
    return nanos;
}

// Only validates the offset and discards its value. Strict mode accepts Z or z and requires
// "+hh:mm"; non-strict mode rejects Z but accepts the colon as optional.
bool ClockScan::offset(bool strict)
{
    if (strict && one_of("Zz"))
        return true;
    if (!one_of("+-"))
        return false;
    auto hours = digits(2, 2);
    bool const colon = literal(':');
    // In strict mode a missing colon leaves minutes empty, so the offset fails.
    auto minutes = (colon || !strict) ? digits(2, 2) : std::nullopt;
    return hours && minutes && *hours <= 23 && *minutes <= 59;
}

std::optional<std::chrono::nanoseconds> ClockScan::clock_to_end(ClockTail tail)
{
    auto time = clock(1, tail.with_seconds, tail.max_second);
    if (!time)
        return std::nullopt;
    std::int64_t nanos = 0;
    if (tail.with_fraction) {
        auto read = fraction();
        if (!read)
            return std::nullopt;
        nanos = *read;
    }
    // An offset is required when with_offset is set, and done() must accept whatever text remains.
    if ((tail.with_offset && !offset(false)) || !done())
        return std::nullopt;
    return *time + std::chrono::nanoseconds(nanos);
}

// RFC 3339: four-digit year, two-digit fields, a separator of T, t or space, and a mandatory
// offset.
std::optional<std::chrono::nanoseconds> rfc3339_clock_time(std::string_view text, int max_second)
{
    ClockScan s { text };
    if (!s.date(4, 2) || !s.one_of("Tt "))
        return std::nullopt;
    auto time = s.clock(2, true, max_second);
    // The fraction is attempted only after a successful clock, so a bad clock fails the whole
    // parse.
    auto nanos = time ? s.fraction() : std::nullopt;
    if (!nanos || !s.offset(true) || !s.done())
        return std::nullopt;
    return *time + std::chrono::nanoseconds(*nanos);
}

}
