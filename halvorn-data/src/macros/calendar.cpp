/*
 * Reads US macro economic calendar data and turns raw rows into normalized event records for one
 * trading day. Date-time text in RFC 3339-with-offset or plain ISO form is parsed into wall-clock
 * CalendarDateTime values, and instants are converted to New York and UTC wall clocks. A row
 * passes through first_text_field to pick the first usable member among aliases, then through
 * rule_for to get impact, risk and caution minutes from MACRO_EVENT_RULES, and through
 * classify_event_family to get a family tag. events_for_date drives this over either a calendar
 * keyed by date or a flat array of dated rows, and JSON is written through a sibling temp file.
 */
#include <halvorn/data/macros/calendar.h>

#include <halvorn/core/clock_scan.h>
#include <halvorn/core/numbers.h>
#include <halvorn/core/text.h>
#include <halvorn/data/atomic_file.h>
#include <halvorn/data/context_orderings.h>
#include <halvorn/data/csvio.h>

#include <date/date.h>
#include <fmt/format.h>

#include <algorithm>
#include <system_error>

namespace halvorn {

namespace fs = std::filesystem;
using namespace std::chrono;

// --- files -----------------------------------------------------------------------------------

MacroCalendarPaths macro_calendar_paths_under(fs::path const& data_root)
{
    // Both files live under data_root/data, and the cache copy sits in a macro_cache subfolder.
    fs::path const data = data_root / "data";
    return { data / "us_economic_calendar.json", data / "macro_cache" / "macro_calendar.json" };
}

MacroCalendarPaths macro_calendar_paths()
{
    return macro_calendar_paths_under(data_root());
}

// --- date-times ------------------------------------------------------------------------------

Date CalendarDateTime::date() const
{
    // floor, not truncation, keeps times before the epoch on the correct day.
    return Date { floor<date::days>(seconds) };
}

std::int32_t CalendarDateTime::time_of_day() const
{
    // Seconds since local midnight, in the range 0..86399; for example 13:05:07 gives 47107.
    return static_cast<std::int32_t>((seconds - floor<date::days>(seconds)).count());
}

std::string CalendarDateTime::format(std::string_view pattern) const
{
    return date::format(std::string(pattern), seconds);
}

std::int64_t whole_seconds_between(CalendarDateTime const& a, CalendarDateTime const& b)
{
    // Counts whole seconds from b to a, truncated toward zero once nanos are included. For
    // example, a=10.2s and b=8.7s give whole 2 and fraction -500000000, so the result drops to 1.
    std::int64_t whole = (a.seconds - b.seconds).count();
    std::int32_t const fraction = a.nanos - b.nanos;
    if (whole > 0 && fraction < 0)
        --whole;
    else if (whole < 0 && fraction > 0)
        ++whole;
    return whole;
}

namespace {

CalendarDateTime split_local(date::local_time<nanoseconds> local)
{
    // Flooring keeps the nanos remainder in 0..999999999 even for times before the epoch.
    auto const whole = floor<std::chrono::seconds>(local);
    return { whole, static_cast<std::int32_t>((local - whole).count()) };
}

}

CalendarDateTime ny_wall_clock(UtcTime instant)
{
    return split_local(to_new_york(instant).local_time());
}

CalendarDateTime utc_wall_clock(UtcTime instant)
{
    // UTC has no offset, so the instant's epoch count is reused directly as a local time.
    return split_local(date::local_time<nanoseconds> { instant.time_since_epoch() });
}

CalendarClock calendar_clock_at(UtcTime instant)
{
    return { ny_wall_clock(instant), utc_wall_clock(instant) };
}

CalendarDateTime OffsetDateTime::utc() const
{
    // Subtracting the east-positive offset gives UTC: 09:30 at -05:00 (offset -18000) becomes
    // 14:30.
    return { wall.seconds - std::chrono::seconds { offset_seconds }, wall.nanos };
}

namespace {

bool digits_at(std::string_view text, std::size_t at, std::size_t count)
{
    // The bounds test comes first, so a short text returns false instead of reading past its end.
    if (at + count > text.size())
        return false;
    return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(at),
        text.begin() + static_cast<std::ptrdiff_t>(at + count), [](char c) { return c >= '0' && c <= '9'; });
}

int two_digits(std::string_view text, std::size_t at)
{
    // The caller must already have checked both characters with digits_at.
    return (text[at] - '0') * 10 + (text[at + 1] - '0');
}

// "HH:MM" or "HH:MM:SS" with an optional fraction after the seconds, starting at `at`; the parse
// must reach the end of the text unless `rest` takes what follows.
struct ClockReading {
    int hour = 0;
    int minute = 0;
    int second = 0;
    std::int32_t nanos = 0;
    // Index one past the last consumed character; callers use it to find the zone suffix or to
    // confirm the whole text was read.
    std::size_t end = 0;
};

std::optional<ClockReading> read_clock(std::string_view text, std::size_t at, bool with_seconds)
{
    ClockReading clock;
    // Requires HH:MM starting at at; the size test keeps the ':' read in bounds.
    if (!digits_at(text, at, 2) || at + 2 >= text.size() || text[at + 2] != ':'
        || !digits_at(text, at + 3, 2))
        return std::nullopt;
    clock.hour = two_digits(text, at);
    clock.minute = two_digits(text, at + 3);
    clock.end = at + 5;
    if (with_seconds) {
        if (clock.end >= text.size() || text[clock.end] != ':' || !digits_at(text, clock.end + 1, 2))
            return std::nullopt;
        clock.second = two_digits(text, clock.end + 1);
        clock.end += 3;
        // ClockScan works on the remainder after the seconds. A nullopt from fraction() rejects
        // the clock, and end is recovered from how much of the scanner's text is left, so a
        // following zone letter stays unconsumed.
        ClockScan fraction { text.substr(clock.end) };
        auto const nanos = fraction.fraction();
        if (!nanos)
            return std::nullopt;
        clock.nanos = static_cast<std::int32_t>(*nanos);
        clock.end = text.size() - fraction.text.size();
    }
    // A leap second reads as the last second of its minute.
    if (clock.hour > 23 || clock.minute > 59 || clock.second > 60)
        return std::nullopt;
    // The clamp runs after the range check, so a second of 61 still fails while 60 becomes 59.
    clock.second = std::min(clock.second, 59);
    return clock;
}

CalendarDateTime at_clock(Date day, ClockReading const& clock)
{
    // Pure wall-clock arithmetic on the local day; no time zone is applied.
    return { date::local_days { day } + hours { clock.hour } + minutes { clock.minute }
            + std::chrono::seconds { clock.second },
        clock.nanos };
}

}

