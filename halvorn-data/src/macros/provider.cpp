/*
 * Picks which calendar source answers for a single date, and wraps the answer in one JSON shape
 * with "events", "source_status", "source_detail" and "last_updated". choose_calendar_source tries
 * the maintained file first, then the official-window confirmation in that file's "_meta", and
 * finally the cache file; when a live URL is configured, only the cache is consulted.
 * week_has_major_release and the coverage audit build on the same file and the same window rules.
 * The embedded calendar text is parsed once, on first use.
 */
#include <halvorn/data/macros/provider.h>

#include <halvorn/core/text.h>
#include <halvorn/data/context_orderings.h>
#include <halvorn/data/file_read.h>
#include <halvorn/data/macros/official.h>

#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <set>
#include <sstream>

namespace halvorn {

namespace fs = std::filesystem;
using namespace std::chrono;

namespace {

constexpr std::string_view REASON_LIVE_URL_UNSUPPORTED
    = "network calendar fetch not ported in the Korvane rebuild (MACRO_CALENDAR_URL is set but unsupported)";
constexpr std::string_view REASON_NO_LIVE_URL = "no live URL configured (MACRO_CALENDAR_URL unset)";

// A regular file's whole content when it is valid UTF-8 and parses as JSON.
std::optional<Json> read_json_file(fs::path const& path)
{
    // A file that cannot be read, whose bytes valid_utf8 would change, or that does not parse
    // gives nothing; callers treat that the same as an absent file.
    auto const text = read_whole_file(path);
    if (!text || valid_utf8(*text) != *text)
        return std::nullopt;
    return parse_json(*text);
}

// The file's modification time as New York wall clock; empty when it cannot be read.
std::string file_time_text(fs::path const& path)
{
    // Uses the POSIX stat call and its nanosecond modification time. A failed call gives an empty
    // text, which then shows up as an empty "last_updated".
    struct stat info { };
    if (::stat(path.c_str(), &info) != 0)
        return {};
    UtcTime const modified { seconds { info.st_mtim.tv_sec } + nanoseconds { info.st_mtim.tv_nsec } };
    return ny_wall_clock(modified).format("%Y-%m-%dT%H:%M:%S");
}

// Builds the common answer shape; callers add "confirmed_clean" or "calendar_age_days" afterwards
// where those apply.
Json choice(std::vector<Json> events, std::string_view status, std::string detail, std::string last_updated)
{
    Json result = Json::object();
    result["events"] = Json(std::move(events));
    result["source_status"] = status;
    result["source_detail"] = std::move(detail);
    result["last_updated"] = std::move(last_updated);
    return result;
}

// An unknown age is written as JSON null, so the key is present either way.
Json age_value(std::optional<std::int64_t> age_days)
{
    return age_days ? Json(*age_days) : Json(nullptr);
}

// Placeholder rows: marked so after normalising, or on the raw row (which also catches rows the
// normaliser dropped).
bool holds_placeholder_rows(std::vector<Json> const& events, Json const& raw_rows)
{
    // Normalised events are compared exactly; raw rows are compared case-insensitively, and
    // non-object raw rows are ignored.
    for (Json const& event : events)
        if (json_str_field(event, "source") == "generated"
            || json_str_field(event, "confidence") == "PLACEHOLDER")
            return true;
    if (!raw_rows.is_array())
        return false;
    for (Json const& row : raw_rows) {
        if (!row.is_object())
            continue;
        if (Json const* source = json_member(row, "source"); source && source->is_string()
            && unicode_lower(source->get_ref<std::string const&>()) == "generated")
            return true;
        if (Json const* confidence = json_member(row, "confidence"); confidence && confidence->is_string()
            && unicode_upper(confidence->get_ref<std::string const&>()) == "PLACEHOLDER")
            return true;
    }
    return false;
}

// Answers whenever the file is a non-empty object with a key for the date, even if that key holds
// no usable events. The answer is GENERATED_PLACEHOLDER when any row is a placeholder, or when no
// events remain and "_meta" has a generated refresh status. Otherwise it is LIVE_OK or
// STALE_CALENDAR, depending on the official refresh age.
std::optional<Json> maintained_answer(
    fs::path const& path, Json const& document, std::string_view date, CalendarClock const& clock)
{
    if (!document.is_object() || document.empty() || !json_has(document, date))
        return std::nullopt;
    std::vector<Json> events = events_for_date(document, date);
    std::string const file_time = file_time_text(path);
    std::string const file_name = path.filename().string();
    // The date key is known to exist here, because json_has was checked above.
    bool const placeholder = holds_placeholder_rows(events, document[std::string(date)])
        || (events.empty()
            && is_generated_status(json_str_field(document.value("_meta", Json()), "refresh_status")));
    if (placeholder)
        return choice(std::move(events), "GENERATED_PLACEHOLDER",
            "rolling calendar (generated placeholder) — verify major releases manually", file_time);
    auto const age = official_refresh_age_days(document, clock);
    if (!official_refresh_is_stale(age))
        return choice(std::move(events), "LIVE_OK", fmt::format("maintained file: {}", file_name), file_time);
    Json result = choice(std::move(events), "STALE_CALENDAR",
        fmt::format(
            "maintained file: {} — STALE ({}); events may be incomplete", file_name, stale_refresh_text(age)),
        file_time);
    result["calendar_age_days"] = age_value(age);
    return result;
}

// Passes allow_stale as true, so a stale but otherwise confirming window still answers, yet only a
// fresh one reports confirmed_clean as true. A date the windows do not confirm leaves the choice
// to the cache.
std::optional<Json> official_window_answer(
    Json const& document, std::string_view date, CalendarClock const& clock)
{
    Json const meta = official_calendar_meta(document);
    auto const age = official_refresh_age_days(document, clock);
    bool const stale = official_refresh_is_stale(age);
    if (!official_window_confirms(meta, date, stale, true))
        return std::nullopt;
    std::string refreshed_at = json_str_field(meta, "refreshed_at");
    if (!stale) {
        Json result = choice({}, "LIVE_OK",
            "official source windows — CONFIRMED_CLEAN (all required sources checked; no tracked events "
            "scheduled)",
            std::move(refreshed_at));
        result["confirmed_clean"] = true;
        return result;
    }
    Json result = choice({}, "STALE_CALENDAR",
        fmt::format("official source windows are STALE: {}", stale_refresh_text(age)),
        std::move(refreshed_at));
    result["confirmed_clean"] = false;
    result["calendar_age_days"] = age_value(age);
    return result;
}

// When the cache was fetched, as written, if that is recent enough. A stamp with an offset (which
// no writer of ours produces) is measured against the UTC clock.
std::optional<CalendarDateTime> valid_fetch_time(Json const& cache, CalendarClock const& clock)
{
    // The plain layout is tried first and aged against the local clock; the offset form keeps its
    // wall time for display and is aged against UTC. An unreadable stamp, or any age above
    // MACRO_CACHE_MAX_AGE_SECONDS, gives nothing.
    std::string_view const stamp = calendar_text_member(cache, "_fetched");
    std::int64_t age = 0;
    std::optional<CalendarDateTime> fetched;
    if ((fetched = parse_plain_calendar_datetime(stamp))) {
        age = whole_seconds_between(clock.local, *fetched);
    } else if (auto const stamped = parse_rfc3339_with_offset(stamp)) {
        fetched = stamped->wall;
        age = whole_seconds_between(clock.utc, stamped->utc());
    } else {
        return std::nullopt;
    }
    if (age > MACRO_CACHE_MAX_AGE_SECONDS)
        return std::nullopt;
    return fetched;
}

Json cache_answer(
    fs::path const& path, std::string_view date, CalendarClock const& clock, std::string_view reason)
{
    // The cache answers LIVE_OK only when it is a non-empty object with "data", a readable
    // "_fetched" within the age limit, and the date present in "data". A cache that is old or
    // unreadable is reported as no valid cache. A fresh one that lacks the date is reported as
    // UNVERIFIED, so an empty event list from this path never claims a quiet day.
    auto const cache = read_json_file(path);
    std::optional<CalendarDateTime> fetched;
    if (cache && cache->is_object() && !cache->empty() && json_has(*cache, "data"))
        fetched = valid_fetch_time(*cache, clock);
    if (!fetched)
        return choice(
            {}, "LIVE_FAILED_FALLBACK_LOCAL", fmt::format("live failed ({}); no valid cache", reason), "");
    // The cache is known to be present, because fetched is set only inside the branch that checked
    // it.
    Json const& data = (*cache)["data"];
    std::string const shown = fetched->format("%Y-%m-%d %H:%M");
    if (calendar_has_date(data, date))
        return choice(events_for_date(data, date), "LIVE_OK", fmt::format("cache (fetched {})", shown),
            fetched->format("%Y-%m-%dT%H:%M:%S"));
    return choice({}, "LIVE_FAILED_FALLBACK_LOCAL",
        fmt::format(
            "cache (fetched {}) does NOT cover {} — date UNVERIFIED, not confirmed-clean", shown, date),
        "");
}

}

Json choose_calendar_source(MacroCalendarPaths const& paths, std::string_view date,
    CalendarClock const& clock, bool live_url_configured)
{
    // With a live URL set the maintained file is not read at all: only the cache can answer.
    if (live_url_configured)
        return cache_answer(paths.cache, date, clock, REASON_LIVE_URL_UNSUPPORTED);
    // An unreadable maintained file skips both file-based answers. A readable file with no key for
    // the date and no confirming window also falls through to the cache.
    if (auto const document = read_json_file(paths.maintained)) {
        if (auto answer = maintained_answer(paths.maintained, *document, date, clock))
            return std::move(*answer);
        if (auto answer = official_window_answer(*document, date, clock))
            return std::move(*answer);
    }
    return cache_answer(paths.cache, date, clock, REASON_NO_LIVE_URL);
}

namespace {

// Matched as lower-case substrings of the event name: "Initial Jobless Claims" matches "jobless",
// while "ISM Manufacturing PMI" and "JOLTS Job Openings" match none.
constexpr std::string_view MAJOR_RELEASE_KEYWORDS[] { "cpi", "consumer price index", "ppi",
    "producer price index", "fomc", "federal funds", "rate decision", "nonfarm", "non-farm", "nfp", "payroll",
    "employment situation", "employment change", "unemployment rate", "average hourly earnings", "pce",
    "personal consumption", "retail sales", "jobless", "claims", "unemployment claims" };

bool is_major_release(Json const& event)
{
    // An event without a "name" text gives an empty name and never matches.
    std::string const name = unicode_lower(json_str_field(event, "name"));
    for (std::string_view keyword : MAJOR_RELEASE_KEYWORDS)
        if (name.find(keyword) != std::string::npos)
            return true;
    return false;
}

}

// Checks Monday through Friday of the date's week, each through choose_calendar_source with no
// live URL, so the maintained file is always consulted here whatever the caller's setting. A major
// release on any one of those days makes the whole week count.
bool week_has_major_release(
    MacroCalendarPaths const& paths, std::string_view date, CalendarClock const& clock)
{
    auto const day = parse_iso_date(date);
    // A week that cannot be placed counts as risky.
    if (!day)
        return true;
    // ISO weekday numbers run from Monday 1 to Sunday 7, so a Wednesday steps back 2 days and a
    // Sunday 6, landing on the Monday of the same ISO week.
    int const from_monday = static_cast<int>(date::weekday(*day).iso_encoding()) - 1;
    Date const monday = add_days(*day, -from_monday);
    for (int offset = 0; offset < 5; ++offset) {
        Json const chosen = choose_calendar_source(paths, date_iso(add_days(monday, offset)), clock, false);
        Json const* events = json_member(chosen, "events");
        if (events == nullptr || !events->is_array())
            continue;
        for (Json const& event : *events)
            if (is_major_release(event))
                return true;
    }
    return false;
}

namespace {

std::vector<Date> audited_dates(Date date)
{
    // Audits the given date plus the next five weekdays not listed in COVERAGE_AUDIT_HOLIDAYS, six
    // dates in all. The given date is kept even when it falls on a weekend or holiday.
    std::vector<Date> dates { date };
    for (Date day = add_days(date, 1); dates.size() < 6; day = add_days(day, 1)) {
        date::weekday const weekday { date::sys_days(day) };
        if (weekday == date::Saturday || weekday == date::Sunday)
            continue;
        if (std::ranges::find(COVERAGE_AUDIT_HOLIDAYS, date_iso(day)) != COVERAGE_AUDIT_HOLIDAYS.end())
            continue;
        dates.push_back(day);
    }
    return dates;
}

// Uses exact matches only, unlike holds_placeholder_rows, which also compares raw rows
// case-insensitively.
bool is_placeholder_event(Json const& event)
{
    return calendar_text_member(event, "source") == "generated"
        || calendar_text_member(event, "confidence") == "PLACEHOLDER";
}

}

Json audit_calendar_coverage(MacroCalendarPaths const& paths, CalendarClock const& clock, Date date)
{
    // Sorts each audited date into covered, placeholder_only, confirmed_clean (also counted as
    // covered) or missing, in that order of precedence. A date key holding at least one
    // non-placeholder event is real. A key with only placeholders, an empty array or a non-array
    // value counts as placeholder-only.
    auto const document = read_json_file(paths.maintained);
    std::set<std::string> real_dates;
    std::set<std::string> placeholder_dates;
    if (document && document->is_object()) {
        for (auto const& [key, value] : document->items()) {
            // Keys starting with '_' hold metadata such as "_meta", not dates.
            if (!key.empty() && key.front() == '_')
                continue;
            bool const any_real = value.is_array()
                && std::ranges::any_of(value, [](Json const& event) { return !is_placeholder_event(event); });
            if (any_real)
                real_dates.insert(key);
            else if (!real_dates.contains(key))
                placeholder_dates.insert(key);
        }
    }
    Json meta = Json::object();
    // Without a readable file the meta stays empty and the refresh counts as stale, so no date can
    // be confirmed clean.
    bool stale = true;
    if (document) {
        meta = official_calendar_meta(*document);
        stale = official_refresh_is_stale(official_refresh_age_days(*document, clock));
    }

    Json confirmed_clean = Json::array();
    Json covered = Json::array();
    Json missing = Json::array();
    Json placeholder_only = Json::array();
    for (Date const day : audited_dates(date)) {
        std::string const text = date_iso(day);
        if (real_dates.contains(text)) {
            covered.push_back(text);
        } else if (placeholder_dates.contains(text)) {
            placeholder_only.push_back(text);
        } else if (official_window_confirms(meta, text, stale, false)) {
            confirmed_clean.push_back(text);
            covered.push_back(text);
        } else {
            missing.push_back(text);
        }
    }
    Json coverage = Json::object();
    // Set when any audited date is missing or placeholder-only; confirmed-clean dates do not
    // expire the calendar.
    coverage["expired"] = !missing.empty() || !placeholder_only.empty();
    coverage["confirmed_clean"] = std::move(confirmed_clean);
    coverage["covered"] = std::move(covered);
    coverage["missing"] = std::move(missing);
    coverage["placeholder_only"] = std::move(placeholder_only);
    // The std::set keeps source_dates sorted and free of repeats.
    coverage["source_dates"] = Json(std::vector<std::string>(real_dates.begin(), real_dates.end()));
    return coverage;
}

Json audit_calendar_coverage(CalendarClock const& clock, Date date)
{
    return audit_calendar_coverage(macro_calendar_paths(), clock, date);
}

Json parse_calendar_text(std::string_view text)
{
    // Text that is not valid JSON gives an empty object, not an error.
    return parse_json(text).value_or(Json::object());
}

Json const& EmbeddedMacroCalendar::operator*() const
{
    // Parsed on the first call through a function-local static, whose initialisation the language
    // runs only once even under concurrent calls; every later call returns the same document.
    static Json const document = parse_calendar_text(EMBEDDED_MACRO_CALENDAR_TEXT);
    return document;
}

}
