/*
 * Renders the macro-event lockout banner of the premarket report from today's macro JSON object.
 * append_lockout_block writes an unavailable banner when the macro source failed or did not
 * report, and nothing when there are no events or no intraday caution windows. Otherwise it sorts
 * the windows by time and lists each with its release time, risk and no-entry span, ending with
 * the latest time a window clears.
 */
#include <halvorn/pipeline/premarket/report/lockout.h>

#include <halvorn/pipeline/orderings.h>
#include <halvorn/pipeline/premarket/audit/data_audit.h>
#include <halvorn/pipeline/rows.h>
#include <halvorn/pipeline/time_of_day.h>

#include <fmt/format.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace halvorn {

namespace {

constexpr std::size_t LOCKOUT_INSERTION_SORT_LIMIT = 20;

std::string clock_12h(std::int32_t seconds)
{
    return format_clock_12h(std::chrono::seconds { seconds });
}

// "HH:MM:SS" shown on the 12-hour clock; empty when it does not read.
std::string caution_text(Json const& event, std::string_view key)
{
    if (auto const text = row_opt_str(event, key))
        if (auto const seconds = parse_clock_hms(*text))
            return clock_12h(*seconds);
    return "";
}

std::string release_time_text(Json const& event)
{
    auto const text = row_opt_str(event, "time_et");
    // Missing time prints N/A; a time that does not parse as hours and minutes is shown as stored.
    if (!text)
        return "N/A";
    if (auto const seconds = parse_clock_hm(*text))
        return clock_12h(*seconds);
    return *text;
}

std::string risk_text(Json const& event)
{
    Json const* risk = json_member(event, "risk_score");
    // N/A only when the member is absent; a present member, null included, goes through cell_text.
    return risk ? cell_text(*risk) : "N/A";
}

void unavailable_lines(ReportLines& lines, std::string const& rule)
{
    lines.emplace_back();
    lines.push_back(rule);
    lines.emplace_back("  LOCKOUT STATUS: UNAVAILABLE — macro calendar did not report");
    lines.push_back(rule);
    lines.emplace_back();
    lines.emplace_back("  Event windows are UNKNOWN for today. Absence of a lockout banner");
    lines.emplace_back("  below is NOT an all-clear — verify the calendar manually.");
    lines.emplace_back();
    lines.push_back(rule);
    lines.emplace_back();
}

}

void append_lockout_block(ReportLines& lines, Json const& macro_today)
{
    std::string const rule(80, '!');
    Json const* status = json_member(macro_today, "macro_source_status");
    // A non-object, a missing has_events key or a failed source status all count as unavailable,
    // so silence is never shown as an all-clear.
    if (!macro_today.is_object() || !json_has(macro_today, "has_events")
        || status_is_failed(status ? cell_text(*status) : "")) {
        unavailable_lines(lines, rule);
        return;
    }
    if (!json_flag(macro_today, "has_events"))
        return;

    std::vector<JsonRef> windows;
    if (Json const& events = member_or_null(macro_today, "events"); events.is_array())
        for (Json const& event : events)
            if (has_intraday_caution_window(event))
                windows.emplace_back(event);
    if (windows.empty())
        return;
    // Handed to both sorts along with the windows; up to LOCKOUT_INSERTION_SORT_LIMIT windows use
    // insertion sort, more use driftsort.
    std::int32_t const unreadable_time = clock_seconds(23, 59);
    if (windows.size() <= LOCKOUT_INSERTION_SORT_LIMIT)
        insertion_sort_events_by_time(windows, unreadable_time);
    else
        driftsort_events_by_time(windows, unreadable_time);

    // Strict > keeps the first of equal scores in sorted order, and a missing score counts as 0.
    Json const* highest = &windows.front().get();
    for (Json const& window : windows)
        if (row_f64(window, "risk_score", 0) > row_f64(*highest, "risk_score", 0))
            highest = &window;

    lines.emplace_back();
    lines.push_back(rule);
    lines.push_back(fmt::format("  LOCKOUT ACTIVE — {} intraday event window(s) today", windows.size()));
    lines.push_back(
        fmt::format("  Highest risk: {}  ({}/10)", row_str(*highest, "name", ""), risk_text(*highest)));
    lines.push_back(rule);
    lines.emplace_back();

    std::optional<std::int32_t> clears_at;
    for (Json const& window : windows) {
        lines.push_back(fmt::format("  {}  at {} ET   (risk {}/10)", row_str(window, "name", ""),
            release_time_text(window), risk_text(window)));
        lines.push_back(fmt::format("    NO NEW ENTRIES:  {}  through  {}",
            caution_text(window, "caution_start"), caution_text(window, "caution_end")));
        // Tracks the latest caution_end that parses; e.g. ends 10:15:00 and 14:30:00 give
        // 14:30:00.
        if (auto const end = row_opt_str(window, "caution_end"))
            if (auto const seconds = parse_clock_hms(*end); seconds && (!clears_at || *seconds > *clears_at))
                clears_at = seconds;
    }

    lines.emplace_back();
    lines.emplace_back("  ORB setups that trigger BEFORE these windows carry binary event risk.");
    lines.emplace_back("  3/3 aligned tickers retain structural validity after a window clears.");
    // With no parseable caution_end the sentence ends with an empty time.
    lines.push_back(fmt::format("  Final window clears at {}.", clears_at ? clock_12h(*clears_at) : ""));
    lines.emplace_back();
    lines.push_back(rule);
    lines.emplace_back();
}

}
