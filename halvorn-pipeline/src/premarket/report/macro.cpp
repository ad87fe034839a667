/*
 * Renders the day's macro-calendar section as text lines appended to a shared ReportLines buffer.
 * premarket_section_macro prints a header with date and day risk, then any of three banners
 * (confirmed clean, generated placeholder, labor block), then the source status and verification
 * warnings. When has_events is false it prints a status-specific explanation and returns.
 * Otherwise each event goes through event_block, followed by a day summary and an ORB-window
 * warning. The helpers only turn status codes, impact levels and event times into display text.
 */
#include <halvorn/pipeline/premarket/report/sections.h>

#include "report_text.h"

#include <halvorn/core/text.h>
#include <halvorn/data/macros/context.h>
#include <halvorn/pipeline/rows.h>
#include <halvorn/pipeline/time_of_day.h>

#include <fmt/format.h>

namespace halvorn {

namespace {

using report_text::event_clock_text;
using report_text::member_cell;

constexpr std::size_t MACRO_RULE_WIDTH = 110;
constexpr std::size_t EVENT_RULE = 90;
constexpr std::size_t WRAP_WIDTH = 110;
// The leading spaces put each label in the same column as the other event detail lines. char_count
// of the label also sets the indent that wrapped continuation lines use.
constexpr std::string_view FOCUS_LABEL = "              What market cares about: ";
constexpr std::string_view ORB_NOTE_LABEL = "              ORB note: ";
// Printed once under the labor block, whatever events the block lists.
constexpr std::string_view LABOR_ADVICE
    = "Major macro day. Avoid trades before 9:45. Prefer 10:00 confirmation. Reduce size. Expect fakeouts.";

// Maps known macro_source_status codes to the code plus an explanation, with an exact,
// case-sensitive match. An unlisted code comes back unchanged, so a new status still prints, just
// without the explanation.
std::string source_status_text(std::string_view status)
{
    if (status == "LIVE_OK")
        return "LIVE_OK — confirmed live economic calendar";
    if (status == "LOCAL_ONLY")
        return "LOCAL_ONLY — live disabled, local dict only";
    if (status == "LIVE_FAILED_FALLBACK_LOCAL")
        return "LIVE_FAILED_FALLBACK_LOCAL — live fetch failed, using local dict";
    if (status == "STALE_CALENDAR")
        return "STALE_CALENDAR — calendar not refreshed recently; events may be incomplete";
    if (status == "GENERATED_PLACEHOLDER")
        return "GENERATED_PLACEHOLDER — rolling calendar placeholders, NOT confirmed";
    if (status == "FAILED")
        return "FAILED — no source covers this date";
    return std::string { status };
}

// Turns the impact level into a ten-cell bar. The match is exact, so "high" or an unlisted level
// prints as its raw text with no bar.
std::string impact_bar(std::string const& impact)
{
    if (impact == "LOW")
        return "[=         ] LOW";
    if (impact == "MEDIUM")
        return "[====      ] MEDIUM";
    if (impact == "HIGH")
        return "[=======   ] HIGH";
    if (impact == "VERY_HIGH")
        return "[==========] VERY HIGH";
    return impact;
}

// An empty or missing time_et prints as "TBD". A time that parses as "%H:%M" is shown on the
// 12-hour clock.
std::string event_time(Json const& event)
{
    return event_clock_text(event, "TBD");
}

// Appends one event as a block of lines: the headline, impact bar, risk score, wrapped market
// focus, caution window and wrapped ORB note, closed by a dash rule and a blank line.
void event_block(ReportLines& lines, Json const& event)
{
    std::string mark;
    // The bracketed tag is added only when status is present and non-empty, so an empty status
    // never prints "[]".
    if (auto const status = row_opt_str(event, "status"); status && !status->empty())
        mark = "  [" + *status + "]";
    lines.push_back(fmt::format("  {} ET  |  {}{}", event_time(event), row_str(event, "name", ""), mark));
    lines.push_back("              Impact: " + impact_bar(member_cell(event, "impact")));
    // member_cell gives null text for a missing risk_score, so that case prints as "null/10".
    lines.push_back("              Risk Score: " + member_cell(event, "risk_score") + "/10");
    lines.emplace_back();
    std::string const focus_indent(char_count(FOCUS_LABEL), ' ');
    wrap_labeled_text(lines, member_cell(event, "market_focus"), FOCUS_LABEL, focus_indent, WRAP_WIDTH);
    lines.emplace_back();
    lines.push_back("              Caution window:  " + member_cell(event, "caution_window"));
    lines.emplace_back();
    std::string const note_indent(char_count(ORB_NOTE_LABEL), ' ');
    wrap_labeled_text(lines, member_cell(event, "orb_note"), ORB_NOTE_LABEL, note_indent, WRAP_WIDTH);
    lines.emplace_back();
    lines.push_back("  " + std::string(EVENT_RULE, '-'));
    lines.emplace_back();
}

}

// The order of blocks is fixed: header, banners, source lines, then either the no-events
// explanation or the event list with its summary.
void premarket_section_macro(ReportLines& lines, Json const& macro)
{
    std::string const double_rule(MACRO_RULE_WIDTH, '=');
    // Read once and used twice: for the "(UNVERIFIED)" header tag and for the placeholder banner
    // below.
    bool const generated = json_flag(macro, "is_generated");
    std::string const level = row_str(macro, "day_risk_level", "");

    lines.emplace_back();
    lines.push_back(double_rule);
    lines.push_back("  MACRO / RED-FOLDER CONTEXT");
    lines.push_back(double_rule);
    lines.emplace_back();
    // Example: a HIGH day with max_risk_score 7 prints "<date>  |  Day Risk: 7/10  |  HIGH", plus
    // the unverified tag when generated.
    lines.push_back(fmt::format("  {}  |  Day Risk: {}/10  |  {}{}", report_date_text(macro, "date"),
        member_cell(macro, "max_risk_score"), level, generated ? "  (UNVERIFIED — placeholder)" : ""));
    lines.emplace_back();

    // The three banner checks are independent ifs, so a day can show more than one banner, for
    // example clean and generated together.
    if (json_flag(macro, "confirmed_clean")) {
        lines.push_back(
            "  ✓ CONFIRMED CLEAN — all official source schedules checked; no tracked events scheduled today.");
        lines.emplace_back();
    }
    if (generated) {
        lines.push_back("  ██ UNVERIFIED PLACEHOLDER CALENDAR ██");
        lines.push_back("     Events and day risk below are GENERATED GUESSES, not confirmed");
        lines.push_back("     releases. A real red-folder event (NFP/CPI/FOMC) may be missing.");
        lines.push_back("     Update data/us_economic_calendar.json with verified dates.");
        lines.emplace_back();
    }
    if (json_flag(macro, "is_red_folder_labor_day")) {
        lines.push_back("  ██ RED-FOLDER LABOR BLOCK (Employment Situation / NFP) ██");
        // The heading and advice print even when red_folder_labor_block is missing or not an
        // array; only the event rows are skipped.
        if (Json const* block = json_member(macro, "red_folder_labor_block"); block && block->is_array())
            for (Json const& event : *block)
                lines.push_back(fmt::format("     {} ET  {} [{}]  risk {}/10", row_str(event, "time_et", ""),
                    pad_right(row_str(event, "name", ""), 34), member_cell(event, "impact"),
                    member_cell(event, "risk_score")));
        lines.push_back(fmt::format("  >> {}", LABOR_ADVICE));
        lines.emplace_back();
    }

    // A missing status counts as LOCAL_ONLY, both in the source line and in the no-events branch
    // below.
    std::string const status = row_str(macro, "macro_source_status", "LOCAL_ONLY");
    lines.push_back(fmt::format(
        "  Macro source: {}  |  {}", row_str(macro, "macro_source", "LOCAL_CALENDAR"), source_status_text(status)));
    // The literal "static" marks no real update time, so it is hidden along with an empty value.
    if (std::string const updated = row_str(macro, "last_updated", ""); !updated.empty() && updated != "static")
        lines.push_back("  Last updated: " + updated);
    if (std::string const detail = row_str(macro, "source_detail", ""); !detail.empty())
        lines.push_back("  Detail: " + detail);
    // Every status other than LIVE_OK gets a manual-verification warning, and the placeholder
    // status gets a stronger one.
    if (status == "GENERATED_PLACEHOLDER")
        lines.push_back("  ⚠  Source is GENERATED PLACEHOLDER — verify major releases (CPI/PPI/FOMC/NFP/PCE) manually.");
    else if (status != "LIVE_OK")
        lines.push_back("  ⚠  Verify red-folder events manually — live source not confirmed this run.");
    if (auto const claims = row_opt_str(macro, "thursday_claims_warning"); claims && !claims->empty())
        lines.push_back("  ⚠  " + *claims);
    lines.emplace_back();

    // This early return skips the day summary and the ORB-window warnings, since there are no
    // events to judge.
    if (!json_flag(macro, "has_events")) {
        if (status == "FAILED" || status == "LIVE_FAILED_FALLBACK_LOCAL") {
            lines.push_back("  ⚠  Could NOT confirm macro events — live source unavailable and local calendar has no "
                            "entry for this date.");
            lines.push_back("     Do NOT assume a clear day. Verify CPI/PPI/FOMC/NFP manually.");
        } else if (status == "LIVE_OK") {
            lines.push_back("  No scheduled macro events for this date (confirmed against live source).");
        } else if (status == "GENERATED_PLACEHOLDER") {
            lines.push_back("  No scheduled generated placeholder events for this date — verify manually.");
        } else {
            lines.push_back(
                "  No events in local calendar for this date (live source disabled — not independently confirmed).");
        }
        lines.emplace_back();
        return;
    }

    // If events is missing or not an array, no events are listed, but the summary and ORB check
    // still print.
    if (Json const* events = json_member(macro, "events"); events && events->is_array())
        for (Json const& event : *events)
            event_block(lines, event);

    lines.push_back(fmt::format("  DAY SUMMARY: {}", day_risk_advice(level)));
    // This is a three-way case. Null or absent means overlap is unknown. False means an overlap.
    // True, or any other non-null non-boolean value, adds no warning.
    Json const& clear = member_or_null(macro, "orb_window_clear");
    if (clear.is_null()) {
        lines.push_back("  WARNING: ORB window overlap UNKNOWN — at least one event has no usable");
        lines.push_back("           caution window. Verify release times manually; do NOT assume clear.");
    } else if (clear.is_boolean() && !clear.get<bool>()) {
        lines.push_back("  WARNING: At least one event caution window overlaps the ORB trading window");
        lines.push_back("           (9:45-11:30). Consider waiting for the event to pass before entering.");
    }
    lines.emplace_back();
}

}
