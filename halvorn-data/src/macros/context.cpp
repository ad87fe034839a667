/*
 * Builds one day's macro context document. build_macro_context chooses where the day's raw events
 * come from: the embedded calendar when live is disabled, otherwise the result of
 * choose_calendar_source translated by macro_day_source_from_choice. assemble_macro_context turns
 * each raw event into a ContextEvent through context_event, which parses the release time, derives
 * the caution window and the status, and renders the output object. It then sorts the events by
 * time and derives the risk level, the NFP red-folder block, the opening-range verdict and the
 * Thursday claims check. All times of day are seconds since midnight, Eastern time as the notes
 * state.
 */
#include <halvorn/data/macros/context.h>

#include <halvorn/core/numbers.h>
#include <halvorn/core/text.h>
#include <halvorn/data/context_orderings.h>
#include <halvorn/data/macros/provider.h>
#include <halvorn/data/secret_env.h>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <utility>

namespace halvorn {

namespace {

constexpr std::int64_t SECONDS_PER_DAY = 86'400;
constexpr std::int64_t MINUTES_PER_DAY = 1'440;

// A time of day moved by a count of minutes, wrapping past midnight either way. The count is
// reduced modulo a day first, so no count, however large, overflows.
std::int32_t shifted_time(std::int32_t seconds, std::int64_t minutes)
{
    // Example: 23:55 (86100 s) moved 10 minutes gives 86700 % 86400 = 300, which is 00:05. For
    // 00:05 moved back 10 minutes, -300 % 86400 stays -300, and adding a day gives 23:55.
    std::int64_t const shift = (minutes % MINUTES_PER_DAY) * 60;
    std::int64_t moved = (seconds + shift) % SECONDS_PER_DAY;
    if (moved < 0)
        moved += SECONDS_PER_DAY;
    return static_cast<std::int32_t>(moved);
}

// The same, that many minutes earlier (the count is reduced before it is negated).
std::int32_t earlier_time(std::int32_t seconds, std::int64_t minutes)
{
    return shifted_time(seconds, -(minutes % MINUTES_PER_DAY));
}

std::string clock_text(std::int32_t seconds)
{
    // Expects seconds in [0, 86400); 30600 gives "08:30:00".
    return fmt::format("{:02}:{:02}:{:02}", seconds / 3600, seconds / 60 % 60, seconds % 60);
}

// "%I:%M %p".
std::string twelve_hour_text(std::int32_t seconds)
{
    // Hour 0 shows as 12 AM, and 13:05 gives "01:05 PM". Seconds are dropped, and the hour keeps
    // its leading zero.
    int const hour = seconds / 3600;
    int const shown = hour % 12 == 0 ? 12 : hour % 12;
    return fmt::format("{:02}:{:02} {}", shown, seconds / 60 % 60, hour < 12 ? "AM" : "PM");
}

std::optional<std::int64_t> signed_decimal(std::string_view text)
{
    // Accepts a sign, so "-1" parses and is then rejected by the range checks of the caller.
    auto const value = parse_i64(trim(text));
    return value ? std::optional<std::int64_t>(*value) : std::nullopt;
}

}

// Accepts "H:MM" or "H:MM:SS", in 24-hour form or followed by AM/PM, in any case and with dots
// removed. The seconds piece is neither checked nor used. For example, "8:30 p.m." becomes "8:30
// PM", then hour 8 + 12 = 20, giving 72000. In 12-hour form the hour must be 1–12 and 12 AM maps
// to 0; in 24-hour form it must be 0–23; minutes must be 0–59. Anything else gives nullopt.
std::optional<std::int32_t> parse_release_time(std::string_view text)
{
    std::string upper = unicode_upper(trim(text));
    std::erase(upper, '.');
    std::string_view body = upper;
    std::optional<bool> afternoon; // set in 12-hour form
    if (body.size() >= 2 && (body.ends_with("AM") || body.ends_with("PM"))) {
        afternoon = body.ends_with("PM");
        body = trim(body.substr(0, body.size() - 2));
    }
    std::vector<std::string_view> pieces;
    // Splits on every colon, so "8::30" yields three pieces and an empty middle piece, which fails
    // to parse.
    for (std::size_t at = 0;;) {
        auto const colon = body.find(':', at);
        pieces.push_back(
            body.substr(at, colon == std::string_view::npos ? std::string_view::npos : colon - at));
        if (colon == std::string_view::npos)
            break;
        at = colon + 1;
    }
    if (pieces.size() != 2 && pieces.size() != 3)
        return std::nullopt;
    auto hour = signed_decimal(pieces[0]);
    auto const minute = signed_decimal(pieces[1]);
    if (!hour || !minute || *minute < 0 || *minute > 59)
        return std::nullopt;
    if (afternoon) {
        if (*hour < 1 || *hour > 12)
            return std::nullopt;
        if (*afternoon && *hour < 12)
            *hour += 12;
        else if (!*afternoon && *hour == 12)
            *hour = 0;
    } else if (*hour < 0 || *hour > 23) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(*hour * 3600 + *minute * 60);
}

std::string format_release_time(std::int32_t seconds)
{
    // Strips only the leading zeros of the hour, so "08:30 AM" becomes "8:30 AM" and "10:00 AM" is
    // unchanged.
    std::string text = twelve_hour_text(seconds);
    text.erase(0, text.find_first_not_of('0'));
    return text;
}

Json caution_time_value(std::optional<std::int32_t> seconds)
{
    // Gives "HH:MM:SS" text when a bound exists and JSON null otherwise.
    return seconds ? Json(clock_text(*seconds)) : Json(nullptr);
}

// Linear lookup of the level code; an unknown level gives an empty view.
std::string_view day_risk_advice(std::string_view level)
{
    for (auto const& [code, advice] : DAY_RISK_ADVICE)
        if (code == level)
            return advice;
    return {};
}

namespace {

// One event with what the day's rules read beside its MacroContextEvent object.
struct ContextEvent {
    Json object;
    std::string family;
    std::string time_text;
    // Sort key built from the parsed release seconds. It is left default-constructed when the time
    // cannot be parsed.
    EventTimeOfDay time;
    std::int64_t risk_score = 0;
    // Both bounds stay empty when there is no in-session window or the time is unreadable; such an
    // event never blocks the opening range.
    std::optional<std::int32_t> caution_start;
    std::optional<std::int32_t> caution_end;
    bool is_premarket = false;
    // False for an unreadable time, which makes the opening-range verdict UNKNOWN unless another
    // event blocks.
    bool time_readable = false;
};

Json copied_or_null(Json const& event, std::string_view key)
{
    // A missing key becomes JSON null, so the output object always carries the key.
    Json const* value = json_member(event, key);
    return value ? *value : Json(nullptr);
}

std::int64_t whole_number_or(Json const& event, std::string_view key, std::int64_t fallback)
{
    return get_i64(event, key).value_or(fallback);
}

struct CautionWindow {
    std::optional<std::int32_t> start;
    std::optional<std::int32_t> end;
    bool is_premarket = false;
    std::string note;
};

// A release before the session open gets a window running from the open to `after` minutes past
// it, clamped to the close; with `after` ≤ 0 there is no window. Any other release gets a window
// from `before` minutes earlier to `after` minutes later, clamped to the session. If that window
// is empty, the note says it lies outside the session. For example, 10:00 with 5 before and 10
// after gives "Avoid new entries 09:55 AM - 10:10 AM ET". Because times wrap, a release near
// midnight can produce an end before its start.
CautionWindow caution_window_for(std::int32_t release, std::int64_t before, std::int64_t after)
{
    CautionWindow window;
    if (release < SESSION_OPEN_SECONDS) {
        window.is_premarket = true;
        if (after <= 0) {
            window.note = "Pre-market release. Priced into opening gap.";
            return window;
        }
        window.start = SESSION_OPEN_SECONDS;
        window.end = std::min(shifted_time(SESSION_OPEN_SECONDS, after), SESSION_CLOSE_SECONDS);
        window.note
            = fmt::format("Pre-market release. Caution: new entries before {} ET as market absorbs the data.",
                format_release_time(*window.end));
        return window;
    }
    std::int32_t const start = std::max(earlier_time(release, before), SESSION_OPEN_SECONDS);
    std::int32_t const end = std::min(shifted_time(release, after), SESSION_CLOSE_SECONDS);
    if (start > end) {
        window.note = fmt::format(
            "Release at {} ET is OUTSIDE regular session hours (9:30 AM - 4:00 PM). No in-session "
            "caution window — check overnight/next-open exposure manually.",
            format_release_time(release));
        return window;
    }
    window.start = start;
    window.end = end;
    window.note = fmt::format("Avoid new entries {} - {} ET", twelve_hour_text(start), twelve_hour_text(end));
    return window;
}

// Against the span before any clamping to the session.
std::string_view event_status(
    std::int32_t release, std::int64_t before, std::int64_t after, NyDateTime const& now)
{
    // Nanoseconds since midnight of `now`, compared inclusively with the unclamped span. For
    // example, release 08:30 with 5 before and 10 after: at 08:32 the status is ACTIVE, and at
    // 08:41 it is RELEASED. A pre-market release is therefore judged by its own span, not by the
    // window after the open.
    std::int64_t const at = now.time_of_day_ns().count();
    std::int64_t const start = std::int64_t { earlier_time(release, before) } * 1'000'000'000;
    std::int64_t const end = std::int64_t { shifted_time(release, after) } * 1'000'000'000;
    if (at < start)
        return "UPCOMING";
    return at <= end ? "ACTIVE" : "RELEASED";
}

// Defaults are 5 minutes before, 10 minutes after and risk 0. The family comes from "event_family"
// or, when that is empty, from the name. The output object always carries the same keys. "status"
// is null when no `now` is given and TIME_UNKNOWN when the time is unreadable.
ContextEvent context_event(Json const& event, std::optional<NyDateTime> const& now)
{
    ContextEvent result;
    std::string const time_et = json_str_field(event, "time_et");
    std::string const name = json_str_field(event, "name");
    std::int64_t const before = whole_number_or(event, "caution_before_min", 5);
    std::int64_t const after = whole_number_or(event, "caution_after_min", 10);
    result.risk_score = whole_number_or(event, "risk_score", 0);
    result.family = json_str_field(event, "event_family");
    if (result.family.empty())
        result.family = classify_event_family(name);

    Json object = Json::object();
    object["name"] = name;
    object["event_family"] = result.family;
    object["source"] = json_str_field(event, "source");
    object["confidence"] = json_str_field(event, "confidence");
    object["impact"] = copied_or_null(event, "impact");
    object["market_focus"] = copied_or_null(event, "market_focus");
    object["orb_note"] = copied_or_null(event, "orb_note");
    object["risk_score"] = copied_or_null(event, "risk_score");

    if (auto const release = parse_release_time(time_et)) {
        CautionWindow const window = caution_window_for(*release, before, after);
        result.time = { static_cast<std::uint32_t>(*release), 0 };
        result.time_readable = true;
        // The raw text, not the normalised clock, is kept; the red-folder check tests this exact
        // prefix.
        result.time_text = time_et;
        result.caution_start = window.start;
        result.caution_end = window.end;
        result.is_premarket = window.is_premarket;
        object["time_et"] = time_et;
        object["time_obj"] = clock_text(*release);
        object["caution_window"] = window.note;
        object["caution_known"] = true;
        object["status"] = now ? Json(event_status(*release, before, after, *now)) : Json(nullptr);
    } else {
        // The prefix keeps the raw text visible and means the red-folder "08:3" prefix test can
        // never match an unreadable time.
        result.time_text = "UNPARSEABLE:" + time_et;
        object["time_et"] = result.time_text;
        object["time_obj"] = clock_text(0);
        object["caution_window"]
            = "Event time UNPARSEABLE — caution window UNKNOWN. Verify the release time manually.";
        object["caution_known"] = false;
        object["status"] = "TIME_UNKNOWN";
    }
    object["is_premarket"] = result.is_premarket;
    object["caution_start"] = caution_time_value(result.caution_start);
    object["caution_end"] = caution_time_value(result.caution_end);
    result.object = std::move(object);
    return result;
}

// The one event of a day whose source could not vouch for it.
ContextEvent unverified_placeholder()
{
    // Risk 5 matches the max_risk that assemble_macro_context sets for an unverified day. The
    // placeholder is neither pre-market nor readable, so it counts as intraday risk.
    ContextEvent result;
    result.risk_score = 5;
    result.object = Json {
        { "time_et", "" },
        { "time_obj", "00:00:00" },
        { "name", "UNKNOWN — macro source unverified" },
        { "impact", "UNKNOWN" },
        { "risk_score", 5 },
        { "event_family", "" },
        { "market_focus",
            "No confirmed macro calendar for this date. Treat the session as elevated-uncertainty until "
            "verified — a "
            "red-folder event may be unscheduled here." },
        { "orb_note",
            "Verify CPI/PPI/FOMC/NFP/Jobless Claims manually before trading. Do NOT assume a clean macro "
            "day." },
        { "is_premarket", false },
        { "caution_window", "Source unverified — confirm events manually." },
        { "caution_start", nullptr },
        { "caution_end", nullptr },
        { "caution_known", false },
        { "status", nullptr },
    };
    return result;
}

// Bands of maximum risk: 0, 1–3, 4–6, 7–8, and 9 or more. A negative score falls in LOW_RISK_DAY.
std::string_view risk_level_of(std::int64_t max_risk)
{
    if (max_risk == 0)
        return "NO_MAJOR_EVENT";
    if (max_risk <= 3)
        return "LOW_RISK_DAY";
    if (max_risk <= 6)
        return "MEDIUM_RISK_DAY";
    if (max_risk <= 8)
        return "HIGH_RISK_DAY";
    return "MAJOR_EVENT_DAY";
}

// CLEAR, BLOCKED by the first window touching 09:45-11:30, or UNKNOWN when an unreadable time
// was met and nothing blocks.
std::string_view orb_window_verdict(std::vector<ContextEvent> const& events)
{
    // An unreadable time does not stop the scan, so a later overlapping window still returns
    // BLOCKED. The overlap test is inclusive at both ends.
    std::string_view verdict = "CLEAR";
    for (ContextEvent const& event : events) {
        if (!event.time_readable) {
            verdict = "UNKNOWN";
            continue;
        }
        if (event.caution_start && event.caution_end && *event.caution_start <= ORB_WINDOW_END_SECONDS
            && *event.caution_end >= ORB_WINDOW_START_SECONDS)
            return "BLOCKED";
    }
    return verdict;
}

constexpr std::string_view THURSDAY_CLAIMS_WARNING
    = "Thursday macro sanity check: Initial Jobless Claims missing — verify calendar source.";

}

// An empty day whose source was checked is NO_MAJOR_EVENT and CLEAR. An empty unchecked day
// becomes SOURCE_UNVERIFIED with risk 5, one placeholder event and an UNKNOWN verdict. Any NFP
// event raises the level to RED_FOLDER_LABOR_DAY and the risk to at least 9.
Json assemble_macro_context(Date date, MacroDaySource const& source, std::optional<NyDateTime> const& now)
{
    std::vector<ContextEvent> events;
    events.reserve(source.events.size());
    for (Json const& event : source.events)
        events.push_back(context_event(event, now));
    // A stable sort, so events whose time keys compare equal, unreadable ones included, keep their
    // source order.
    std::stable_sort(events.begin(), events.end(), [](ContextEvent const& a, ContextEvent const& b) {
        return compare_context_events_by_time(a.time, b.time);
    });

    // Computed before the placeholder is pushed, while the list still shows the source's own
    // emptiness.
    bool const unverified = events.empty() && !source.source_checked;
    std::string_view level;
    std::int64_t max_risk = 0;
    std::string_view verdict;
    Json red_folder_block = Json::array();
    bool has_nfp = false;
    if (events.empty()) {
        if (source.source_checked) {
            level = "NO_MAJOR_EVENT";
            verdict = "CLEAR";
        } else {
            level = "SOURCE_UNVERIFIED";
            max_risk = 5;
            verdict = "UNKNOWN";
            events.push_back(unverified_placeholder());
        }
    } else {
        // `events` is non-empty on this branch, so the dereference is valid.
        max_risk = std::max_element(
            events.begin(), events.end(), [](ContextEvent const& a, ContextEvent const& b) {
                return a.risk_score < b.risk_score;
            })->risk_score;
        level = risk_level_of(max_risk);
        has_nfp = std::any_of(
            events.begin(), events.end(), [](ContextEvent const& e) { return e.family == "NFP"; });
        if (has_nfp) {
            level = "RED_FOLDER_LABOR_DAY";
            max_risk = std::max<std::int64_t>(max_risk, 9);
            // Copies the objects of claims and NFP events whose raw time starts "08:3". This must
            // run before the objects are moved out below.
            for (ContextEvent const& event : events)
                if ((event.family == "JOBLESS_CLAIMS" || event.family == "NFP")
                    && event.time_text.starts_with("08:3"))
                    red_folder_block.push_back(event.object);
        }
        verdict = orb_window_verdict(events);
    }

    bool claims_check_passed = true;
    // Reclassifies each event by its name instead of reading its stored family, so an explicit
    // "event_family" does not satisfy the Thursday check.
    if (date::weekday(date) == date::Thursday)
        claims_check_passed = std::any_of(events.begin(), events.end(), [](ContextEvent const& e) {
            return classify_event_family(json_str_field(e.object, "name")) == "JOBLESS_CLAIMS";
        });

    Json event_objects = Json::array();
    // After this loop every ContextEvent::object is moved-from. The any_of checks below read only
    // risk_score and is_premarket.
    for (ContextEvent& event : events)
        event_objects.push_back(std::move(event.object));

    // Also true for an unverified day, because the placeholder was pushed; has_real_events below
    // excludes that case.
    bool const has_events = !event_objects.empty();
    bool const is_generated = source.source_status == "GENERATED_PLACEHOLDER";
    std::string const date_key = date_iso(date);

    Json context = Json::object();
    context["confirmed_clean"] = source.confirmed_clean;
    context["date"] = date_key;
    context["date_str"] = date_key;
    context["day_risk_level"] = level;
    context["events"] = std::move(event_objects);
    context["has_events"] = has_events;
    context["has_generated_events"] = has_events && is_generated;
    context["has_high_risk"]
        = std::any_of(events.begin(), events.end(), [](ContextEvent const& e) { return e.risk_score >= 7; });
    context["has_intraday_risk"]
        = std::any_of(events.begin(), events.end(), [](ContextEvent const& e) { return !e.is_premarket; });
    context["has_nfp"] = has_nfp;
    context["has_real_events"] = has_events && !unverified && !is_generated;
    context["is_generated"] = is_generated;
    context["is_red_folder_labor_day"] = level == "RED_FOLDER_LABOR_DAY";
    context["is_unverified"] = unverified;
    context["last_updated"] = source.last_updated;
    context["macro_context_complete"] = source.source_checked && !is_generated && claims_check_passed;
    context["macro_source"] = source.source;
    context["macro_source_status"] = source.source_status;
    context["max_risk_score"] = max_risk;
    // CLEAR maps to true, BLOCKED to false and UNKNOWN to null.
    context["orb_window_clear"] = verdict == "CLEAR" ? Json(true)
        : verdict == "BLOCKED"                       ? Json(false)
                                                     : Json(nullptr);
    context["orb_window_clear_status"] = verdict;
    context["provider_status"] = source.source_status;
    context["red_folder_labor_block"] = std::move(red_folder_block);
    context["source_checked"] = source.source_checked;
    context["source_detail"] = source.source_detail;
    context["source_verified"] = source.source_checked;
    // An empty string when the check passed or the day is not a Thursday.
    context["thursday_claims_warning"] = claims_check_passed ? std::string_view() : THURSDAY_CLAIMS_WARNING;
    return context;
}

std::vector<Json> embedded_events_for(std::string_view date_key)
{
    // Copies the embedded rows for the date; a missing or non-array entry gives an empty list.
    Json const* rows = json_member(*EMBEDDED_MACRO_CALENDAR, date_key);
    if (rows == nullptr || !rows->is_array())
        return {};
    return rows->get<std::vector<Json>>();
}

// Only LIVE_OK, STALE_CALENDAR and GENERATED_PLACEHOLDER are mapped. A stale file is treated as
// unchecked, so an empty stale day becomes unverified. confirmed_clean holds only for LIVE_OK with
// a true "confirmed_clean". Any other status, including a missing one, falls back to the embedded
// calendar. That gives FAILED when it has no rows for the date and LIVE_FAILED_FALLBACK_LOCAL
// otherwise.
MacroDaySource macro_day_source_from_choice(Json const& chosen, std::string_view date_key)
{
    std::string_view const status = calendar_text_member(chosen, "source_status");
    struct Mapping {
        std::string_view status;
        std::string_view source;
        std::string_view detail;
        bool source_checked;
    };
    static constexpr Mapping MAPPINGS[] {
        { "LIVE_OK", "LIVE_PROVIDER", "live", true },
        { "STALE_CALENDAR", "MAINTAINED_FILE_STALE", "maintained calendar is stale — re-refresh", false },
        { "GENERATED_PLACEHOLDER", "LOCAL_ROLLING_CALENDAR", "generated placeholder — verify manually",
            true },
    };
    for (Mapping const& mapping : MAPPINGS) {
        if (mapping.status != status)
            continue;
        MacroDaySource day;
        if (Json const* events = json_member(chosen, "events"); events && events->is_array())
            day.events = events->get<std::vector<Json>>();
        day.source = mapping.source;
        day.source_status = mapping.status;
        day.source_detail = json_str_field_or(chosen, "source_detail", mapping.detail);
        day.last_updated = json_str_field(chosen, "last_updated");
        day.source_checked = mapping.source_checked;
        day.confirmed_clean
            = mapping.status == "LIVE_OK" && get_bool(chosen, "confirmed_clean").value_or(false);
        return day;
    }
    MacroDaySource day;
    day.events = embedded_events_for(date_key);
    day.source = "LOCAL_CALENDAR";
    day.source_status = day.events.empty() ? "FAILED" : "LIVE_FAILED_FALLBACK_LOCAL";
    day.source_detail = json_str_field_or(chosen, "source_detail", "live failed");
    day.last_updated = "static";
    return day;
}

bool macro_live_path_disabled()
{
    auto const value = environment_text("MACRO_DISABLE_LIVE");
    if (!value)
        return false;
    std::string_view const flag = trim(*value);
    // Only exact "1", "true" or "TRUE" after trimming disable the live path; "True" or "yes" do
    // not.
    return flag == "1" || flag == "true" || flag == "TRUE";
}

Json build_macro_context(
    MacroCalendarPaths const& paths, Date date, std::optional<NyDateTime> const& now, Clock const& clock)
{
    std::string const date_key = date_iso(date);
    // With live disabled, the embedded calendar is used as LOCAL_ONLY and no source is chosen at
    // all.
    if (macro_live_path_disabled()) {
        MacroDaySource day;
        day.events = embedded_events_for(date_key);
        day.source = "LOCAL_CALENDAR";
        day.source_status = "LOCAL_ONLY";
        day.source_detail = "live disabled via MACRO_DISABLE_LIVE";
        day.last_updated = "static";
        return assemble_macro_context(date, day, now);
    }
    // Only whether a URL is configured is passed on, not the URL itself.
    bool const live_url_configured = env_or_secret("MACRO_CALENDAR_URL").has_value();
    Json const chosen
        = choose_calendar_source(paths, date_key, calendar_clock_at(clock.utc_now()), live_url_configured);
    return assemble_macro_context(date, macro_day_source_from_choice(chosen, date_key), now);
}

Json build_macro_context(Date date, std::optional<NyDateTime> const& now)
{
    // Uses the default paths and the real clock.
    return build_macro_context(macro_calendar_paths(), date, now, real_clock());
}

std::array<Date, 5> trading_week_dates(Date date)
{
    // ISO weekday: Monday 1 ... Sunday 7.
    int const weekday = static_cast<int>(date::weekday { date::sys_days { date } }.iso_encoding());
    // Monday through Friday of the date's week; a weekend date moves to the following week. For
    // example, Wednesday (3) goes back 2 days, and Saturday (6) goes forward 2 days to the next
    // Monday.
    Date const monday = add_days(date, weekday <= 5 ? 1 - weekday : 8 - weekday);
    return { monday, add_days(monday, 1), add_days(monday, 2), add_days(monday, 3), add_days(monday, 4) };
}

}
