#pragma once

// Where a day's events come from: the maintained calendar file, the official refresh recorded in
// it, the calendar cache, or, when none answers, the compiled-in calendar. Reads files only.

#include <halvorn/core/json.h>
#include <halvorn/data/macros/calendar.h>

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