std::optional<OffsetDateTime> parse_rfc3339_with_offset(std::string_view text)
{
    // 20 characters is the shortest accepted form, YYYY-MM-DDTHH:MM:SSZ.
    if (text.size() < 20)
        return std::nullopt;
    auto const day = parse_iso_date(text.substr(0, 10));
    if (!day || (text[10] != 'T' && text[10] != 't' && text[10] != ' '))
        return std::nullopt;
    // Seconds are mandatory in this form.
    auto const clock = read_clock(text, 11, true);
    if (!clock)
        return std::nullopt;
    // Everything after the clock must be exactly a zone, either 'Z'/'z' or ±HH:MM, so any extra
    // trailing text fails the parse.
    std::string_view const zone = text.substr(clock->end);
    std::int32_t offset = 0;
    if (zone == "Z" || zone == "z") {
        offset = 0;
    } else if (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && zone[3] == ':'
        && digits_at(zone, 1, 2) && digits_at(zone, 4, 2)) {
        int const hours_east = two_digits(zone, 1);
        int const minutes_east = two_digits(zone, 4);
        if (hours_east > 23 || minutes_east > 59)
            return std::nullopt;
        // For example, -04:30 gives (4*3600 + 30*60) * -1 = -16200.
        offset = (hours_east * 3600 + minutes_east * 60) * (zone[0] == '-' ? -1 : 1);
    } else {
        return std::nullopt;
    }
    // wall keeps the reading as written; utc() applies the offset on demand.
    return OffsetDateTime { at_clock(*day, *clock), offset };
}

