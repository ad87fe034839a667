/*
 * Builds display-side views of scan rows. The first is key-level records, which rank how close a
 * row's price sits to named levels and give each a 0 to 100 quality score. The second is an alert
 * list that freezes once a day at 09:45. The third is a per-row classification: status text,
 * market wind, VWAP confirmation and demotion reasons, which also feeds the CSV lines. Key levels
 * read loosely typed JSON row objects, while the other views read typed ScanRow fields. The
 * OpeningCapture passed to build_five_minute_view is the only state kept between calls, so the
 * freeze holds only if the same object is passed on every pass.
 */
#include <halvorn/app/scan/views.h>

#include <halvorn/core/alerts.h>
#include <halvorn/core/classify.h>
#include <halvorn/core/json.h>
#include <halvorn/core/numbers.h>
#include <halvorn/core/sort.h>
#include <halvorn/core/text.h>
#include <halvorn/core/tickers.h>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace halvorn {

namespace {

// ---- key levels ------------------------------------------------------------------------------

struct LevelDistance {
    // One collected level with its absolute gap to the current price, plus that gap as a percent
    // of the current price.
    PriceLevel level;
    double distance_abs = 0.0;
    double distance_pct = 0.0;
};

// Exact, case-sensitive match against a short list of names.
bool is_one_of(std::string_view name, std::initializer_list<std::string_view> names)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Relative strength reads only numbers and booleans; a text is not a reading here.
std::optional<double> strict_number(Json const& object, std::string_view key)
{
    Json const* v = json_member(object, key);
    if (!v)
        return std::nullopt;
    // A boolean counts as 1 or 0, so a true flag weighs the same as a reading of 1.0.
    if (v->is_boolean())
        return v->get<bool>() ? 1.0 : 0.0;
    return json_f64(*v);
}

// The side comes from the level's kind. High levels (PDH, PMH, ORH5, ORH15) read long, low levels
// read short, and pivots (PDC, VWAP, RN) take their side from vwap_state; above means the level
// sits over the current price. Example: with current 100, PDH at 100.4 gives LONG breakout watch
// and PDH at 99.6 gives LONG retest / hold watch. Names outside all three lists get plain Watch.
std::string level_bias(std::string_view name, double price, double current, std::string_view vwap_state)
{
    bool const above = price > current;
    if (is_one_of(name, { "PDH", "PMH", "ORH5", "ORH15" }))
        return above ? "LONG breakout watch" : "LONG retest / hold watch";
    if (is_one_of(name, { "PDL", "PML", "ORL5", "ORL15" }))
        return above ? "SHORT retest / reject watch" : "SHORT breakdown / flush watch";
    if (is_one_of(name, { "PDC", "VWAP", "RN" })) {
        if (vwap_state == "Above")
            return above ? "LONG pivot watch" : "LONG reclaim watch";
        if (vwap_state == "Below")
            return above ? "SHORT reject watch" : "SHORT pivot watch";
        return "Pivot watch (no bias)";
    }
    return "Watch";
}

// Only the LONG or SHORT prefix of the bias matters. Near is always neutral, and any VWAP state
// other than Above, Below or Near gives n/a, which vwap_points scores 6.
std::string vwap_alignment_of(std::string_view vwap_state, std::string_view bias)
{
    bool const is_long = bias.starts_with("LONG");
    bool const is_short = bias.starts_with("SHORT");
    if (vwap_state == "Above")
        return is_long ? "aligned" : is_short ? "against" : "neutral";
    if (vwap_state == "Below")
        return is_long ? "against" : is_short ? "aligned" : "neutral";
    if (vwap_state == "Near")
        return "neutral";
    return "n/a";
}

// A ratio of 1.2 or more confirms, above 0.8 but below 1.2 is neutral, and 0.8 or less is weak; a
// missing ratio is neutral.
std::string volume_confirmation_of(std::optional<double> vol_ratio)
{
    if (!vol_ratio)
        return "neutral";
    if (*vol_ratio >= 1.2)
        return "confirming";
    if (*vol_ratio > 0.8)
        return "neutral";
    if (*vol_ratio <= 0.8)
        return "weak";
    return "neutral"; // NaN
}

// Averages whichever of the two readings exist, then reads the mean against the bias with a band
// of ±0.15. Example: rs_qqq 0.3 and rs_spy -0.1 give a mean of 0.1, neutral for either side, while
// rs_qqq 0.3 alone gives RS for a LONG bias and RS (against) for a SHORT one. A bias with neither
// prefix is neutral.
std::string rs_state_of(std::optional<double> rs_qqq, std::optional<double> rs_spy, std::string_view bias)
{
    double sum = 0.0;
    int count = 0;
    for (auto const& value : { rs_qqq, rs_spy }) {
        if (value) {
            sum += *value;
            ++count;
        }
    }
    if (count == 0)
        return "n/a";
    double const mean = sum / count;
    if (bias.starts_with("LONG"))
        return mean >= 0.15 ? "RS" : mean <= -0.15 ? "RW (against)" : "neutral";
    if (bias.starts_with("SHORT"))
        return mean <= -0.15 ? "RW" : mean >= 0.15 ? "RS (against)" : "neutral";
    return "neutral";
}

double proximity_points(double d)
{
    if (d <= 0.35)
        return 40.0;
    if (d >= 1.5)
        return 0.0;
    return 40.0 * (1.0 + (d - 0.35) / -1.15);
}

// Up to 25 points, the level's weight times 25: PDH gives 25, ORH5 17.5 and RN 13.75, while a name
// not in the table gets 12.5.
double level_points(std::string_view name)
{
    static constexpr std::array<std::pair<std::string_view, double>, 11> weights { {
        { "PDH", 1.0 }, { "PDL", 1.0 }, { "PMH", 0.9 }, { "PML", 0.9 }, { "ORH15", 0.85 }, { "ORL15", 0.85 },
        { "PDC", 0.8 }, { "VWAP", 0.8 }, { "ORH5", 0.7 }, { "ORL5", 0.7 }, { "RN", 0.55 },
    } };
    for (auto const& [level, weight] : weights)
        if (level == name)
            return weight * 25.0;
    return 12.5;
}

// Up to 15 points; n/a and any unknown alignment get 6.
double vwap_points(std::string_view alignment)
{
    if (alignment == "aligned")
        return 15.0;
    if (alignment == "neutral")
        return 7.0;
    if (alignment == "against")
        return 0.0;
    return 6.0;
}

// Up to 12 points; neutral and anything else get 6.
double volume_points(std::string_view confirmation)
{
    if (confirmation == "confirming")
        return 12.0;
    if (confirmation == "weak")
        return 0.0;
    return 6.0;
}

// Up to 8 points for a state that matches the bias. Any state containing against scores 0, while
// neutral and n/a get 4.
double rs_points(std::string_view state)
{
    if (state == "RS" || state == "RW")
        return 8.0;
    if (state.find("against") != std::string_view::npos)
        return 0.0;
    return 4.0;
}

// Builds the watch phrase from the exact bias text. LONG reclaim watch always names VWAP with the
// price, and biases without their own wording, such as the pivot and plain Watch cases, fall to
// the generic name-and-price form.
std::string watch_text(std::string_view bias, std::string_view name, double price)
{
    std::string const p = format_g(price);
    std::string const n(name);
    if (bias == "LONG reclaim watch")
        return "watch VWAP reclaim toward " + p;
    if (bias == "LONG breakout watch")
        return "watch " + n + " " + p + " break/retest";
    if (bias == "LONG retest / hold watch")
        return "watch " + n + " " + p + " reclaim/hold";
    if (bias == "SHORT retest / reject watch")
        return "watch " + n + " " + p + " reject";
    if (bias == "SHORT breakdown / flush watch")
        return "watch " + n + " " + p + " break/flush";
    return "watch " + n + " " + p;
}

// Returns empty text when neither alignment nor volume has anything to say; otherwise it starts
// with "; " and joins the remarks with commas, e.g. "; VWAP supports, vol light — needs
// expansion".
std::string note_suffix(std::string_view alignment, std::string_view confirmation)
{
    std::vector<std::string_view> parts;
    if (alignment == "aligned")
        parts.push_back("VWAP supports");
    else if (alignment == "against")
        parts.push_back("VWAP against — wait for reclaim");
    if (confirmation == "confirming")
        parts.push_back("vol confirming");
    else if (confirmation == "weak")
        parts.push_back("vol light — needs expansion");
    if (parts.empty())
        return {};
    std::string suffix = "; ";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i)
            suffix += ", ";
        suffix += parts[i];
    }
    return suffix;
}

