#pragma once

// The macro calendar's files and rows: where the maintained calendar and the calendar cache live,
// the two document forms (dated object members or a flat array of dated rows), the normaliser
// that turns any calendar row into a MacroEvent, and the JSON file helpers of the calendar code.

#include <halvorn/core/json.h>
#include <halvorn/core/ny_time.h>
#include <halvorn/data/data_error.h>

#include <array>
#include <chrono>
#include <compare>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace halvorn {

// --- files -----------------------------------------------------------------------------------

struct MacroCalendarPaths {
    std::filesystem::path maintained; // <root>/data/us_economic_calendar.json
    std::filesystem::path cache; // <root>/data/macro_cache/macro_calendar.json, read only
};

// Under data_root() (csvio.h). Checks nothing on disk.
MacroCalendarPaths macro_calendar_paths();
MacroCalendarPaths macro_calendar_paths_under(std::filesystem::path const& data_root);

// --- date-times ------------------------------------------------------------------------------

// A wall-clock date-time without offset, to the nanosecond. Whole seconds and the fraction are
// kept apart so that every four-digit year fits.
struct CalendarDateTime {
    date::local_seconds seconds {};
    std::int32_t nanos = 0; // 0 ... 999999999

    Date date() const;
    // Whole seconds since midnight.
    std::int32_t time_of_day() const;
    // strftime-style pattern over the whole seconds ("%Y-%m-%dT%H:%M:%S", "%H:%M").
    std::string format(std::string_view pattern) const;

    friend auto operator<=>(CalendarDateTime const&, CalendarDateTime const&) = default;
};

// a - b in whole seconds, truncated toward zero.
std::int64_t whole_seconds_between(CalendarDateTime const& a, CalendarDateTime const& b);

// The New York wall clock of an instant.
CalendarDateTime ny_wall_clock(UtcTime instant);
// The UTC wall clock of an instant.
CalendarDateTime utc_wall_clock(UtcTime instant);

struct OffsetDateTime {
    CalendarDateTime wall; // as written
    std::int32_t offset_seconds; // east of UTC
    CalendarDateTime utc() const;
};

// RFC 3339 with "Z" or "±HH:MM" (date and time parted by "T", "t" or a blank, optional fraction).
std::optional<OffsetDateTime> parse_rfc3339_with_offset(std::string_view text);

// The layouts without an offset, first match wins: "%Y-%m-%dT%H:%M:%S" with an optional fraction,
// "%Y-%m-%dT%H:%M", "%Y-%m-%d %H:%M:%S" with an optional fraction, "%Y-%m-%d" (midnight).
std::optional<CalendarDateTime> parse_plain_calendar_datetime(std::string_view text);

// RFC 3339 (the text's own wall clock, the offset dropped), else the plain layouts.
std::optional<CalendarDateTime> parse_calendar_datetime(std::string_view text);

// The current time, read once by the caller and passed down. `local` is New York wall clock (the
// zone of every stamp the calendar code writes), never the machine's zone.
struct CalendarClock {
    CalendarDateTime local;
    CalendarDateTime utc;
};

CalendarClock calendar_clock_at(UtcTime instant);

// --- rows ------------------------------------------------------------------------------------

struct EventFamily {
    std::string_view family;
    std::span<std::string_view const> keywords;
};

// Tried in order against the lower-cased name; "adp" anywhere wins before them ("ADP").
extern std::array<EventFamily, 12> const EVENT_FAMILIES;

struct MacroEventRule {
    std::string_view keyword;
    std::string_view impact;
    std::int32_t risk_score;
    std::int32_t caution_before_min;
    std::int32_t caution_after_min;
};

// Tried in order against the lower-cased trimmed name; the first keyword found decides.
extern std::array<MacroEventRule, 65> const MACRO_EVENT_RULES;
// What a name without a matching rule gets.
inline constexpr MacroEventRule DEFAULT_MACRO_EVENT_RULE { "", "LOW", 2, 5, 10 };

// The first usable text among `keys` of an object: members that are absent, null, false, zero or
// empty text are passed over; a non-empty text is the answer (not trimmed). Any other value (true,
// a non-zero number, an array, an object) makes the row unusable: nothing. A row that is not an
// object, or has none of the keys, gives empty text.
std::optional<std::string> first_text_field(Json const& row, std::initializer_list<std::string_view> keys);

