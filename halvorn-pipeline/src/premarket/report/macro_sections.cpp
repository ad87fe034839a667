/*
 * Builds the weekly macro summary that follows the day's macro section. append_macro_sections
 * first prints today's full section, then calls the caller's builder once per date from
 * trading_week_dates and collects (date, context) pairs. append_weekly_macro_summary prints one
 * row per weekday, marking the trade date. day_lines chooses exactly one status line per context
 * and lists events only in its final branch. The collected week is returned so the caller can
 * reuse the contexts.
 */
#include <halvorn/pipeline/premarket/report/macro_sections.h>

#include "report_text.h"

#include <halvorn/core/text.h>
#include <halvorn/data/macros/context.h>
#include <halvorn/pipeline/premarket/report/sections.h>
#include <halvorn/pipeline/rows.h>
#include <halvorn/pipeline/time_of_day.h>

#include <fmt/format.h>

#include <array>
#include <chrono>
#include <string>
#include <vector>

namespace halvorn {

namespace {

using report_text::event_clock_text;
using report_text::member_cell;

// Rows are named by their position in week, not by their date, so week must start on Monday. Any
// entries after the fifth are not printed.
constexpr std::array<std::string_view, 5> WEEKDAY_NAMES { "Monday", "Tuesday", "Wednesday", "Thursday",
    "Friday" };

std::string event_time_cell(Json const& event)
{
    return event_clock_text(event, "  -  ");
}

// An event counts as a placeholder if its source is "generated" or its confidence is
// "PLACEHOLDER". Either one is enough.
void event_line(ReportLines& lines, Json const& event)
{
    bool const placeholder
        = row_str(event, "source", "") == "generated" || row_str(event, "confidence", "") == "PLACEHOLDER";
    // The time is right-aligned in 8 characters, and a missing time shows as "  -  ". Impact and
    // risk are padded so the names line up in one column.
    lines.push_back(fmt::format("        {}  {} r{}  {}{}", pad_left(event_time_cell(event), 8),
        pad_right(member_cell(event, "impact"), 10), pad_right(member_cell(event, "risk_score"), 2),
        row_str(event, "name", ""), placeholder ? "  [PLACEHOLDER]" : ""));
}

// The order of checks decides the label. Confirmed clean returns at once, which also skips the
// claims warning. Unverified wins over generated, and generated with no generated events wins over
// the plain no-events case.
void day_lines(ReportLines& lines, std::string const& prefix, Json const& context)
{
    std::string const status = row_str(context, "macro_source_status", "");
    if (json_flag(context, "confirmed_clean")) {
        lines.push_back(prefix + "CONFIRMED CLEAN — no tracked events (all official sources checked)");
        return;
    }
    if (json_flag(context, "is_unverified")) {
        lines.push_back(fmt::format(
            "{}UNKNOWN — source unverified (risk {}/10)", prefix, member_cell(context, "max_risk_score")));
    } else if (json_flag(context, "is_generated") && !json_flag(context, "has_generated_events")) {
        lines.push_back(prefix + "No generated placeholder events  [GENERATED]");
    } else if (!json_flag(context, "has_events")) {
        lines.push_back(fmt::format("{}No scheduled events (confirmed)  [{}]", prefix, status));
    } else {
        // Generated days are tagged [GENERATED] in place of their status code.
        std::string const tag = json_flag(context, "is_generated") ? "[GENERATED]" : "[" + status + "]";
        lines.push_back(fmt::format("{}{}  (max {}/10)  {}", prefix, row_str(context, "day_risk_level", ""),
            member_cell(context, "max_risk_score"), tag));
        if (Json const& events = member_or_null(context, "events"); events.is_array())
            for (Json const& event : events)
                event_line(lines, event);
    }
    // The Thursday claims warning is added to every non-clean day that carries one, including
    // unverified and empty days.
    if (std::string const warning = row_str(context, "thursday_claims_warning", ""); !warning.empty())
        lines.push_back("        ⚠  " + warning);
}

}

// The "►" marks the row whose date equals trade_date. Every other row gets a space, so the columns
// stay aligned.
void append_weekly_macro_summary(ReportLines& lines, Date trade_date, std::span<WeekdayMacro const> week)
{
    std::string const rule(110, '=');
    lines.emplace_back();
    lines.push_back(rule);
    lines.emplace_back("  WEEKLY MACRO SUMMARY  —  current trading week (Mon–Fri, ET)");
    lines.push_back(rule);
    lines.emplace_back();
    for (std::size_t i = 0; i < week.size() && i < WEEKDAY_NAMES.size(); ++i) {
        std::string const prefix = fmt::format("  {} {} {}   ", week[i].first == trade_date ? "►" : " ",
            pad_right(WEEKDAY_NAMES[i], 10), date_iso(week[i].first));
        day_lines(lines, prefix, week[i].second);
    }
    lines.emplace_back();
    lines.emplace_back(
        "  Note: UNKNOWN days are unverified, not confirmed-clean. [GENERATED]/[PLACEHOLDER] entries are "
        "recurring estimates — verify major releases manually.");
    lines.emplace_back();
}

// build_weekday is called once per trading-week date, in date order. The same vector drives the
// summary and is returned.
std::vector<WeekdayMacro> append_macro_sections(
    ReportLines& lines, Json const& macro_today, Date trade_date, WeekdayMacroBuilder const& build_weekday)
{
    premarket_section_macro(lines, macro_today);
    std::vector<WeekdayMacro> week;
    for (Date const day : trading_week_dates(trade_date))
        week.emplace_back(day, build_weekday(day));
    append_weekly_macro_summary(lines, trade_date, week);
    return week;
}

}