std::optional<CalendarDateTime> parse_plain_calendar_datetime(std::string_view text)
{
    if (text.size() < 10)
        return std::nullopt;
    auto const day = parse_iso_date(text.substr(0, 10));
    if (!day)
        return std::nullopt;
    if (text.size() == 10)
        return CalendarDateTime { date::local_days { *day }, 0 };
    char const separator = text[10];
    // After 'T', HH:MM:SS with an optional fraction is tried first, then HH:MM. After a space,
    // seconds are required. Each form must consume the whole text, so a trailing zone is rejected
    // here, and so is a lowercase 't'.
    if (separator == 'T') {
        if (auto clock = read_clock(text, 11, true); clock && clock->end == text.size())
            return at_clock(*day, *clock);
        if (auto clock = read_clock(text, 11, false); clock && clock->end == text.size())
            return at_clock(*day, *clock);
    } else if (separator == ' ') {
        if (auto clock = read_clock(text, 11, true); clock && clock->end == text.size())
            return at_clock(*day, *clock);
    }
    return std::nullopt;
}

std::optional<CalendarDateTime> parse_calendar_datetime(std::string_view text)
{
    // The offset form wins and its offset is dropped, so callers get the wall time as written: a
    // text ending T08:30:00-05:00 yields 08:30.
    if (auto const stamped = parse_rfc3339_with_offset(text))
        return stamped->wall;
    return parse_plain_calendar_datetime(text);
}

// --- tables ----------------------------------------------------------------------------------

namespace {

// Lowercase substrings matched against the lowered event name. Within a family, order doesn't
// matter, because any match returns that family.
constexpr std::string_view JOBLESS_CLAIMS_KEYWORDS[] { "initial jobless claims", "initial claims",
    "jobless claims", "unemployment claims", "unemployment insurance", "weekly claims", "continuing claims",
    "continuing jobless claims", "insured unemployment" };
constexpr std::string_view CPI_KEYWORDS[] { "cpi", "consumer price index" };
constexpr std::string_view PPI_KEYWORDS[] { "ppi", "producer price index" };
constexpr std::string_view PCE_KEYWORDS[] { "pce", "personal consumption" };
constexpr std::string_view NFP_KEYWORDS[] { "nonfarm payroll", "non-farm payroll", "nfp",
    "non-farm employment change", "nonfarm employment change", "employment change", "employment situation",
    "average hourly earnings", "unemployment rate" };
constexpr std::string_view FOMC_KEYWORDS[] { "fomc", "federal funds", "rate decision",
    "fed press conference" };
constexpr std::string_view GDP_KEYWORDS[] { "gdp" };
constexpr std::string_view RETAIL_KEYWORDS[] { "retail sales" };
constexpr std::string_view JOLTS_KEYWORDS[] { "jolts", "job openings" };
constexpr std::string_view ISM_PMI_KEYWORDS[] { "ism", "pmi" };
constexpr std::string_view SENTIMENT_KEYWORDS[] { "consumer sentiment", "consumer confidence", "michigan" };
constexpr std::string_view AUCTION_KEYWORDS[] { "auction" };

}

// Order settles overlaps: classify_event_family returns the first family with any matching
// keyword, so a name containing both 'cpi' and 'gdp' is tagged CPI.
std::array<EventFamily, 12> const EVENT_FAMILIES { {
    { "JOBLESS_CLAIMS", JOBLESS_CLAIMS_KEYWORDS },
    { "CPI", CPI_KEYWORDS },
    { "PPI", PPI_KEYWORDS },
    { "PCE", PCE_KEYWORDS },
    { "NFP", NFP_KEYWORDS },
    { "FOMC", FOMC_KEYWORDS },
    { "GDP", GDP_KEYWORDS },
    { "RETAIL", RETAIL_KEYWORDS },
    { "JOLTS", JOLTS_KEYWORDS },
    { "ISM_PMI", ISM_PMI_KEYWORDS },
    { "SENTIMENT", SENTIMENT_KEYWORDS },
    { "AUCTION", AUCTION_KEYWORDS },
} };

