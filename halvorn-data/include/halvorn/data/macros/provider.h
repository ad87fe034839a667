#pragma once

// Where a day's events come from: the maintained calendar file, the official refresh recorded in
// it, the calendar cache, or, when none answers, the compiled-in calendar. Reads files only.

#include <halvorn/core/json.h>
#include <halvorn/data/macros/calendar.h>

#include <array>
#include <cstdint>
#include <string_view>

namespace halvorn {

// A cache fetched at most this many seconds before the local clock is valid (just under 96 hours).
inline constexpr std::int64_t MACRO_CACHE_MAX_AGE_SECONDS = 345'599;

// The day's events and how far they are vouched for: a JSON object with "events",
// "source_status" (LIVE_OK, STALE_CALENDAR, GENERATED_PLACEHOLDER or LIVE_FAILED_FALLBACK_LOCAL),
// "source_detail", "last_updated", and "confirmed_clean" / "calendar_age_days" on some outcomes.
// A configured live URL is not fetched: it only keeps the maintained file out. Never fails.
Json choose_calendar_source(MacroCalendarPaths const& paths, std::string_view date,
    CalendarClock const& clock, bool live_url_configured);

// Whether Monday to Friday of the week holding `date` ("YYYY-MM-DD"; a weekend belongs to the week
// before it) lists a major release; true for a date that does not read.
bool week_has_major_release(
    MacroCalendarPaths const& paths, std::string_view date, CalendarClock const& clock);

// The audit's own exchange holidays ("%Y-%m-%d"); it knows no other year.
inline constexpr std::array<std::string_view, 10> COVERAGE_AUDIT_HOLIDAYS { "2026-01-01", "2026-01-19",
    "2026-02-16", "2026-04-03", "2026-05-25", "2026-06-19", "2026-07-03", "2026-09-07", "2026-11-26", "2026-12-25" };

// How far the maintained calendar can be relied on for `date` and the next five trading days:
// {confirmed_clean, covered, expired, missing, placeholder_only, source_dates}. Reads the
// maintained file only; every problem with it makes dates missing. Never fails.
Json audit_calendar_coverage(CalendarClock const& clock, Date date);
Json audit_calendar_coverage(MacroCalendarPaths const& paths, CalendarClock const& clock, Date date);

// The compiled-in calendar's text, and the document parsed from it once per process ({} when the
// text does not parse): `*EMBEDDED_MACRO_CALENDAR`.
extern std::string_view const EMBEDDED_MACRO_CALENDAR_TEXT;

struct EmbeddedMacroCalendar {
    Json const& operator*() const;
    Json const* operator->() const { return &**this; }
};
inline constexpr EmbeddedMacroCalendar EMBEDDED_MACRO_CALENDAR {};

// A calendar text parsed as JSON; {} when it does not parse.
Json parse_calendar_text(std::string_view text);

}
