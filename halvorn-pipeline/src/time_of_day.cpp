#include <halvorn/pipeline/time_of_day.h>

#include <halvorn/core/ny_time.h>
#include <halvorn/core/text.h>

#include <date/date.h>

#include <cstdint>

namespace halvorn {

namespace {

using std::chrono::nanoseconds;

// One pass over a text. The strftime-style forms skip white space before a number and read one or
// two digits, as the date-time library does; RFC 3339 is read strictly.
struct Scan {
    std::string_view text;
    bool lenient = true;

    bool done() const { return text.empty(); }

    bool literal(char c)
    {
        if (text.empty() || text.front() != c)
            return false;
        text.remove_prefix(1);
        return true;
    }

    bool one_of(std::string_view chars, char* which = nullptr)
    {
        if (text.empty() || chars.find(text.front()) == std::string_view::npos)
            return false;
        if (which)
            *which = text.front();
        text.remove_prefix(1);
        return true;
    }

    // A space of the form: any run of white space, also none.
    void space() { text = trim_start(text); }

    std::optional<int> number(std::size_t min_digits, std::size_t max_digits)
    {
        if (lenient)
            space();
        std::size_t n = 0;
        int value = 0;
        while (n < max_digits && n < text.size() && text[n] >= '0' && text[n] <= '9')
            value = value * 10 + (text[n++] - '0');
        if (n < min_digits)
            return std::nullopt;
        text.remove_prefix(n);
        return value;
    }

    std::optional<int> field(std::size_t width) { return lenient ? number(1, width) : number(width, width); }

    // ".ddd" when present: the nanoseconds of the fraction (digits past the ninth ignored).
    std::optional<std::int64_t> fraction()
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

    bool date()
    {
        auto year = lenient ? number(1, 4) : number(4, 4);
        if (!year || !literal('-'))
            return false;
        auto month = field(2);
        if (!month || !literal('-'))
            return false;
        auto day = field(2);
        return day
            && date::year_month_day(date::year(*year), date::month(static_cast<unsigned>(*month)),
                date::day(static_cast<unsigned>(*day)))
                   .ok();
    }

    // "HH:MM" and, when asked, ":SS" after it.
    std::optional<nanoseconds> clock(bool with_seconds)
    {
        auto hour = field(2);
        if (!hour || *hour > 23 || !literal(':'))
            return std::nullopt;
        auto minute = field(2);
        if (!minute || *minute > 59)
            return std::nullopt;
        int second = 0;
        if (with_seconds) {
            if (!literal(':'))
                return std::nullopt;
            auto read = field(2);
            if (!read || *read > 59)
                return std::nullopt;
            second = *read;
        }
        return std::chrono::seconds(clock_seconds(*hour, *minute, second));
    }

    // "Z" (RFC 3339 only) or a sign with hours and minutes, the colon required by RFC 3339 and
    // optional in "%z".
    bool offset()
    {
        if (!lenient && one_of("Zz"))
            return true;
        if (!one_of("+-"))
            return false;
        auto hours = number(2, 2);
        if (!hours || *hours > 23)
            return false;
        bool const colon = literal(':');
        if (!lenient && !colon)
            return false;
        auto minutes = number(2, 2);
        return minutes && *minutes <= 59;
    }
};

// Each form reads the whole text or gives nothing. The clock time is returned as written: with an
// offset it is already the time in the text's own offset.
std::optional<nanoseconds> rfc3339(std::string_view text)
{
    Scan s { text, false };
    if (!s.date() || !s.one_of("Tt "))
        return std::nullopt;
    auto time = s.clock(true);
    auto nanos = time ? s.fraction() : std::nullopt;
    if (!nanos || !s.offset() || !s.done())
        return std::nullopt;
    return *time + nanoseconds(*nanos);
}

std::optional<nanoseconds> date_time(std::string_view text, char separator, bool with_seconds, bool with_fraction,
    bool with_offset)
{
    Scan s { text, true };
    if (!s.date())
        return std::nullopt;
    if (separator == ' ')
        s.space();
    else if (!s.literal(separator))
        return std::nullopt;
    auto time = s.clock(with_seconds);
    if (!time)
        return std::nullopt;
    std::int64_t nanos = 0;
    if (with_fraction) {
        auto read = s.fraction();
        if (!read)
            return std::nullopt;
        nanos = *read;
    }
    if (with_offset && !s.offset())
        return std::nullopt;
    if (!s.done())
        return std::nullopt;
    return *time + nanoseconds(nanos);
}

std::optional<nanoseconds> bare_clock(std::string_view text)
{
    Scan s { text, true };
    auto time = s.clock(true);
    if (!time || !s.done())
        return std::nullopt;
    return time;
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
    if (auto time = rfc3339(text))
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
    if (auto time = bare_clock(text))
        return time;
    if (auto seconds = parse_clock_hm(text))
        return std::chrono::seconds(*seconds);
    return std::nullopt;
}

}
