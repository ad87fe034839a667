/*
 * Reads and judges the "_meta" block of the maintained macro calendar, and keeps the per-source
 * official schedules that feed it. A refresh stamp becomes an age in whole days, and that age
 * decides staleness. The age, the "refresh_window" and the "source_coverage" entries together
 * decide whether a date with no events counts as confirmed. Each official source passes its live
 * fetch through official_rows_with_cache_under, which keeps only rows valid for the year, saves
 * them as that source's cache file, and falls back to that file when the live path yields nothing.
 * official_source_coverage then turns the result into a coverage entry, and the text helpers at
 * the end serve the schedule-page reader.
 */
#include <halvorn/data/macros/official.h>

#include <halvorn/core/text.h>
#include <halvorn/data/context_orderings.h>
#include <halvorn/data/csvio.h>
#include <halvorn/data/file_read.h>

#include <fmt/format.h>

#include <algorithm>

namespace halvorn {

// Only a "_meta" object whose "refresh_status" is exactly "OFFICIAL_SOURCES" is returned. Any
// other status, or a missing or non-object block, gives an empty object, which
// official_window_confirms then rejects.
Json official_calendar_meta(Json const& document)
{
    Json const* meta = json_member(document, "_meta");
    if (meta == nullptr || !meta->is_object()
        || calendar_text_member(*meta, "refresh_status") != "OFFICIAL_SOURCES")
        return Json::object();
    return *meta;
}

// A stamp with an offset is measured against the UTC clock and a plain one against the local wall
// clock; an empty or unreadable stamp gives no age. Integer division truncates toward zero, so
// 86,399 seconds is 0 days and 172,800 seconds is 2.
std::optional<std::int64_t> official_refresh_age_days(Json const& document, CalendarClock const& clock)
{
    Json const* meta = json_member(document, "_meta");
    if (meta == nullptr || !meta->is_object())
        return std::nullopt;
    std::string const stamp = json_str_field(*meta, "refreshed_at");
    if (stamp.empty())
        return std::nullopt;
    std::int64_t seconds = 0;
    if (auto const stamped = parse_rfc3339_with_offset(stamp))
        seconds = whole_seconds_between(clock.utc, stamped->utc());
    else if (auto const plain = parse_calendar_datetime(stamp))
        seconds = whole_seconds_between(clock.local, *plain);
    else
        return std::nullopt;
    return seconds / 86'400;
}

// A missing age always counts as stale. Otherwise an age equal to OFFICIAL_REFRESH_LIMIT_DAYS is
// still fresh, and one more day makes it stale.
bool official_refresh_is_stale(std::optional<std::int64_t> age_days)
{
    return !age_days || *age_days > OFFICIAL_REFRESH_LIMIT_DAYS;
}

namespace {

// A member that is an object with at least one member, else nullptr.
Json const* filled_object(Json const& parent, std::string_view key)
{
    Json const* value = json_member(parent, key);
    return value != nullptr && value->is_object() && !value->empty() ? value : nullptr;
}

std::string non_empty_text_or(Json const& object, std::string_view key, std::string_view fallback)
{
    std::string text = json_str_field(object, key);
    return text.empty() ? std::string(fallback) : text;
}

}

// A date is confirmed only when all of these hold: the meta block is non-empty, staleness is
// absent or tolerated, and the date lies inside "refresh_window". Every id in OFFICIAL_SOURCE_IDS
// must also have a coverage entry with status LIVE or CACHE whose own data window contains the
// date. Bounds compare as text, which orders zero-padded ISO dates correctly, so a June date
// passes a window running from January 1 to December 31 of its year.
bool official_window_confirms(Json const& meta, std::string_view date, bool stale, bool allow_stale)
{
    if ((stale && !allow_stale) || !meta.is_object() || meta.empty())
        return false;
    // Dates compare as "YYYY-MM-DD" texts; a missing bound never confirms.
    std::string start = "9999";
    std::string end = "0000";
    if (Json const* window = filled_object(meta, "refresh_window")) {
        start = json_str_field_or(*window, "start", start);
        end = json_str_field_or(*window, "end", end);
    }
    if (!(start <= date && date <= end))
        return false;
    Json const* coverage = filled_object(meta, "source_coverage");
    if (coverage == nullptr)
        return false;
    // One absent, empty or unusable source entry is enough to refuse the date.
    for (std::string_view id : OFFICIAL_SOURCE_IDS) {
        Json const* source = filled_object(*coverage, id);
        if (source == nullptr)
            return false;
        std::string_view const status = calendar_text_member(*source, "status");
        if (status != "LIVE" && status != "CACHE")
            return false;
        // An empty bound text falls back to the sentinel just as a missing one does, so a source
        // whose window bounds are "" never confirms.
        if (non_empty_text_or(*source, "data_window_start", "9999") > date
            || non_empty_text_or(*source, "data_window_end", "0000") < date)
            return false;
    }
    return true;
}

std::string stale_refresh_text(std::optional<std::int64_t> age_days)
{
    // When the age is unknown the text shows "UNKNOWN" in place of the day count; otherwise it
    // reads like "last official refresh 12d ago (limit ...)".
    std::string const age = age_days ? fmt::format("{}d ago", *age_days) : std::string("UNKNOWN");
    return fmt::format("last official refresh {} (limit {}d) — re-run Macro calendar refresh", age,
        OFFICIAL_REFRESH_LIMIT_DAYS);
}

// Upper-cases before a substring test, so "generated", "Generated" and "GENERATED_PLACEHOLDER" all
// match.
bool is_generated_status(std::string_view status)
{
    return unicode_upper(status).find("GENERATED") != std::string::npos;
}

// --- official schedules and their caches ------------------------------------------------------

Json official_event_json(std::string_view date, std::string_view time, std::string_view event,
    std::string_view agency, std::string_view source_id, std::string_view confidence)
{
    // Every row built here is marked with country "US"; the date and time texts are stored as
    // given, without checking.
    Json row = Json::object();
    row["date"] = date;
    row["time"] = time;
    row["event"] = event;
    row["country"] = "US";
    row["agency"] = agency;
    row["source_id"] = source_id;
    row["confidence"] = confidence;
    return row;
}

namespace {

Json text_or_null(std::optional<std::string> const& text)
{
    return text ? Json(*text) : Json(nullptr);
}

}

// Absent optional values become JSON null, not missing keys. "entries" counts the rows kept, which
// is 0 whenever the status is UNKNOWN.
Json official_source_coverage(OfficialSourceResult const& result)
{
    Json entry = Json::object();
    entry["cache_age_days"] = result.cache_age_days ? Json(*result.cache_age_days) : Json(nullptr);
    entry["data_window_end"] = text_or_null(result.data_window_end);
    entry["data_window_start"] = text_or_null(result.data_window_start);
    entry["detail"] = result.detail;
    entry["entries"] = static_cast<std::int64_t>(result.rows.size());
    entry["status"] = result.status;
    return entry;
}

// For source "bls" under root R the cache file is R/data/official_cache/bls.json.
std::filesystem::path official_cache_path_under(std::filesystem::path const& data_root, std::string_view source)
{
    return data_root / "data" / "official_cache" / (std::string(source) + ".json");
}

std::filesystem::path official_cache_path(std::string_view source)
{
    return official_cache_path_under(data_root(), source);
}

namespace {

bool is_non_empty_text(Json const& row, std::string_view key)
{
    return !calendar_text_member(row, key).empty();
}

// A row counts only if it is an object whose "date" parses as an ISO date in the requested year
// and whose "event", "time" and "agency" texts are non-empty. Rows of other years are dropped, not
// shifted.
bool valid_for_year(Json const& row, std::int32_t year)
{
    if (!row.is_object())
        return false;
    auto const date = parse_iso_date(calendar_text_member(row, "date"));
    return date && static_cast<int>(date->year()) == year && is_non_empty_text(row, "event")
        && is_non_empty_text(row, "time") && is_non_empty_text(row, "agency");
}

// "%Y-%m-%dT%H:%M:%S", with or without a fraction, and nothing else (no offset, no other layout).
std::optional<CalendarDateTime> parse_fetched_at(std::string_view text)
{
    // Positions 10, 13 and 16 must hold the separators of the layout that
    // official_rows_with_cache_under writes into "fetched_at". A date-only or space-separated
    // stamp therefore gives no cache age.
    if (text.size() < 19 || text[10] != 'T' || text[13] != ':' || text[16] != ':')
        return std::nullopt;
    return parse_plain_calendar_datetime(text);
}

std::optional<std::string> optional_text(Json const& object, std::string_view key)
{
    Json const* value = json_member(object, key);
    if (value == nullptr || !value->is_string())
        return std::nullopt;
    return value->get<std::string>();
}

}

// Rows that pass are copied and given defaults for the two optional keys, so every kept row
// carries "source_id" and "confidence". A key that is present but holds null is left as it is.
std::vector<Json> valid_official_rows(std::span<Json const> rows, std::int32_t year)
{
    std::vector<Json> valid;
    for (Json const& row : rows) {
        if (!valid_for_year(row, year))
            continue;
        Json copy = row;
        if (!copy.contains("source_id"))
            copy["source_id"] = "";
        if (!copy.contains("confidence"))
            copy["confidence"] = "UNKNOWN";
        valid.push_back(std::move(copy));
    }
    return valid;
}

// A failed live fetch, or one with no valid rows for the year, falls through to the cache. A
// successful fetch both answers and rewrites the cache, so the cache holds the last live rows that
// had entries. Cache rows are filtered for the year again, so a cache written for another year
// ends as UNKNOWN.
OfficialSourceResult official_rows_with_cache_under(std::filesystem::path const& data_root,
    std::string_view source, OfficialLiveFetch const& live, std::int32_t year, CalendarDateTime const& now)
{
    auto const cache_path = official_cache_path_under(data_root, source);
    OfficialSourceResult result;
    result.source = std::string(source);

    std::string live_note;
    // live_note keeps the live failure reason, so the cache result's detail can still report why
    // live was not used.
    if (!live) {
        live_note = live.error();
    } else if (auto rows = valid_official_rows(live->rows, year); !rows.empty()) {
        Json cache = Json::object();
        cache["source"] = source;
        cache["fetched_at"] = now.format("%Y-%m-%dT%H:%M:%S");
        cache["data_window_start"] = live->data_window_start;
        cache["data_window_end"] = live->data_window_end;
        cache["provenance"] = live->provenance;
        cache["entries"] = Json(rows);
        // The cache is a convenience: failing to keep it must not cost the live rows.
        (void)write_json_atomic(cache_path, cache);
        result.status = "LIVE";
        result.detail = live->provenance;
        result.rows = std::move(rows);
        result.data_window_start = live->data_window_start;
        result.data_window_end = live->data_window_end;
        return result;
    } else {
        live_note = "live parse returned no entries";
    }

    // A cache that is unreadable, not an object, or without an "entries" array ends as UNKNOWN
    // with no rows.
    auto const cache = read_json_document(cache_path);
    Json const* entries = cache && cache->is_object() ? json_member(*cache, "entries") : nullptr;
    if (entries == nullptr || !entries->is_array()) {
        result.status = "UNKNOWN";
        result.detail = fmt::format("live failed ({}) and no official cache", live_note);
        return result;
    }
    std::string const provenance = json_str_field(*cache, "provenance");
    std::vector<Json> const all(entries->begin(), entries->end());
    auto rows = valid_official_rows(all, year);
    // Counts rows rejected for their year as well as truly malformed ones; for example, 10 cached
    // rows of which 8 are valid give dropped 2.
    auto const dropped = all.size() - rows.size();
    // An unparseable "fetched_at" leaves cache_age_days empty and does not change the status.
    if (auto const fetched = parse_fetched_at(calendar_text_member(*cache, "fetched_at")))
        result.cache_age_days = whole_seconds_between(now, *fetched) / 86'400;

    if (rows.empty()) {
        result.status = "UNKNOWN";
        result.detail = fmt::format(
            "official cache present but contained no valid entries ({} malformed row(s) dropped); live: {}", dropped,
            live_note);
        return result;
    }
    result.status = "CACHE";
    result.detail = fmt::format("last-known-good official cache ({}); live: {}", provenance, live_note);
    if (dropped != 0)
        result.detail += fmt::format(" | {} malformed cache row(s) dropped", dropped);
    result.rows = std::move(rows);
    // The window comes from the cache file, not from the failed live fetch. A missing or non-text
    // bound stays empty, which official_source_coverage writes as null.
    result.data_window_start = optional_text(*cache, "data_window_start");
    result.data_window_end = optional_text(*cache, "data_window_end");
    return result;
}

OfficialSourceResult official_rows_with_cache(
    std::string_view source, OfficialLiveFetch const& live, std::int32_t year, CalendarDateTime const& now)
{
    return official_rows_with_cache_under(data_root(), source, live, year, now);
}

// --- small text helpers ------------------------------------------------------------------------

std::string strip_html_element(std::string text, std::string_view tag)
{
    // Removes every element with the given tag, matched case-insensitively, from its opening up to
    // the next closing tag, and puts one space in its place. For "script", "a<SCRIPT>x</script>b"
    // becomes "a b". An opening with no closing after it ends the search and leaves the rest
    // untouched.
    std::string const opening = "<" + ascii_lower(tag);
    std::string const closing = "</" + ascii_lower(tag) + ">";
    // The lower-cased copy is edited alongside, so positions in both stay the same.
    std::string lower = ascii_lower(text);
    std::size_t from = 0;
    for (;;) {
        auto const open = lower.find(opening, from);
        if (open == std::string::npos)
            break;
        auto const close = lower.find(closing, open);
        if (close == std::string::npos)
            break;
        auto const length = close + closing.size() - open;
        text.replace(open, length, " ");
        lower.replace(open, length, " ");
        // Before the cut no opening was found, so only one that ends in the new blank is possible.
        from = open - std::min(open, opening.size() - 1);
    }
    return text;
}

namespace {

bool is_ascii_digit(char c)
{
    return c >= '0' && c <= '9';
}

}

// Takes two ASCII digits at the cursor and advances past them; on failure the cursor stays where
// it was. The first test guards against a cursor already past the end of the text.
std::optional<std::string> take_two_digits(TextCursor& cursor)
{
    auto const at = cursor.position;
    if (at > cursor.text.size() || cursor.text.size() - at < 2 || !is_ascii_digit(cursor.text[at])
        || !is_ascii_digit(cursor.text[at + 1]))
        return std::nullopt;
    cursor.position = at + 2;
    return std::string(cursor.text.substr(at, 2));
}

// Only the first three letters are compared, and case-sensitively, so "Sept" gives 9 and "June"
// gives 6, while "june" or "Ju" give nothing.
std::optional<int> month_number(std::string_view word)
{
    static constexpr std::array<std::string_view, 12> ABBREVIATIONS { "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul",
        "Aug", "Sep", "Oct", "Nov", "Dec" };
    if (word.size() < 3)
        return std::nullopt;
    for (std::size_t i = 0; i < ABBREVIATIONS.size(); ++i) {
        if (word.substr(0, 3) == ABBREVIATIONS[i])
            return static_cast<int>(i) + 1;
    }
    return std::nullopt;
}

}
