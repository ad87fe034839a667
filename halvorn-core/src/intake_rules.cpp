/*
 * Checks and normalizes hand-entered intake fields: tickers, entry times and past dates, plus the
 * label made from zone level names. Each normalizer takes optional text and gives back either the
 * canonical string or nullopt, so absent input and malformed input look the same to the caller.
 * The small character tests in the unnamed namespace serve only the ticker and time rules.
 */
#include <halvorn/core/intake_rules.h>
#include <halvorn/core/text.h>

#include <fmt/format.h>

namespace halvorn {

namespace {

bool is_capital(char c) { return c >= 'A' && c <= 'Z'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// True only when the length falls within [min_len, max_len] and every byte is an ASCII capital; an
// empty view passes only when min_len is 0.
bool all_capitals(std::string_view text, std::size_t min_len, std::size_t max_len)
{
    if (text.size() < min_len || text.size() > max_len)
        return false;
    for (char c : text)
        if (!is_capital(c))
            return false;
    return true;
}

// Exactly two ASCII digits, so "07" gives 7 while "7" or "007" give nullopt.
std::optional<int> two_digits(std::string_view part)
{
    if (part.size() != 2 || !is_digit(part[0]) || !is_digit(part[1]))
        return std::nullopt;
    return (part[0] - '0') * 10 + (part[1] - '0');
}

}

std::optional<std::string> normalize_ticker(std::optional<std::string_view> text)
{
    if (!text)
        return std::nullopt;
    // Full case mapping, so the few letters whose capital is ASCII (dotless i) pass as it.
    std::string upper = unicode_upper(trim(*text));
    std::string_view view = upper;
    // Only the first dot splits, so a second dot stays in the suffix and fails the capitals test.
    std::size_t dot = view.find('.');
    // A bare symbol takes 1–6 capitals; with a dot, 1–6 capitals then 1–2, so " brk.b " becomes
    // "BRK.B" and "BRK." fails on its empty suffix.
    bool ok = dot == std::string_view::npos
        ? all_capitals(view, 1, 6)
        : all_capitals(view.substr(0, dot), 1, 6) && all_capitals(view.substr(dot + 1), 1, 2);
    if (!ok)
        return std::nullopt;
    return upper;
}

std::optional<std::string> normalize_entry_time(std::optional<std::string_view> text)
{
    if (!text)
        return std::nullopt;
    // Each colon-separated piece must be two digits, so "09:30" becomes "09:30:00" while "9:30"
    // and "09:30:" fail.
    std::string_view rest = trim(*text);
    int parts[3] = {0, 0, 0};
    std::size_t count = 0;
    while (true) {
        std::size_t colon = rest.find(':');
        std::string_view part = rest.substr(0, colon);
        // Tested before parsing so a fourth piece is rejected rather than written past the three
        // slots.
        if (count == 3)
            return std::nullopt;
        std::optional<int> value = two_digits(part);
        if (!value)
            return std::nullopt;
        parts[count++] = *value;
        if (colon == std::string_view::npos)
            break;
        rest.remove_prefix(colon + 1);
    }
    // Seconds may be left out and stay 0, but hours alone are refused; the hour is capped at 23
    // and the minutes and seconds at 59.
    if (count < 2 || parts[0] > 23 || parts[1] > 59 || parts[2] > 59)
        return std::nullopt;
    return fmt::format("{:02}:{:02}:{:02}", parts[0], parts[1], parts[2]);
}

std::optional<std::string> normalize_past_date(std::optional<std::string_view> text, Date reference)
{
    // Not trimmed: the text must be the date and nothing else.
    std::optional<Date> date = text ? parse_iso_date(*text) : std::nullopt;
    if (!date)
        return std::nullopt;
    // A date after the reference is read as a mistyped year: its month and day are kept and moved
    // into the reference year.
    if (date::sys_days{*date} > date::sys_days{reference}) {
        Date moved{reference.year(), date->month(), date->day()};
        // Rejected when that day does not exist in the reference year (February 29 in a non-leap
        // year) or still falls after the reference, as a future month does.
        if (!moved.ok() || date::sys_days{moved} > date::sys_days{reference})
            return std::nullopt;
        date = moved;
    }
    return date_iso(*date);
}

std::string join_zone_level_names(std::span<const ZoneLevel> members)
{
    std::string out;
    // Only the first four members are named, so five levels A to E give "A+B+C+D"; an empty span
    // gives "".
    for (std::size_t i = 0; i < members.size() && i < 4; ++i) {
        if (i)
            out += '+';
        out += members[i].name;
    }
    return out;
}

}