// rule_for takes the first entry whose keyword is a substring of the lowered name, so more
// specific phrases must come before general ones. 'fomc meeting minutes' sits before 'fomc', and
// the 'adp' entries sit before 'employment change', so ADP releases don't pick up the payroll
// rule.
std::array<MacroEventRule, 65> const MACRO_EVENT_RULES { {
    { "fomc meeting minutes", "HIGH", 7, 0, 15 },
    { "fomc minutes", "HIGH", 7, 0, 15 },
    { "fomc meeting begins", "MEDIUM", 5, 0, 10 },
    { "fomc", "VERY_HIGH", 10, 10, 30 },
    { "federal funds", "VERY_HIGH", 10, 10, 30 },
    { "rate decision", "VERY_HIGH", 10, 10, 30 },
    { "fed chair", "VERY_HIGH", 9, 5, 20 },
    { "fed press conference", "VERY_HIGH", 9, 10, 30 },
    { "powell", "HIGH", 8, 5, 20 },
    { "adp non-farm employment change", "MEDIUM", 5, 0, 15 },
    { "adp nonfarm employment change", "MEDIUM", 5, 0, 15 },
    { "adp employment", "MEDIUM", 5, 0, 15 },
    { "adp", "MEDIUM", 5, 0, 15 },
    { "nonfarm payroll", "VERY_HIGH", 9, 0, 25 },
    { "non-farm payroll", "VERY_HIGH", 9, 0, 25 },
    { "non-farm employment change", "VERY_HIGH", 9, 0, 25 },
    { "nonfarm employment change", "VERY_HIGH", 9, 0, 25 },
    { "employment change", "VERY_HIGH", 9, 0, 25 },
    { "nfp", "VERY_HIGH", 9, 0, 25 },
    { "employment situation", "VERY_HIGH", 9, 0, 25 },
    { "average hourly earnings", "VERY_HIGH", 9, 0, 25 },
    { "unemployment rate", "VERY_HIGH", 9, 0, 25 },
    { "cpi", "VERY_HIGH", 9, 0, 25 },
    { "consumer price index", "VERY_HIGH", 9, 0, 25 },
    { "core cpi", "VERY_HIGH", 9, 0, 25 },
    { "ppi", "HIGH", 7, 0, 20 },
    { "producer price index", "HIGH", 7, 0, 20 },
    { "pce", "HIGH", 8, 0, 20 },
    { "personal consumption", "HIGH", 8, 0, 20 },
    { "gdp", "HIGH", 7, 0, 20 },
    { "retail sales", "HIGH", 7, 0, 20 },
    { "jolts", "HIGH", 7, 5, 10 },
    { "job openings", "HIGH", 7, 5, 10 },
    { "continuing claims", "LOW", 3, 0, 15 },
    { "continuing jobless claims", "LOW", 3, 0, 15 },
    { "insured unemployment", "LOW", 3, 0, 15 },
    { "initial jobless claims", "MEDIUM", 4, 0, 15 },
    { "initial claims", "MEDIUM", 4, 0, 15 },
    { "jobless claims", "MEDIUM", 4, 0, 15 },
    { "unemployment claims", "MEDIUM", 4, 0, 15 },
    { "unemployment insurance", "MEDIUM", 4, 0, 15 },
    { "weekly claims", "MEDIUM", 4, 0, 15 },
    { "ism manufacturing", "MEDIUM", 5, 5, 10 },
    { "ism services", "MEDIUM", 5, 5, 10 },
    { "ism non-manufacturing", "MEDIUM", 5, 5, 10 },
    { "pmi", "MEDIUM", 5, 5, 10 },
    { "consumer sentiment", "MEDIUM", 5, 5, 10 },
    { "consumer confidence", "MEDIUM", 5, 5, 10 },
    { "michigan", "MEDIUM", 5, 5, 10 },
    { "durable goods", "MEDIUM", 4, 5, 10 },
    { "housing starts", "MEDIUM", 4, 5, 10 },
    { "existing home sales", "MEDIUM", 4, 5, 10 },
    { "new home sales", "MEDIUM", 4, 5, 10 },
    { "fed speak", "MEDIUM", 5, 5, 15 },
    { "fed governor", "MEDIUM", 5, 5, 15 },
    { "fed president", "MEDIUM", 5, 5, 15 },
    { "speaks", "MEDIUM", 5, 5, 15 },
    { "beige book", "MEDIUM", 5, 5, 10 },
    { "treasury", "MEDIUM", 4, 5, 10 },
    { "bond auction", "MEDIUM", 4, 5, 10 },
    { "note auction", "MEDIUM", 4, 5, 10 },
    { "bill auction", "LOW", 3, 5, 10 },
    { "trade balance", "LOW", 3, 5, 10 },
    { "factory orders", "LOW", 3, 5, 10 },
    { "consumer credit", "LOW", 3, 5, 10 },
} };