// Yields nothing for a non-object, an error row, a current price that is missing, zero, negative
// or NaN, a row with no collected levels, or a nearest level more than 0.75 % away. The ticker is
// added to a copy of the object when it lacks one, so the input row stays unchanged.
std::optional<KeyLevelRecord> key_level_record(RowObject const& pair)
{
    if (!pair.object.is_object())
        return std::nullopt;
    if (Json const* error = json_member(pair.object, "error"); error && json_truthy(*error))
        return std::nullopt;
    Json object = pair.object;
    if (!object.contains("ticker"))
        object["ticker"] = pair.ticker;

    std::string const ticker = get_str(object, "ticker").value_or("?");
    std::optional<double> const read_current = get_number_lenient(object, "current");
    // The negated test also rejects NaN and keeps the percent division below from dividing by
    // zero.
    if (!read_current || !(*read_current > 0.0))
        return std::nullopt;
    double const current = *read_current;

    std::optional<std::vector<PriceLevel>> levels = collect_key_levels(object);
    if (!levels || levels->empty())
        return std::nullopt;
    std::vector<LevelDistance> distances;
    distances.reserve(levels->size());
    for (PriceLevel& level : *levels) {
        double const distance_abs = std::fabs(current - level.price);
        // Example: current 100 and PDL at 99.4 give distance_abs 0.6 and distance_pct 0.6.
        distances.push_back({ std::move(level), distance_abs, distance_abs / current * 100.0 });
    }
    // The stable sort keeps collection order among levels at equal distance, so a tie makes the
    // earlier-collected level the nearest.
    stable_sort_by_f64(distances, [](LevelDistance const& l) { return l.distance_pct; }, SortOrder::Ascending);

    LevelDistance const& nearest = distances.front();
    double const d = nearest.distance_pct;
    // Written as a negation so that a NaN distance is dropped too.
    if (!(d <= 0.75))
        return std::nullopt;

    std::string const vwap_state = get_str(object, "vwap_status").value_or("N/A");
    std::string const& name = nearest.level.name;
    double const price = nearest.level.price;

    KeyLevelRecord record;
    record.ticker = ticker;
    record.current = round_to(current, 2);
    record.nearest_level_type = name;
    record.nearest_level_price = price;
    record.distance_abs = round_to(nearest.distance_abs, 2);
    record.distance_pct = round_to(d, 3);
    record.level_above_price = price > current;
    // Up to five nearest levels are listed, nearest first, each with its percent rounded to three
    // places.
    for (std::size_t i = 0; i < distances.size() && i < 5; ++i) {
        LevelDistance const& l = distances[i];
        record.nearest_levels.push_back({ l.level.name, l.level.price, round_to(l.distance_pct, 3), l.level.price > current });
    }
    record.bias = level_bias(name, price, current, vwap_state);
    record.vwap_alignment = vwap_alignment_of(vwap_state, record.bias);
    record.volume_confirmation = volume_confirmation_of(get_number_lenient(object, "vol_ratio"));
    record.rs_state = rs_state_of(strict_number(object, "rs_vs_qqq"), strict_number(object, "rs_vs_spy"), record.bias);

    // The five parts top out at 40, 25, 15, 12 and 8, so the sum is at most 100. Example: d 0.5 at
    // PDH with aligned VWAP, confirming volume and RS gives 34.8 + 25 + 15 + 12 + 8 ≈ 94.8, stored
    // as 95.
    double const score = proximity_points(d) + level_points(name) + vwap_points(record.vwap_alignment)
        + volume_points(record.volume_confirmation) + rs_points(record.rs_state);
    record.quality_score = static_cast<std::int64_t>(round_to(std::clamp(score, 0.0, 100.0), 0));

    // Approaching applies within 0.35 % and Nearing up to 0.75 %, giving e.g. "Nearing: watch PDH
    // … break/retest; VWAP supports".
    record.action_note = std::string(d <= 0.35 ? "Approaching" : "Nearing") + ": " + watch_text(record.bias, name, price)
        + note_suffix(record.vwap_alignment, record.volume_confirmation);
    return record;
}

