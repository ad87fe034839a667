/*
 * Builds the macro calendar coverage lines of the report from an audit JSON object and, when it
 * can be read, the maintained calendar document. append_coverage_block runs the audit, reads the
 * calendar and hands both to coverage_block_lines, which picks the expired branch or the OK branch
 * on the audit's expired flag. The expired branch lists staleness, missing dates and
 * placeholder-only dates with remediation text. The OK branch lists confirmed-clean dates and one
 * line per source from the calendar's source_coverage metadata.
 */
#include <halvorn/pipeline/premarket/report/coverage.h>

#include <halvorn/core/text.h>
#include <halvorn/data/file_read.h>
#include <halvorn/data/macros/official.h>
#include <halvorn/data/macros/provider.h>
#include <halvorn/pipeline/rows.h>

#include <fmt/format.h>

#include <optional>
#include <string>
#include <vector>

namespace halvorn {

namespace {

// The list's elements joined by ", "; nothing for anything but a non-empty array.
std::optional<std::string> list_text(Json const& object, std::string_view key)
{
    Json const& value = member_or_null(object, key);
    if (!value.is_array() || value.empty())
        return std::nullopt;
    return joined_cell_texts(value, ", ");
}

void stale_line(ReportLines& lines, std::string_view age)
{
    lines.push_back(fmt::format(
        "     CALENDAR STALE — last official refresh {} (limit {}d). Re-run Macro calendar refresh.", age,
        CALENDAR_STALE_LIMIT_DAYS));
}

void expired_lines(ReportLines& lines, Json const& coverage, std::optional<std::int64_t> age)
{
    lines.emplace_back("  ⚠  MACRO_CALENDAR_COVERAGE_EXPIRED");
    // No refresh age prints UNKNOWN; an age above CALENDAR_STALE_LIMIT_DAYS prints the day count;
    // an age at or under the limit prints no stale line at all.
    if (!age)
        stale_line(lines, "UNKNOWN");
    else if (*age > CALENDAR_STALE_LIMIT_DAYS)
        stale_line(lines, fmt::format("{} days ago", *age));
    if (auto const missing = list_text(coverage, "missing"))
        lines.push_back("     NO DATA for: " + *missing);
    if (auto const placeholders = list_text(coverage, "placeholder_only")) {
        lines.push_back("     PLACEHOLDER-ONLY (generated guesses, NOT verified releases): " + *placeholders);
        lines.emplace_back(
            "     Placeholders do NOT count as coverage — a real red-folder event (NFP/CPI/FOMC) "
            "could be invisible on these dates.");
    }
    // The app's own refresh job, by its label: there is no script to run.
    lines.emplace_back(
        "     Fix: update data/us_economic_calendar.json with confirmed BLS/Fed/Census dates (Macro "
        "calendar refresh rebuilds today and the next 13 days from the official sources; VERIFY every "
        "entry before trusting it).");
    lines.emplace_back("     Until fixed, affected days are treated as UNKNOWN — not clean.");
}

void source_line(ReportLines& lines, std::string const& name, Json const& source)
{
    std::string cache;
    // The cache suffix appears only when cache_age_days is present and non-null, e.g. ", cache
    // 3d".
    if (Json const& age = member_or_null(source, "cache_age_days"); !age.is_null())
        cache = fmt::format(", cache {}d", cell_text(age));
    lines.push_back(fmt::format("       {} {} window {}..{}{}", pad_right(unicode_upper(name), 7),
        pad_right(row_str(source, "status", ""), 8), cell_text(member_or_null(source, "data_window_start")),
        cell_text(member_or_null(source, "data_window_end")), cache));
}

void ok_lines(ReportLines& lines, Json const& coverage, Json const* meta)
{
    std::string clean;
    if (auto const dates = list_text(coverage, "confirmed_clean"))
        clean = fmt::format(
            " ({} CONFIRMED_CLEAN: {})", member_or_null(coverage, "confirmed_clean").size(), *dates);
    lines.push_back(fmt::format(
        "  ✓  Macro calendar coverage OK — today + next 5 trading days covered by official sources{}.",
        clean));
    // Without usable metadata only the summary line is written; no per-source lines follow.
    if (meta == nullptr || !meta->is_object() || meta->empty())
        return;
    Json const& sources = member_or_null(*meta, "source_coverage");
    if (!sources.is_object())
        return;
    for (auto const& [name, source] : sources.items())
        source_line(lines, name, source);
}

}

void coverage_block_lines(
    ReportLines& lines, Json const& coverage, Json const* calendar, CalendarClock const& clock)
{
    // Expired needs a non-empty object with the flag set; an empty or non-object audit result
    // falls to the OK branch.
    bool const expired = coverage.is_object() && !coverage.empty() && json_flag(coverage, "expired");
    std::optional<std::int64_t> age;
    std::optional<Json> meta;
    // Age and metadata come only from a readable calendar; with none, an expired block shows the
    // age as UNKNOWN and the OK block has no source lines.
    if (calendar != nullptr) {
        age = official_refresh_age_days(*calendar, clock);
        meta = official_calendar_meta(*calendar);
    }
    if (expired)
        expired_lines(lines, coverage, age);
    else
        ok_lines(lines, coverage, meta ? &*meta : nullptr);
}

void append_coverage_block(
    ReportLines& lines, MacroCalendarPaths const& paths, CalendarClock const& clock, Date trade_date)
{
    Json const coverage = audit_calendar_coverage(paths, clock, trade_date);
    auto const calendar = read_json_document(paths.maintained);
    coverage_block_lines(lines, coverage, calendar ? &*calendar : nullptr, clock);
}

}