// --- rows ------------------------------------------------------------------------------------

namespace {

bool contains(std::string_view text, std::string_view part)
{
    return text.find(part) != std::string_view::npos;
}

// Passed over by first_text_field: nothing there worth reading.
bool is_blank_member(Json const& value)
{
    // Besides null, false, zero and empty strings also count as blank. A number json_f64 cannot
    // read counts as nonzero, and arrays and objects are never blank.
    if (value.is_null())
        return true;
    if (value.is_boolean())
        return !value.get<bool>();
    if (value.is_number())
        return json_f64(value).value_or(1.0) == 0.0;
    if (value.is_string())
        return value.get_ref<std::string const&>().empty();
    return false;
}

MacroEventRule const& rule_for(std::string_view lower_name)
{
    for (auto const& rule : MACRO_EVENT_RULES)
        if (contains(lower_name, rule.keyword))
            return rule;
    // Used when no keyword matches.
    return DEFAULT_MACRO_EVENT_RULE;
}

// Minimum risk score for an impact raised by the row; LOW and unknown levels give 0, so the later
// max() keeps the rule's own score.
std::int32_t raised_risk_floor(std::string_view impact)
{
    if (impact == "MEDIUM")
        return 5;
    if (impact == "HIGH")
        return 7;
    return impact == "VERY_HIGH" ? 9 : 0;
}

constexpr std::string_view NOTE_CONFIRM_TIMING = "Confirm event timing against the 9:45-11:30 ORB window.";
constexpr std::string_view NOTE_PREMARKET
    = "Pre-market release — prices into the opening gap. Let the first 15-minute "
      "range establish cleanly before trading the ORB.";
constexpr std::string_view NOTE_INSIDE
    = "Release lands INSIDE the 9:45-11:30 ORB window. Binary risk on open entries — "
      "prefer triggers that fire after the release clears.";
constexpr std::string_view NOTE_OUTSIDE
    = "Release is outside the morning ORB window. Morning trades are unlikely to be "
      "directly affected; watch if holding into the release.";

std::string_view orb_timing_note(std::string_view time_et)
{
    auto const colon = time_et.find(':');
    // Only a single-colon H:MM reading is classified; '08:30:00' or text without a colon gets the
    // generic note.
    if (colon == std::string_view::npos || time_et.find(':', colon + 1) != std::string_view::npos)
        return NOTE_CONFIRM_TIMING;
    auto const hour = parse_i64(trim(time_et.substr(0, colon)));
    auto const minute = parse_i64(trim(time_et.substr(colon + 1)));
    if (!hour || !minute)
        return NOTE_CONFIRM_TIMING;
    long long const h = *hour;
    long long const m = *minute;
    // Before 9:30 counts as pre-market, and 9:30 through 11:30 inclusive counts as inside. For
    // example, 10:00 is inside, while 11:31 and 14:00 are outside.
    if (h < 9 || (h == 9 && m < 30))
        return NOTE_PREMARKET;
    if ((h == 9 && m >= 30) || h == 10 || (h == 11 && m <= 30))
        return NOTE_INSIDE;
    return NOTE_OUTSIDE;
}

std::string direct_text(Json const& row, std::string_view key)
{
    return json_str_field(row, key);
}

std::string release_time_text(Json const& row, std::string_view time_text)
{
    // Explicit time text wins. Otherwise the HH:MM of the row's datetime member is used, and 08:30
    // is used when neither yields a time.
    std::string_view const trimmed = trim(time_text);
    if (!trimmed.empty())
        return std::string(trimmed);
    if (Json const* stamp = json_member(row, "datetime")) {
        // A non-string stamp is dumped to text first. Every 'Z' is then removed, so a UTC-suffixed
        // stamp parses through the plain form without conversion.
        std::string text = stamp->is_string() ? stamp->get<std::string>() : dump_json(*stamp);
        std::erase(text, 'Z');
        if (auto const parsed = parse_calendar_datetime(text))
            return parsed->format("%H:%M");
    }
    return "08:30";
}

}

