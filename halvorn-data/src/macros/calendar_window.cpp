// The refreshed window of the maintained calendar: the merge of the official rows, the confirmed
// counts, the guards and the rebuilt document.

#include <halvorn/data/macros/calendar.h>

#include <halvorn/core/text.h>
#include <halvorn/data/context_orderings.h>
#include <halvorn/data/date_keys.h>
#include <halvorn/data/file_read.h>

#include <fmt/format.h>

#include <unordered_map>

namespace halvorn {

namespace {

// Lowercase fragments matched by plain substring against lowered event names, so "cpi" also hits
// any longer word that contains those letters. Only rows whose source_id is "cadence" are tested
// against them, and each hit refuses the whole refresh.
constexpr std::string_view MAJOR_RELEASE_WORDS[] { "cpi", "consumer price", "ppi", "producer price",
    "employment situation", "nonfarm", "non-farm", "pce", "personal income", "gdp", "retail sales", "fomc",
    "rate decision", "jolts", "job openings" };

// Written verbatim into `_meta.note` on every rebuild that passes both guards.
constexpr std::string_view REFRESH_NOTE = "Window rebuilt automatically from official sources. Weekly claims are "
                                          "EXPECTED_WEEKLY (DOL cadence). Beige Book not yet emitted (declared v1 gap).";

// Expects input that is already lowercased and returns on the first fragment found.
bool contains_major_release_word(std::string_view lower_name)
{
    for (auto word : MAJOR_RELEASE_WORDS) {
        if (lower_name.find(word) != std::string_view::npos)
            return true;
    }
    return false;
}

// ASCII only: uppercase letters, punctuation and every byte of a multibyte UTF-8 character act as
// separators in event_match_key.
bool is_ascii_alnum_lower(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Deduplication key: the raw "date" text plus the normalised event name from event_match_key. The
// defaulted equality compares both fields.
struct DateAndRelease {
    std::string date;
    std::string release;
    bool operator==(DateAndRelease const&) const = default;
};

struct DateAndReleaseHash {
    std::size_t operator()(DateAndRelease const& key) const
    {
        // Multiply-and-add mix of the two string hashes; unsigned wraparound is defined, and a
        // collision only costs an extra equality comparison.
        return std::hash<std::string>()(key.date) * 31 + std::hash<std::string>()(key.release);
    }
};

// Keeps exactly six fields and fixes country to "US". The date is dropped because it becomes the
// key of the day that holds the event.
Json window_event(Json const& row)
{
    Json event = Json::object();
    event["agency"] = json_str_field(row, "agency");
    event["confidence"] = json_str_field(row, "confidence");
    event["country"] = "US";
    event["event"] = json_str_field(row, "event");
    event["source_id"] = json_str_field(row, "source_id");
    event["time"] = json_str_field(row, "time");
    return event;
}

// A missing or non-array day gives false. Otherwise any object whose lowercased "event" contains
// "claims" counts, so "Continuing Claims" also satisfies the check.
bool day_has_claims_event(Json const& document, std::string const& day)
{
    Json const* events = json_member(document, day);
    if (events == nullptr || !events->is_array())
        return false;
    for (Json const& event : *events) {
        if (event.is_object() && unicode_lower(calendar_text_member(event, "event")).find("claims") != std::string::npos)
            return true;
    }
    return false;
}

}

// Drops every closed parenthesised part, lowercases, then joins runs of ASCII letters and digits
// with single spaces, with no leading or trailing space. For example, "CPI (m/m) — Core" becomes
// "CPI  — Core", then the key "cpi core". An unclosed '(' stops the stripping, and the rest of the
// text is kept and becomes a gap.
std::string event_match_key(std::string_view event)
{
    std::string without_parts;
    std::size_t at = 0;
    while (at < event.size()) {
        auto const open = event.find('(', at);
        if (open == std::string_view::npos)
            break;
        auto const close = event.find(')', open);
        if (close == std::string_view::npos)
            break;
        without_parts += event.substr(at, open - at);
        at = close + 1;
    }
    // Appends what follows the last closed part, or the whole text when there is none.
    without_parts += event.substr(std::min(at, event.size()));

    std::string key;
    bool gap = false;
    for (char const c : unicode_lower(without_parts)) {
        if (is_ascii_alnum_lower(c)) {
            if (gap && !key.empty())
                key += ' ';
            gap = false;
            key += c;
        } else {
            gap = true;
        }
    }
    return key;
}

// Rows are kept only when their "date" parses and falls inside the inclusive window. Rows sharing
// a date and match key collapse to the first one seen, unless a later row says exactly "CONFIRMED"
// and the held one does not. Vectors earlier in source_rows therefore win ties. `kept` holds
// pointers into source_rows, which stay valid for this call.
MergedOfficialEvents merge_official_events(
    std::span<std::vector<Json> const> source_rows, Date window_start, Date window_end)
{
    std::vector<Json const*> kept;
    std::unordered_map<DateAndRelease, std::size_t, DateAndReleaseHash> positions;
    for (auto const& rows : source_rows) {
        for (Json const& row : rows) {
            if (!row.is_object())
                continue;
            auto const day = parse_iso_date(calendar_text_member(row, "date"));
            if (!day || *day < window_start || *day > window_end)
                continue;
            DateAndRelease key { json_str_field(row, "date"), event_match_key(calendar_text_member(row, "event")) };
            // Only a new key records its slot in `kept`. For a duplicate, `found` points at the
            // existing slot.
            auto const [found, inserted] = positions.try_emplace(std::move(key), kept.size());
            if (inserted) {
                kept.push_back(&row);
                continue;
            }
            // A reference to the stored pointer, so a replacement keeps the slot and therefore its
            // original order in the stable sort below.
            Json const*& held = kept[found->second];
            // Confidence matched exactly here: a confirmed row beats anything else, else the first stays.
            if (calendar_text_member(*held, "confidence") != "CONFIRMED"
                && calendar_text_member(row, "confidence") == "CONFIRMED")
                held = &row;
        }
    }

    // Counted after deduplication: a cadence row that lost to a confirmed duplicate is not
    // counted.
    MergedOfficialEvents merged;
    for (Json const* row : kept) {
        if (calendar_text_member(*row, "source_id") == "cadence"
            && contains_major_release_word(unicode_lower(calendar_text_member(*row, "event"))))
            ++merged.generated_major_count;
    }
    // A stable sort, so rows that compare equal keep their first-seen order.
    std::stable_sort(kept.begin(), kept.end(),
        [](Json const* a, Json const* b) { return compare_calendar_events(*a, *b); });
    merged.document = Json::object();
    for (Json const* row : kept) {
        // `operator[]` creates a null member for a date not yet seen, which is turned into an
        // array before the first push.
        Json& day = merged.document[json_str_field(*row, "date")];
        if (day.is_null())
            day = Json::array();
        day.push_back(window_event(*row));
    }
    return merged;
}

// Skips keys starting with '_' such as "_meta", keys that are not ISO dates, and non-array days.
// Bounds are inclusive, and either bound may be absent. Confidence is uppercased first, so
// "confirmed" counts here even though merge_official_events matches only the exact "CONFIRMED".
std::int64_t count_confirmed_events(Json const& document, std::optional<Date> from, std::optional<Date> to)
{
    if (!document.is_object())
        return 0;
    std::int64_t count = 0;
    for (auto const& [key, events] : document.items()) {
        if (key.starts_with('_') || !events.is_array())
            continue;
        auto const day = parse_iso_date(key);
        if (!day || (from && *day < *from) || (to && *day > *to))
            continue;
        for (Json const& event : events) {
            if (event.is_object() && unicode_upper(calendar_text_member(event, "confidence")) == "CONFIRMED")
                ++count;
        }
    }
    return count;
}

std::string calendar_refresh_guard_text(CalendarRefreshGuard const& guard)
{
    // For example, a count of 2 gives "CadenceGeneratedMajors { count: 2 }"; doubled braces are
    // fmt's escape for literal braces.
    if (auto const* majors = std::get_if<CadenceGeneratedMajors>(&guard))
        return fmt::format("CadenceGeneratedMajors {{ count: {} }}", majors->count);
    return fmt::format(
        "WouldEraseConfirmed {{ prev_confirmed: {} }}", std::get<WouldEraseConfirmed>(guard).prev_confirmed);
}

std::string refresh_refused_text(CalendarRefreshGuard const& guard)
{
    return "refresh refused: " + calendar_refresh_guard_text(guard);
}

// The guards run in order. Any generated major refuses before anything is counted. A window that
// held at least one confirmed event and would now hold none is refused too. A smaller drop, such
// as 5 to 3, passes but sets confirmed_dropped.
ErrorOr<CalendarWindowRebuild, CalendarRefreshGuard> rebuild_calendar_window(Json const& previous,
    Json const& window_document, std::int64_t generated_major_count, Json const& source_coverage,
    Date window_start, Date window_end, CalendarDateTime const& refreshed_at)
{
    if (generated_major_count > 0)
        return fail(CalendarRefreshGuard(CadenceGeneratedMajors { generated_major_count }));
    CalendarWindowRebuild rebuild;
    rebuild.prev_confirmed = count_confirmed_events(previous, window_start, window_end);
    // Counted without bounds, since merge_official_events already limited the new document to the
    // window.
    rebuild.new_confirmed = count_confirmed_events(window_document, std::nullopt, std::nullopt);
    if (rebuild.prev_confirmed >= 1 && rebuild.new_confirmed == 0)
        return fail(CalendarRefreshGuard(WouldEraseConfirmed { rebuild.prev_confirmed }));
    rebuild.confirmed_dropped = rebuild.new_confirmed < rebuild.prev_confirmed;

    // A non-object previous is replaced by a calendar that holds only an empty `_meta`.
    Json calendar = previous.is_object() ? previous : Json { { "_meta", Json::object() } };
    // Window days are removed first, so a day absent from the new document disappears instead of
    // surviving from the previous calendar. Days outside the window are untouched.
    for (auto const& key : window_date_keys(calendar, window_start, window_end))
        calendar.erase(key);
    if (window_document.is_object()) {
        for (auto const& [key, events] : window_document.items())
            calendar[key] = events;
    }

    // Existing `_meta` fields not written below are kept.
    Json& meta = calendar["_meta"];
    if (!meta.is_object())
        meta = Json::object();
    meta["refresh_status"] = "OFFICIAL_SOURCES";
    meta["refreshed_at"] = refreshed_at.format("%Y-%m-%dT%H:%M:%S");
    meta["refresh_window"] = Json { { "start", date_iso(window_start) }, { "end", date_iso(window_end) } };
    meta["source_coverage"] = source_coverage;
    meta["generated_major_count"] = generated_major_count;
    meta["last_reviewed"] = date_iso(refreshed_at.date());
    meta["note"] = REFRESH_NOTE;
    rebuild.calendar = std::move(calendar);

    // Walks the window inclusively and lists each Thursday that has no claims event in the new
    // window document, not in the merged calendar.
    for (Date day = window_start; day <= window_end; day = add_days(day, 1)) {
        if (date::weekday(date::sys_days(day)) != date::Thursday)
            continue;
        std::string const text = date_iso(day);
        if (!day_has_claims_event(window_document, text))
            rebuild.missing_claims_dates.push_back(text);
    }
    return rebuild;
}

ErrorOr<Json, std::string> read_calendar_for_refresh(std::filesystem::path const& path)
{
    auto document = read_json_document(path);
    if (document)
        return std::move(*document);
    // A missing file starts the refresh from an empty calendar; any other read error is passed on
    // as its text.
    if (document.error().kind == DataError::Kind::NoData)
        return Json::object();
    return fail(document.error().text);
}

}
