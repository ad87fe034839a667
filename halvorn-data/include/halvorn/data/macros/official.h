#pragma once

// The official-source refresh stamp of the maintained calendar (its "_meta"): how old the last
// refresh is and whether its window vouches for a date without events.

#include <halvorn/core/json.h>
#include <halvorn/data/macros/calendar.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace halvorn {

// The agency sources a refresh window must hold, in the order they are checked.
inline constexpr std::array<std::string_view, 6> OFFICIAL_SOURCE_IDS { "bls", "bea", "census", "fed", "ism",
    "dol" };

// A refresh is fresh while at most this many whole days old.
inline constexpr std::int64_t OFFICIAL_REFRESH_LIMIT_DAYS = 7;

// A copy of the document's "_meta" when its "refresh_status" is exactly "OFFICIAL_SOURCES", else {}.
Json official_calendar_meta(Json const& document);

// Whole days since "_meta"."refreshed_at" (truncated toward zero; a future stamp gives 0 or less):
// an RFC 3339 stamp with offset against clock.utc, a plain one against clock.local. Nothing
// without a readable stamp.
std::optional<std::int64_t> official_refresh_age_days(Json const& document, CalendarClock const& clock);

// No age, or older than the limit.
bool official_refresh_is_stale(std::optional<std::int64_t> age_days);

// Whether `meta` (from official_calendar_meta) vouches for `date`: inside "refresh_window" and
// inside the data window of every source, each "LIVE" or "CACHE". A stale refresh counts only
// with `allow_stale`.
bool official_window_confirms(Json const& meta, std::string_view date, bool stale, bool allow_stale);

// "last official refresh 9d ago (limit 7d) — re-run Macro calendar refresh"; "UNKNOWN" without an age.
std::string stale_refresh_text(std::optional<std::int64_t> age_days);

// A "refresh_status" of a generated placeholder calendar: contains "GENERATED" in any letter case.
bool is_generated_status(std::string_view status);

}