// ---- five-minute view ------------------------------------------------------------------------

constexpr std::int32_t OPENING_RANGE_END = 35100; // 09:45:00
// Longest list of alerts the five-minute view shows.
constexpr std::size_t FIVE_MINUTE_VIEW_SIZE = 8;

// Ranks all level alerts by score and keeps the first eight.
std::vector<LevelAlert> top_alerts(std::vector<ScanRow> const& rows)
{
    std::vector<LevelAlert> alerts = collect_level_alerts(rows);
    sort_level_alerts_by_score(alerts);
    if (alerts.size() > FIVE_MINUTE_VIEW_SIZE)
        alerts.resize(FIVE_MINUTE_VIEW_SIZE);
    return alerts;
}

// Minute 585 to 590 of the capture's own wall clock, read from its text.
bool is_opening_minute(std::optional<std::string> const& captured_at)
{
    // The text must parse as RFC 3339 and be at least 16 characters long, so the hour at offset 11
    // and the minute at offset 14 can be read directly; minutes 585 to 590 are 09:45 through
    // 09:50.
    if (!captured_at || !parse_rfc3339(*captured_at) || captured_at->size() < 16)
        return false;
    std::string_view const text = *captured_at;
    auto two_digits = [&](std::size_t at) { return (text[at] - '0') * 10 + (text[at + 1] - '0'); };
    int const minute = two_digits(11) * 60 + two_digits(14);
    return minute >= 585 && minute <= 590;
}