// Returns the first non-blank member among keys, in the given order. An empty string means no
// usable member, or a row that isn't an object. nullopt means the first non-blank member isn't a
// string: for example, "name": 42 makes normalize_macro_event drop the row, while "name": 0 is
// skipped as blank.
std::optional<std::string> first_text_field(Json const& row, std::initializer_list<std::string_view> keys)
{
    if (!row.is_object())
        return std::string();
    for (std::string_view key : keys) {
        Json const* value = json_member(row, key);
        if (value == nullptr || is_blank_member(*value))
            continue;
        if (value->is_string())
            return value->get<std::string>();
        return std::nullopt;
    }
    return std::string();
}

std::optional<Json> normalize_macro_event(Json const& row)
{
    // A name is required; a non-string or all-whitespace name drops the row.
    auto const name_field = first_text_field(row, { "name", "event", "title", "indicator" });
    if (!name_field)
        return std::nullopt;
    std::string const name(trim(*name_field));
    if (name.empty())
        return std::nullopt;

    auto const time_field = first_text_field(row, { "time_et", "time" });
    if (!time_field)
        return std::nullopt;
    std::string const time_et = release_time_text(row, *time_field);

    // A missing country is accepted; otherwise only the three listed spellings of the US pass.
    auto const country_field = first_text_field(row, { "country", "countryCode", "region" });
    if (!country_field)
        return std::nullopt;
    std::string const country = unicode_upper(trim(*country_field));
    if (!country.empty() && country != "UNITED STATES" && country != "USA" && country != "US")
        return std::nullopt;

    MacroEventRule const& rule = rule_for(unicode_lower(name));
    std::string_view impact = rule.impact;
    std::int32_t risk_score = rule.risk_score;

    // A non-string importance drops the row; an unrecognised one ranks 0 and leaves the rule's
    // level alone.
    auto const importance_field = first_text_field(row, { "impact", "importance" });
    if (!importance_field)
        return std::nullopt;
    std::string const importance = unicode_upper(trim(*importance_field));
    // The row's importance can only raise the rule's level, never lower it.
    if (int const rank = impact_rank(importance); rank > impact_rank(impact)) {
        // impact is pointed at the matching static level text. For example, a 'jobless claims'
        // rule (MEDIUM, 4) with importance HIGH becomes HIGH with risk max(4, 7) = 7.
        for (std::string_view level : { "LOW", "MEDIUM", "HIGH", "VERY_HIGH" })
            if (level == importance)
                impact = level;
        risk_score = std::max(risk_score, raised_risk_floor(impact));
    }

    std::string const family = classify_event_family(name);
    // Jobless-claims rows get a labor-market text without an impact level; every other row names
    // its impact.
    std::string const market_focus = family == "JOBLESS_CLAIMS"
        ? fmt::format(
            "{}: labor-market release. Rates-sensitive names and the broad tape can react. Confirm the print "
            "and market reaction before acting.",
            name)
        : fmt::format(
            "{}: {}-impact US macro release. Rates-sensitive names (QQQ, IWM, financials) and the broad tape "
            "can react. Confirm the print and the market's reaction before acting.",
            name, impact);

    Json event = Json::object();
    event["time_et"] = time_et;
    event["name"] = name;
    event["impact"] = impact;
    event["risk_score"] = risk_score;
    event["event_family"] = family;
    event["market_focus"] = market_focus;
    event["orb_note"] = orb_timing_note(time_et);
    event["caution_before_min"] = rule.caution_before_min;
    event["caution_after_min"] = rule.caution_after_min;
    // source is normalized to lower case and confidence to upper case.
    event["source"] = unicode_lower(trim(direct_text(row, "source")));
    event["confidence"] = unicode_upper(trim(direct_text(row, "confidence")));
    return event;
}

