#pragma once

// A left-to-right reader of the date, clock, fraction and offset fields of a time text, shared by
// the readers of entry times and of report clock times. Each step reads a prefix and reports
// whether it fitted; a reader chains them and checks done() at the end.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace halvorn {

// The strftime-style fields that end a time text: "%H:%M", then as asked ":%S" (up to
// max_second), a fraction and a "%z" offset.
struct ClockTail {
    bool with_seconds = false;
    bool with_fraction = false;
    bool with_offset = false;
    int max_second = 59;
};

struct ClockScan {
    std::string_view text;
    // strftime-style reading: any white space may stand before each number.
    bool skip_space = false;

    bool done() const { return text.empty(); }
    bool literal(char c);
    bool one_of(std::string_view chars);
    // Any run of white space, also none.
    void space();

    // min to max decimal digits.
    std::optional<int> digits(std::size_t min, std::size_t max);

    // "YYYY-MM-DD" of a real calendar day, the year of year_min to 4 digits and the month and day
    // of field_min to 2.
    bool date(std::size_t year_min, std::size_t field_min);

    // "HH:MM" and, when asked, ":SS" (up to max_second: 60 lets a leap second read), each field of
    // field_min to 2 digits.
    std::optional<std::chrono::nanoseconds> clock(std::size_t field_min, bool with_seconds, int max_second);

    // ".ddd" (at least one digit) when present: the nanoseconds of the fraction, digits past the
    // ninth dropped; 0 when there is no dot.
    std::optional<std::int64_t> fraction();

    // RFC 3339 (strict): "Z" or "+hh:mm"; "%z": "+hhmm" or "+hh:mm".
    bool offset(bool strict);

    // The tail's fields, one or two digits each, and nothing after them.
    std::optional<std::chrono::nanoseconds> clock_to_end(ClockTail tail);
};

// The clock time of a whole RFC 3339 date-time ("2025-03-10T09:45:00.5-04:00"), as written in its
// own offset: no zone is applied. Seconds up to max_second.
std::optional<std::chrono::nanoseconds> rfc3339_clock_time(std::string_view text, int max_second = 59);

}