// ---- display classification ------------------------------------------------------------------

constexpr std::string_view NOTE_SEPARATOR = " · ";

// Case-sensitive substring test, so callers normalize case before calling it.
bool mentions(std::string_view text, std::string_view word) { return text.find(word) != std::string_view::npos; }

bool mentions_any(std::string_view text, std::initializer_list<std::string_view> words)
{
    return std::any_of(words.begin(), words.end(), [&](std::string_view w) { return mentions(text, w); });
}

// Rows without a label get empty text. Confirming labels become READY unless the ORB status is
// exactly Inside ORB, in which case they stay WATCH. Other known labels map through the table, and
// an unknown label passes through unchanged.
std::string display_status_of(ScanRow const& row)
{
    if (!row.label)
        return {};
    std::string const& label = *row.label;
    bool const inside = row.orb_status && *row.orb_status == "Inside ORB";
    if (label == "ORB Long Confirming")
        return inside ? "WATCH LONG · Inside ORB" : "READY LONG";
    if (label == "ORB Short Confirming")
        return inside ? "WATCH SHORT · Inside ORB" : "READY SHORT";
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 10> table { {
        { "ORB Long Retest Holding", "WATCH LONG · Retest Holding" },
        { "ORB Short Retest Holding", "WATCH SHORT · Retest Holding" },
        { "Fakeout Watch Long", "FAKEOUT WATCH · Long" },
        { "Fakeout Watch Short", "FAKEOUT WATCH · Short" },
        { "Relative Strength Long", "WATCH LONG · RS Leading" },
        { "Relative Weakness Short", "WATCH SHORT · RW Lagging" },
        { "VWAP Reclaim Watch", "WATCH LONG · VWAP Reclaim" },
        { "VWAP Rejection / Breakdown Watch", "WATCH SHORT · VWAP Rejection" },
        { "Inside ORB / Chop", "INSIDE ORB — WAIT" },
        { "No Clean Setup", "NO TRADE" },
    } };
    for (auto const& [from, to] : table)
        if (label == from)
            return std::string(to);
    return label;
}

enum class MacroClass { High, Normal, Unknown };