// The row as a MacroEvent (11 members: time_et, name, impact, risk_score, event_family,
// market_focus, orb_note, caution_before_min, caution_after_min, source, confidence), or nothing
// when its name, time, country or importance is unusable, its name is blank or its country is not
// the United States.
std::optional<Json> normalize_macro_event(Json const& row);

// "ADP", a family of EVENT_FAMILIES, or empty text.
std::string classify_event_family(std::string_view name);

// "LOW" 1, "MEDIUM" 2, "HIGH" 3, "VERY_HIGH" 4, anything else 0.
int impact_rank(std::string_view impact);

// The events of one date ("YYYY-MM-DD") in document order; a wrong-shaped document has none.
std::vector<Json> events_for_date(Json const& document, std::string_view date);
// Whether the document covers the date at all (an empty list under it counts).
bool calendar_has_date(Json const& document, std::string_view date);

// --- JSON files ------------------------------------------------------------------------------

// `path` with its extension replaced by "json.tmp" (a name without one, or only a leading dot,
// gets ".json.tmp" appended): where the temporary names of its writes begin.
std::filesystem::path json_temp_path(std::filesystem::path const& path);

// Writes the value as two-space pretty JSON without a final line break: parent folders created,
// written to a temporary file named from json_temp_path (write_file_atomic), flushed to the disk,
// renamed over `path`. Every failure is an Other data error with the system's text; the target is
// touched only by the rename.
ErrorOr<void, DataError> write_json_atomic(std::filesystem::path const& path, Json const& value);

// The text under `key`, or empty text / `fallback` when `object` is not an object, lacks the key
// or holds another type there (an empty text counts as present).
std::string json_str_field(Json const& object, std::string_view key);
std::string json_str_field_or(Json const& object, std::string_view key, std::string_view fallback);

// --- the refreshed window ----------------------------------------------------------------------

// The release a name stands for: parenthesised parts dropped, lower-cased, runs of anything but
// ASCII letters and digits made one blank, trimmed ("Consumer Price Index (CPI)" and
// "consumer price index" match).
std::string event_match_key(std::string_view event);

struct MergedOfficialEvents {
    Json document; // date -> events {agency, confidence, country, event, source_id, time}
    std::int64_t generated_major_count = 0; // major releases among rows whose source_id is "cadence"
};

// The rows of every source (in source order) dated from start to end, one per date and release
// (a "CONFIRMED" row beats any other, else the earlier row stays), by date then time.
MergedOfficialEvents merge_official_events(
    std::span<std::vector<Json> const> source_rows, Date window_start, Date window_end);

// Events whose confidence is "CONFIRMED" in any letter case on the document's date keys, from
// `from` to `to` when given (both included).
std::int64_t count_confirmed_events(Json const& document, std::optional<Date> from, std::optional<Date> to);

// Why a rebuild was refused.
struct CadenceGeneratedMajors {
    std::int64_t count = 0;
};
struct WouldEraseConfirmed {
    std::int64_t prev_confirmed = 0;
};
using CalendarRefreshGuard = std::variant<CadenceGeneratedMajors, WouldEraseConfirmed>;

// "CadenceGeneratedMajors { count: 2 }", "WouldEraseConfirmed { prev_confirmed: 7 }".
std::string calendar_refresh_guard_text(CalendarRefreshGuard const& guard);
// "refresh refused: " and the guard's text: the job's error.
std::string refresh_refused_text(CalendarRefreshGuard const& guard);

struct CalendarWindowRebuild {
    Json calendar;
    std::vector<std::string> missing_claims_dates; // the window's Thursdays without a claims event
    std::int64_t prev_confirmed = 0;
    std::int64_t new_confirmed = 0;
    bool confirmed_dropped = false;
};

// The previous calendar with the window's dates replaced by the merged window and "_meta"
// stamped (its other keys kept), unless a guard refuses. Writes nothing.
ErrorOr<CalendarWindowRebuild, CalendarRefreshGuard> rebuild_calendar_window(Json const& previous,
    Json const& window_document, std::int64_t generated_major_count, Json const& source_coverage,
    Date window_start, Date window_end, CalendarDateTime const& refreshed_at);

// The maintained calendar as the refresh reads it: a missing file is an empty calendar; anything
// else at the path that cannot be read (a folder, a FIFO), is not JSON or nests too deep is an
// error (its reason), so that a refresh never replaces a hand-edited file it could not read.
ErrorOr<Json, std::string> read_calendar_for_refresh(std::filesystem::path const& path);

}