std::string classify_event_family(std::string_view name)
{
    std::string const lower = unicode_lower(name);
    // ADP is checked before the family table, so an ADP employment-change name isn't tagged NFP. A
    // name that matches nothing gets an empty family.
    if (contains(lower, "adp"))
        return "ADP";
    for (auto const& family : EVENT_FAMILIES)
        for (std::string_view keyword : family.keywords)
            if (contains(lower, keyword))
                return std::string(family.family);
    return {};
}

int impact_rank(std::string_view impact)
{
    if (impact == "LOW")
        return 1;
    if (impact == "MEDIUM")
        return 2;
    if (impact == "HIGH")
        return 3;
    // Unknown text ranks 0, below LOW.
    return impact == "VERY_HIGH" ? 4 : 0;
}

namespace {

bool row_is_dated(Json const& row, std::string_view date)
{
    auto const stamp = first_text_field(row, { "date", "day" });
    // Compares the date or day text truncated to 10 characters, so a full timestamp can match its
    // day. A non-string date fails the match.
    return stamp && truncate_chars(*stamp, 10) == date;
}

}

std::vector<Json> events_for_date(Json const& document, std::string_view date)
{
    std::vector<Json> events;
    auto take = [&](Json const& row) {
        if (auto event = normalize_macro_event(row))
            events.push_back(std::move(*event));
    };
    // Handles two layouts: an object keyed by date text that holds an array of rows, or a flat
    // array in which each row carries its own date. Rows that fail normalization are skipped, and
    // output follows the source order.
    if (document.is_object()) {
        Json const* rows = json_member(document, date);
        if (rows != nullptr && rows->is_array())
            for (Json const& row : *rows)
                take(row);
    } else if (document.is_array()) {
        for (Json const& row : document)
            if (row_is_dated(row, date))
                take(row);
    }
    return events;
}

bool calendar_has_date(Json const& document, std::string_view date)
{
    // In the object layout, a key counts even if its value is empty or not an array.
    if (document.is_object())
        return json_has(document, date);
    if (document.is_array())
        return std::any_of(
            document.begin(), document.end(), [&](Json const& row) { return row_is_dated(row, date); });
    return false;
}

// --- JSON files ------------------------------------------------------------------------------

fs::path json_temp_path(fs::path const& path)
{
    std::string name = path.filename().string();
    auto const dot = name.rfind('.');
    // Strips the last extension but keeps a leading-dot name whole. For example, data.bak.json
    // becomes data.bak.json.tmp, and .cache becomes .cache.json.tmp.
    if (dot != std::string::npos && dot > 0)
        name.resize(dot);
    name += ".json.tmp";
    return path.parent_path() / name;
}

ErrorOr<void, DataError> write_json_atomic(fs::path const& path, Json const& value)
{
    // Missing parent directories are created first; a failure returns the filesystem message as
    // DataError::other.
    if (fs::path const parent = path.parent_path(); !parent.empty()) {
        std::error_code ec;
        fs::create_directories(parent, ec);
        if (ec)
            return fail(DataError::other(ec.message()));
    }
    AtomicWriteOptions options;
    options.temp_path = json_temp_path(path);
    options.sync = true;
    return write_file_atomic(path, dump_json_pretty(value), options);
}

std::string json_str_field(Json const& object, std::string_view key)
{
    return std::string(calendar_text_member(object, key));
}

std::string json_str_field_or(Json const& object, std::string_view key, std::string_view fallback)
{
    Json const* value = json_member(object, key);
    // The fallback covers both a missing member and a non-string value.
    return value && value->is_string() ? value->get<std::string>() : std::string(fallback);
}

}