// Checks run in a fixed order on trimmed uppercase text. Explicit high tags and event names come
// first, then explicit normal tags and negated phrases, and only then bare HIGH, RED or MAJOR.
// Example: "No major events" hits NO MAJOR and is Normal even though it also contains MAJOR. Empty
// text is Unknown, and anything unmatched is Normal.
MacroClass macro_class(std::string_view macro_status)
{
    std::string const text = unicode_upper(trim(macro_status));
    if (text.empty())
        return MacroClass::Unknown;
    if (mentions_any(text, { "HIGH_RISK_DAY", "MAJOR_EVENT_DAY", "RED_FOLDER" }))
        return MacroClass::High;
    if (mentions_any(text, { "CPI", "FOMC", "NFP", "PCE", "PPI", "JOBS REPORT", "EMPLOYMENT SITUATION" }))
        return MacroClass::High;
    if (mentions_any(text, { "NO_MAJOR_EVENT", "LOW_RISK_DAY", "MEDIUM_RISK_DAY" }))
        return MacroClass::Normal;
    if (mentions_any(text, { "NO HIGH", "NO MAJOR", "NO RED", "NO SIGNIFICANT", "NO SCHEDULED", "NONE" }))
        return MacroClass::Normal;
    if (mentions_any(text, { "HIGH", "RED", "MAJOR" }))
        return MacroClass::High;
    return MacroClass::Normal;
}

// Labels treated as long-sided for wind notes; in_short_wind_set below is the short-side mirror.
bool in_long_wind_set(std::string_view label)
{
    return is_one_of(label, { "ORB Long Confirming", "ORB Long Retest Holding", "Fakeout Watch Long", "Relative Strength Long" });
}

bool in_short_wind_set(std::string_view label)
{
    return is_one_of(label, { "ORB Short Confirming", "ORB Short Retest Holding", "Fakeout Watch Short", "Relative Weakness Short" });
}

// Without a readable premarket context, the wind is CAUTION with a fixed note. Otherwise notes are
// gathered from macro status, breadth caution, breadth tags and the first premarket hint for the
// row's ticker. market_wind is AGAINST when the premarket bias opposes the label's side, CAUTION
// when any note exists, and empty otherwise.
void fill_wind(ScanRowDisplay& out, ScanRow const& row, PremarketContext const& context)
{
    if (!context.read_ok) {
        out.market_wind = "CAUTION";
        out.wind_note = "Premarket report UNAVAILABLE — no premarket_prep file for today; macro, breadth and PM bias all unverified";
        return;
    }
    std::string bias, fade, fakeout;
    // Only the first hint for the ticker is read; with no hint, the three fields stay empty and
    // match none of the checks below.
    for (PremarketHint const& hint : context.hints) {
        if (hint.ticker == row.ticker) {
            bias = unicode_upper(hint.bias);
            fade = unicode_upper(hint.fade_risk);
            fakeout = unicode_upper(hint.fakeout_risk);
            break;
        }
    }
    MacroClass const macro = macro_class(context.macro_status);
    std::string const caution = unicode_upper(context.breadth_caution_level);
    std::string const tags = unicode_upper(context.breadth_warning_tags);
    std::string const breadth = unicode_upper(context.breadth_status);
    std::string const label = row.label.value_or("");
    bool const is_long = in_long_wind_set(label);
    bool const is_short = in_short_wind_set(label);
    bool const sided = is_long || is_short;

    std::vector<std::string> notes;
    if (macro == MacroClass::Unknown)
        notes.push_back("Macro status UNAVAILABLE — event risk unverified, not clear");
    else if (macro == MacroClass::High)
        notes.push_back("High macro risk — fakeout risk elevated; require 5M confirmation");

    // At most one breadth-caution note is added here: UNAVAILABLE beats EXTREME, EXTREME beats
    // HIGH, and HIGH counts only for a sided label.
    if (mentions(caution, "UNAVAILABLE"))
        notes.push_back("Breadth context UNAVAILABLE (stale/missing file) — tape breadth unverified");
    else if (mentions(caution, "EXTREME"))
        notes.push_back("Extreme breadth caution — retest + 5M close required");
    else if (mentions(caution, "HIGH") && sided)
        notes.push_back("Breadth caution HIGH — narrow tape; require ORH/ORL break + VWAP hold");

    if (mentions_any(tags, { "NARROW_LEADERSHIP", "FAKEOUT_RISK_ELEVATED" }))
        notes.push_back("Narrow breadth / fakeout risk elevated — no chase; confirm on chart");
    if (mentions(tags, "DEFENSIVE_ROTATION") && is_long)
        notes.push_back("Defensive rotation — long setups in growth/tech have headwind");

    // Any note that already mentions breadth, in any case, stops breadth_status from adding the
    // extreme note again, for example when an EXTREME caution level has already written it.
    bool const breadth_noted = std::any_of(notes.begin(), notes.end(),
        [](std::string const& note) { return mentions(ascii_lower(note), "breadth"); });
    if (mentions(breadth, "EXTREME") && !breadth_noted)
        notes.push_back("Extreme breadth caution — retest + 5M close required");

    bool against = false;
    if (is_long && bias == "BEARISH") {
        notes.push_back("PM bias BEARISH — wind against long");
        against = true;
    } else if (is_short && bias == "BULLISH") {
        notes.push_back("PM bias BULLISH — wind against short");
        against = true;
    }
    if (sided && fade == "HIGH")
        notes.push_back("Premarket fade risk: HIGH");
    if (sided && fakeout == "HIGH")
        notes.push_back("Premarket fakeout risk: HIGH");

    // AGAINST outranks CAUTION, and a row with no notes gets an empty wind.
    out.market_wind = against ? "AGAINST" : notes.empty() ? "" : "CAUTION";
    out.wind_note = fmt::format("{}", fmt::join(notes, NOTE_SEPARATOR));
}

