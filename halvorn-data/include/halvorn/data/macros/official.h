#pragma once

// The official-source side of the calendar: the refresh stamp of the maintained calendar (its
// "_meta"), how old it is and whether its window vouches for a date without events; and, for
// Macro calendar refresh, the six agency schedules with their last-known-good cache files.

#include <halvorn/core/json.h>
#include <halvorn/data/macros/calendar.h>

#include <halvorn/core/error.h>
#include <halvorn/core/ny_time.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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

// --- official schedules and their caches ------------------------------------------------------

// One row of an agency schedule, as official_event_json builds it (keys sorted): agency,
// confidence, country "US", date, event, source_id, time.
Json official_event_json(std::string_view date, std::string_view time, std::string_view event,
    std::string_view agency, std::string_view source_id, std::string_view confidence);

// What a source's live reader read, before validation.
struct OfficialLiveRows {
    std::vector<Json> rows;
    std::string data_window_start;
    std::string data_window_end;
    std::string provenance;
};

// The live rows, or why the live read failed.
using OfficialLiveFetch = ErrorOr<OfficialLiveRows, std::string>;

struct OfficialSourceResult {
    std::optional<std::int64_t> cache_age_days;
    std::string source;
    std::string status; // "LIVE", "CACHE" or "UNKNOWN"
    std::string detail;
    std::vector<Json> rows;
    std::optional<std::string> data_window_start;
    std::optional<std::string> data_window_end;
};

// The source's entry in "_meta"."source_coverage": cache_age_days, data_window_end,
// data_window_start (null when absent), detail, entries (the row count), status.
Json official_source_coverage(OfficialSourceResult const& result);

// <data root>/data/official_cache/<source>.json.
std::filesystem::path official_cache_path(std::string_view source);
std::filesystem::path official_cache_path_under(std::filesystem::path const& data_root, std::string_view source);

// Copies of the rows valid for `year` (an object whose date is a real "YYYY-MM-DD" day of that
// year and whose event, time and agency are non-empty texts), in order; a missing "source_id" is
// added as "", a missing "confidence" as "UNKNOWN".
std::vector<Json> valid_official_rows(std::span<Json const> rows, std::int32_t year);

// The live rows of `year` when there are any (the cache file is then rewritten, and a failed
// write is ignored), else the source's cache file. Never fails: the status and detail say what
// happened. `now` is the refresh's New York start time.
OfficialSourceResult official_rows_with_cache(
    std::string_view source, OfficialLiveFetch const& live, std::int32_t year, CalendarDateTime const& now);
OfficialSourceResult official_rows_with_cache_under(std::filesystem::path const& data_root,
    std::string_view source, OfficialLiveFetch const& live, std::int32_t year, CalendarDateTime const& now);

// --- small text helpers of the schedule-page reader ---------------------------------------------

// Every element of `tag` (matched as a prefix, ASCII case ignored) cut out up to the first closing
// tag after it, each cut leaving one blank; an opening without a closing after it ends the work.
std::string strip_html_element(std::string text, std::string_view tag);

struct TextCursor {
    std::string_view text;
    std::size_t position = 0;
};

// Two ASCII digits at the cursor (a third is left), the cursor moved past them; else nothing and
// the cursor stays.
std::optional<std::string> take_two_digits(TextCursor& cursor);

// 1-12 when the first three characters are "Jan" ... "Dec" (case-sensitive), else nothing.
std::optional<int> month_number(std::string_view word);

// --- the Bureau of Labor Statistics schedule ------------------------------------------------------

inline constexpr std::string_view BLS_ORIGIN = "https://www.bls.gov";
inline constexpr std::string_view BLS_USER_AGENT = "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 "
                                                   "(KHTML, like Gecko) Chrome/124.0.0.0 Safari/537.36";
inline constexpr std::string_view BLS_PROVENANCE = "bls.gov release-schedule pages";

struct BlsReleasePage {
    std::string_view event;
    std::string_view path;
};

// Fetched in this order; the first failure ends the fetch.
inline constexpr std::array<BlsReleasePage, 4> BLS_RELEASE_PAGES { {
    { "CPI (Consumer Price Index)", "/schedule/news_release/cpi.htm" },
    { "PPI (Producer Price Index)", "/schedule/news_release/ppi.htm" },
    { "Employment Situation (NFP, Unemployment Rate, AHE)", "/schedule/news_release/empsit.htm" },
    { "JOLTS Job Openings", "/schedule/news_release/jolts.htm" },
} };

// A page as plain text: script and style elements cut, tags turned into blanks, the six entities
// replaced once ("&amp;lt;" ends as "<").
std::string flatten_schedule_page(std::string_view html);

// The "Month D, YYYY ... H:MM AM" releases of `year` in a flattened page, as confirmed BLS rows
// named `event`.
std::vector<Json> parse_bls_schedule_rows(std::string_view flat_text, std::string_view event, std::int32_t year);

// The four pages under `origin` ("https://www.bls.gov"; a test's fake server), one after another.
OfficialLiveFetch fetch_bls_schedule(std::string_view origin, std::int32_t year);

// --- the six sources --------------------------------------------------------------------------------

// Initial and Continuing Claims at 08:30 for every Thursday from start to end (the Wednesday
// before in Thanksgiving week), marked EXPECTED_WEEKLY.
std::vector<Json> expected_claims_rows(Date start, Date end);

struct OfficialRefreshSettings {
    std::string bls_origin = std::string(BLS_ORIGIN);
    std::optional<std::filesystem::path> data_root; // none: data_root()
};

// bls, bea, census, fed, ism, dol, in this order. Never fails as a whole.
std::vector<OfficialSourceResult> refresh_official_sources(OfficialRefreshSettings const& settings,
    std::int32_t year, Date start, Date end, CalendarDateTime const& now);

}