// Once broke_orh passes its check, the price counts as a fakeout when it is back within ORL to ORH
// or below ORL; a price above ORH does not. A missing current, ORH or ORL gives false.
bool orh_fakeout(ScanRow const& row)
{
    if (!row.current || !row.orh || !row.orl || !row.broke_orh)
        return false;
    double const c = *row.current;
    return c < *row.orl || (*row.orl <= c && c <= *row.orh);
}

// A missing text becomes an empty cell.
CsvCell text_cell(std::optional<std::string> const& text) { return CsvCell::of_text(text.value_or("")); }

}

// Rows that yield no record are skipped, and the rest are sorted by quality score.
std::vector<KeyLevelRecord> build_key_levels(std::vector<RowObject> const& rows)
{
    std::vector<KeyLevelRecord> records;
    for (RowObject const& pair : rows)
        if (auto record = key_level_record(pair))
            records.push_back(std::move(*record));
    sort_key_levels_by_quality(records);
    return records;
}

// A new calendar day clears the capture first. Before 09:45, each pass returns the live top
// alerts, unfrozen. The first pass at or after 09:45 stores its top alerts and time, and every
// later pass that day returns those stored rows. is_opening_capture tells whether that freeze
// happened between 09:45 and 09:50 by the capture's own clock.
FiveMinuteView build_five_minute_view(OpeningCapture& capture, std::vector<ScanRow> const& rows,
    NyDateTime const& pass_time)
{
    Date const today = pass_time.local_date();
    if (capture.date != today) {
        capture.date = today;
        capture.frozen = false;
        capture.captured_at.reset();
        capture.rows.clear();
    }
    if (pass_time.time_of_day() < OPENING_RANGE_END)
        return FiveMinuteView { .rows = top_alerts(rows), .frozen = false, .captured_at = std::nullopt, .is_opening_capture = false };

    if (!capture.frozen) {
        capture.rows = top_alerts(rows);
        capture.frozen = true;
        capture.captured_at = pass_time.rfc3339();
    }
    return FiveMinuteView {
        .rows = capture.rows,
        .frozen = true,
        .captured_at = capture.captured_at,
        .is_opening_capture = is_opening_minute(capture.captured_at),
    };
}

// VWAP confirmation needs a price, a VWAP and a label side. A Long side needs the price above VWAP
// and any other side needs it below; without all three inputs the result is UNAVAILABLE.
ScanRowDisplay classify_scan_row(ScanRow const& row, PremarketContext const& context)
{
    ScanRowDisplay out;
    out.display_status = display_status_of(row);
    fill_wind(out, row, context);

    std::optional<std::string> const side = label_side(row);
    bool const has_price_and_vwap = row.current && row.vwap;
    if (!has_price_and_vwap || !side)
        out.vwap_confirmed = "UNAVAILABLE";
    else if (*side == "Long")
        out.vwap_confirmed = *row.current > *row.vwap ? "YES" : "NO";
    else
        out.vwap_confirmed = *row.current < *row.vwap ? "YES" : "NO";

    out.orh_fakeout_flag = orh_fakeout(row);
    bool const below_vwap = has_price_and_vwap && *row.current < *row.vwap;
    // side != "Short" also holds when the row has no side, so the fade flag can be set on unsided
    // rows that are below VWAP and never broke ORH.
    out.premarket_fade_flag = side != "Short" && below_vwap && !row.broke_orh;

    // Demotion reasons are built only when price and side are known. Long rows list the same
    // conditions as the flags above, Short rows list only a price above VWAP, and an empty list
    // gives empty text.
    if (row.current && side) {
        std::vector<std::string> reasons;
        if (*side == "Long") {
            if (below_vwap)
                reasons.push_back("Below VWAP");
            if (orh_fakeout(row))
                reasons.push_back("ORH Fakeout");
            if (below_vwap && !row.broke_orh)
                reasons.push_back("Premarket Fade");
        } else if (*side == "Short") {
            if (row.vwap && *row.current > *row.vwap)
                reasons.push_back("Above VWAP");
        }
        out.live_demotion_reason = fmt::format("{}", fmt::join(reasons, NOTE_SEPARATOR));
    }
    return out;
}

// Rows with an error or no current price are skipped. The order of the cells sets each line's
// column order, so inserting or moving a field shifts every later column; a missing group falls
// back to the ticker's sector group.
std::vector<CsvRow> scan_row_display(std::vector<ScanRow> const& rows, PremarketContext const& context,
    std::string const& timestamp)
{
    std::vector<CsvRow> lines;
    for (ScanRow const& row : rows) {
        if (row.error || !row.current)
            continue;
        ScanRowDisplay const v = classify_scan_row(row, context);
        FiveMinuteState const& f = row.five_m;
        lines.push_back(CsvRow {
            CsvCell::of_text(timestamp),
            CsvCell::of_text(row.ticker),
            CsvCell::of_text(row.group ? *row.group : std::string(sector_group_of(row.ticker))),
            text_cell(row.label),
            CsvCell::of_text(v.display_status),
            text_cell(row.focus_status),
            text_cell(row.vwap_status),
            text_cell(row.orb_status),
            CsvCell::of_float(row.orh),
            CsvCell::of_float(row.orl),
            CsvCell::of_float(row.vwap),
            CsvCell::of_float(row.current),
            CsvCell::of_float(row.pct_open),
            CsvCell::of_float(row.rs_vs_qqq),
            CsvCell::of_float(row.rs_vs_spy),
            CsvCell::of_float(row.rs_vs_sector),
            CsvCell::of_text(v.market_wind),
            CsvCell::of_text(v.wind_note),
            CsvCell::of_text(v.vwap_confirmed),
            CsvCell::of_bool(v.orh_fakeout_flag),
            CsvCell::of_bool(v.premarket_fade_flag),
            CsvCell::of_text(v.live_demotion_reason),
            CsvCell::of_float(f.first_5m_high),
            CsvCell::of_float(f.first_5m_low),
            CsvCell::of_float(f.first_5m_range),
            CsvCell::of_float(f.first_5m_range_pct),
            CsvCell::of_float(f.second_5m_close),
            text_cell(f.five_min_confirmed_side),
            CsvCell::of_float(f.five_min_confirmed_level),
            text_cell(f.five_min_range_quality),
            CsvCell::of_text(f.five_min_status),
            CsvCell::of_bool(f.five_min_vwap_confirm),
            text_cell(f.five_min_retest_status),
            CsvCell::of_int(f.five_min_quality_score),
            CsvCell::of_text(f.five_min_notes),
        });
    }
    return lines;
}

}
