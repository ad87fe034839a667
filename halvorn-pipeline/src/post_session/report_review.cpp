/*
 * Turns a session's JSON rows into the plain-text sections of a post-session review, each returned
 * as its own list of lines. The sections cover premarket calls against intraday outcomes, accuracy
 * detail, trade grades, model diagnostics, alignment research and sector funds. Outcome and
 * premarket rows are first indexed by ticker into JSON objects. Lists to rank are held as row
 * references and sorted with one of two helpers chosen by length, and fields are padded into
 * fixed-width columns. The file keeps no mutable state: its file-level values are constant rules
 * and one empty object. Lookups of a missing ticker return a reference to that empty object, so
 * member reads on it fall back to their defaults.
 */
#include <halvorn/pipeline/post_session/report_review.h>

#include <halvorn/core/numbers.h>
#include <halvorn/core/text.h>
#include <halvorn/pipeline/orderings.h>
#include <halvorn/pipeline/post_session/report.h>
#include <halvorn/pipeline/premarket/analysis/sector_tables.h>
#include <halvorn/pipeline/rows.h>
#include <halvorn/pipeline/time_of_day.h>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <unordered_map>

namespace halvorn {

namespace {

using std::chrono::nanoseconds;

// An 80-wide rule of '=' frames the top-level section headings; DASH_RULE_68 is two spaces plus 68
// dashes, 70 characters in all, and separates table parts.
std::string const RULE_80(80, '=');
std::string const DASH_RULE_68 = "  " + std::string(68, '-');

// A single empty object with static lifetime, so row_in and signals_of can return it by reference
// for a missing row; every member read on it gives the caller's fallback.
Json const EMPTY_OBJECT = Json::object();

// The orders' two forms by list length: one element or none stays as it is.
template<class T, class Insertion, class Drift>
void sort_by_length(std::vector<T>& items, Insertion insertion, Drift drift)
{
    // Zero or one element needs no ordering, so neither sort helper is called.
    if (items.size() < 2)
        return;
    // The cutoff is inclusive: a list of 20 items goes to the insertion form, a list of 21 to the
    // drift form.
    if (items.size() <= 20)
        insertion(items);
    else
        drift(items);
}

std::vector<JsonRef> row_refs(std::span<Json const> rows)
{
    // One JsonRef per row, in input order; sorting the returned vector cannot reorder the const
    // span it was built from.
    return { rows.begin(), rows.end() };
}

// value_text of the member, or `fallback` when the row is no object or lacks the key.
std::string member_text_or(Json const& row, std::string_view key, std::string_view fallback)
{
    if (Json const* value = json_member(row, key))
        return value_text(*value);
    return std::string(fallback);
}

bool member_truthy(Json const& row, std::string_view key)
{
    // A missing key counts as false; a present one is judged by json_truthy.
    Json const* value = json_member(row, key);
    return value && json_truthy(*value);
}

// The member when it is an array, else an empty one.
std::span<Json const> member_list(Json const& row, std::string_view key)
{
    Json const* value = json_member(row, key);
    // A member that is absent or holds a non-array value, such as an object or a string, yields an
    // empty span, so loops over it simply do nothing.
    if (!value || !value->is_array())
        return {};
    auto const& array = value->get_ref<Json::array_t const&>();
    // The span views the array's own storage and is valid only while that row is unchanged.
    return { array.data(), array.size() };
}

std::string signed_two_places(double x)
{
    return signed_fixed_text(x, 2);
}

// "EOD +1.25%" when the field holds a JSON number, else `fallback`.
std::string eod_text_or(Json const& row, std::string_view key, std::string_view fallback)
{
    // A missing or non-number field gives the fallback, so a text value such as "n/a" in the row
    // is never shown here.
    if (auto eod = row_opt_f64(row, key))
        return "EOD " + signed_two_places(*eod) + "%";
    return std::string(fallback);
}

std::string hh_mm(nanoseconds time_of_day)
{
    // Flooring to whole minutes drops seconds: 9h35m59s becomes 575 minutes and prints "09:35".
    auto const minutes = std::chrono::floor<std::chrono::minutes>(time_of_day).count();
    // Hours wrap modulo 24, so a duration of 25h10m (1510 minutes) prints "01:10".
    return fmt::format("{:02}:{:02}", minutes / 60 % 24, minutes % 60);
}

// An object from ticker text to row: later rows replace earlier ones.
Json index_by(std::span<Json const> rows, auto key_of)
{
    Json index = Json::object();
    for (Json const& row : rows)
        index[key_of(row)] = row;
    return index;
}

Json outcome_index_of(std::span<Json const> outcomes)
{
    // Outcome rows are keyed by row_ticker, while premarket rows below are keyed by their "Ticker"
    // column text.
    return index_by(outcomes, [](Json const& row) { return row_ticker(row); });
}

Json premarket_index_of(std::span<Json const> premarket_rows)
{
    return index_by(premarket_rows, [](Json const& row) { return row_text(row, "Ticker", ""); });
}

Json const& row_in(Json const& index, std::string const& ticker)
{
    auto found = index.find(ticker);
    // A missing ticker gives the shared empty object rather than a null, so callers read fallbacks
    // instead of testing for absence.
    return found == index.end() ? EMPTY_OBJECT : *found;
}

bool index_has(Json const& index, std::string const& ticker)
{
    return index.find(ticker) != index.end();
}

// The first row with the strictly highest (or lowest) key; nullptr for an empty list.
template<class Row, class Key>
Row const* first_extreme(std::span<Row const> rows, Key key, bool highest)
{
    Row const* pick = nullptr;
    double best = 0;
    for (Row const& row : rows) {
        double const value = key(row);
        // The first row is always taken through !pick, so the starting value of best never wins;
        // the strict comparison keeps the earlier row on ties: keys 5, 8, 8 with highest set pick
        // the second row.
        if (!pick || (highest ? value > best : value < best)) {
            pick = &row;
            best = value;
        }
    }
    return pick;
}

Json const* first_highest(std::span<Json const> rows, std::string_view key)
{
    // A row without a numeric value for the key competes as 0 through row_f64's default.
    return first_extreme<Json>(rows, [&](Json const& row) { return row_f64(row, key, 0); }, true);
}

Json const* first_lowest(std::span<Json const> rows, std::string_view key)
{
    return first_extreme<Json>(rows, [&](Json const& row) { return row_f64(row, key, 0); }, false);
}

void push_section_head(ReviewLines& lines, std::string_view title)
{
    // Each section head is four lines: a blank, the rule, the title, and the rule again.
    lines.emplace_back();
    lines.push_back(RULE_80);
    lines.push_back(std::string(title));
    lines.push_back(RULE_80);
}

// --- pre-market against the session ----------------------------------------------------------

std::string accuracy_line(Json const& accuracy)
{
    Json const* value = json_member(accuracy, "bias_accuracy");
    // A missing or null bias_accuracy means no call was decided, and the counts are not printed at
    // all.
    if (!value || value->is_null())
        return "  Bias Accuracy: UNAVAILABLE — no PM call resolved to a decided outcome";
    // Missing counts print "0", and the delivered and failed figures are list lengths, which are 0
    // when those members are not arrays.
    return fmt::format("  Bias Accuracy: {}%  ({}/{} decided; {} delivered, {} failed)", value_text(*value),
        member_text_or(accuracy, "n_correct", "0"), member_text_or(accuracy, "n_evaluated", "0"),
        member_list(accuracy, "winners_delivered").size(), member_list(accuracy, "winners_failed").size());
}

// --- trade quality ---------------------------------------------------------------------------

constexpr std::array<std::string_view, 6> GRADE_LETTERS { "A", "B", "C", "D", "F", "U" };
std::string const RULE_75(75, '=');
std::string const DASH_RULE_75 = "  " + std::string(75, '-');

void push_checklist_item(ReviewLines& lines, Json const& item)
{
    Json const* passed = json_member(item, "passed");
    // A missing or null "passed" prints "?", so an unverifiable check is shown apart from a
    // failure.
    std::string_view const mark = !passed || passed->is_null() ? "  ?" : json_truthy(*passed) ? "  PASS" : "  FAIL";
    lines.push_back(fmt::format("    {}  {}{}", pad_right(mark, 6), pad_right(member_text_or(item, "name", ""), 20),
        member_truthy(item, "is_core_rule") ? " [CORE RULE]" : ""));
    // The note sits on its own line, indented 12 spaces under the mark.
    lines.push_back("            " + member_text_or(item, "note", ""));
}

void push_graded_trade(ReviewLines& lines, Json const& trade)
{
    // The entry column stays empty when entry_time is absent or does not parse as a time of day.
    std::string entry;
    if (Json const* time = json_member(trade, "entry_time")) {
        if (auto parsed = parse_time_of_day(value_text(*time)))
            entry = hh_mm(*parsed);
    }
    // A result_r that is not a number prints "  --" in place of an R multiple.
    auto const result = row_opt_f64(trade, "result_r");
    lines.emplace_back();
    lines.push_back(fmt::format("  {}  {}  {}  {}  {}  |  GRADE: {}  (process score: {}/100)",
        pad_right(member_text_or(trade, "ticker", "None"), 6), pad_right(member_text_or(trade, "direction", "None"), 5),
        entry, member_truthy(trade, "won") ? "WIN " : "LOSS", result ? signed_two_places(*result) + "R" : "  --",
        member_text_or(trade, "grade", ""), member_text_or(trade, "score_pct", "")));
    // Each trade block is a blank line, the summary row, the explanation, a dashed rule, then two
    // lines per checklist item.
    lines.push_back("  " + member_text_or(trade, "explanation", ""));
    lines.push_back(DASH_RULE_75);
    for (Json const& item : member_list(trade, "checklist"))
        push_checklist_item(lines, item);
}

// --- model diagnostics -----------------------------------------------------------------------

struct DiagnosticsIndexes {
    // Holds every outcome row keyed by ticker, including rows without intraday data, so signals
    // and fallbacks can still be read for them.
    Json outcomes;
    // Premarket rows keyed by their "Ticker" column, used for the "Bias" text in the snapshot
    // table.
    Json premarket;
    std::unordered_map<std::string, std::size_t> position; // 1-based; a repeated ticker keeps its last
    // Bullish premarket tickers in the order bullish_pm_tickers returns them; a ticker's row
    // number in the tables is its place here plus one.
    std::vector<std::string> bullish;
    std::unordered_map<std::string, std::size_t> pm_rank; // first row number in `bullish`

    std::optional<std::size_t> position_of(std::string const& ticker) const
    {
        auto found = position.find(ticker);
        return found == position.end() ? std::nullopt : std::optional(found->second);
    }

    std::optional<std::size_t> pm_rank_of(std::string const& ticker) const
    {
        auto found = pm_rank.find(ticker);
        return found == pm_rank.end() ? std::nullopt : std::optional(found->second);
    }
};

DiagnosticsIndexes diagnostics_indexes(std::span<Json const> premarket_rows, std::span<Json const> outcomes)
{
    // Aggregate initialisation follows member order; the two maps start empty and are filled
    // below.
    DiagnosticsIndexes indexes { outcome_index_of(outcomes), premarket_index_of(premarket_rows), {},
        bullish_pm_tickers(premarket_rows), {} };
    // A row without intraday data holds no rank: it is left out of the positions.
    for (std::size_t i = 0; i < outcomes.size(); ++i)
        if (row_has_data(outcomes[i]))
            indexes.position[row_ticker(outcomes[i])] = i + 1;
    for (std::size_t i = 0; i < indexes.bullish.size(); ++i)
        indexes.pm_rank.try_emplace(indexes.bullish[i], i + 1);
    return indexes;
}

std::string number_or(std::optional<std::size_t> n, std::string_view fallback)
{
    return n ? std::to_string(*n) : std::string(fallback);
}

struct RankingRecord {
    std::string ticker;
    // Leadership score kept as the row's own text so the findings print it exactly as the table
    // does.
    std::string lead;
    std::size_t row = 0;
    std::size_t position = 0;
    // Premarket row number minus intraday position: PM #5 that ranked intra #2 gives +3, PM #1
    // that ranked intra #4 gives -3.
    std::int64_t delta = 0;
};

std::string ranking_cells(std::string_view a, std::string_view b, std::string_view c, std::string_view d,
    std::string_view e, std::string_view f, std::string_view g, std::string_view h)
{
    // The same helper builds the header and every data row, so column widths 4, 6, 6, 5, 6, 5, 7
    // and 6 line up.
    return fmt::format("  {}  {}  {}  {}  {}  {}  {}  {}", pad_left(a, 4), pad_right(b, 6), pad_left(c, 6),
        pad_left(d, 5), pad_left(e, 6), pad_left(f, 5), pad_left(g, 7), pad_left(h, 6));
}

void push_ranking_accuracy(ReviewLines& lines, DiagnosticsIndexes const& ix)
{
    // With no bullish calls the whole table is left out, header included.
    if (ix.bullish.empty())
        return;
    lines.emplace_back();
    lines.push_back("  RANKING ACCURACY — BULLISH PREMARKET CALLS");
    lines.push_back(DASH_RULE_68);
    lines.push_back(ranking_cells("PM#", "TICKER", "INTRA#", "LEAD", "TRADE", "ORB", "EOD%", "DELTA"));
    lines.push_back(DASH_RULE_68);
    std::vector<RankingRecord> records;
    for (std::size_t i = 0; i < ix.bullish.size(); ++i) {
        std::string const& ticker = ix.bullish[i];
        std::size_t const row_number = i + 1;
        // A bullish ticker with no outcome row reads the empty object, so lead, trade and orb
        // print "0" and EOD prints "--".
        Json const& outcome = row_in(ix.outcomes, ticker);
        auto const position = ix.position_of(ticker);
        std::string const lead = member_text_or(outcome, "leadership_score", "0");
        auto const eod = row_opt_f64(outcome, "eod_pct");
        std::string delta_text = "  --";
        if (position) {
            auto const delta = static_cast<std::int64_t>(row_number) - static_cast<std::int64_t>(*position);
            // The "{:+}" spec always prints a sign, so a delta of 0 shows as "+0".
            delta_text = fmt::format("{:+}", delta);
            // Only tickers with an intraday position feed the key findings below.
            records.push_back({ ticker, lead, row_number, *position, delta });
        }
        lines.push_back(ranking_cells(std::to_string(row_number), ticker,
            position ? "#" + std::to_string(*position) : "--", lead, member_text_or(outcome, "tradeability_score", "0"),
            member_text_or(outcome, "orb_quality_score", "0"), eod ? signed_two_places(*eod) + "%" : "    --", delta_text));
    }
    lines.push_back(DASH_RULE_68);
    // When no bullish ticker reached an intraday position there is nothing to compare, so the
    // findings block is skipped.
    if (records.empty())
        return;
    auto const delta_of = [](RankingRecord const& r) { return static_cast<double>(r.delta); };
    // `records` is non-empty here, so both picks exist: the worst has the most negative delta and
    // the best the largest, each the earliest on ties.
    RankingRecord const& worst = *first_extreme<RankingRecord>(records, delta_of, false);
    RankingRecord const& best = *first_extreme<RankingRecord>(records, delta_of, true);
    lines.emplace_back();
    lines.push_back("  KEY FINDINGS");
    lines.push_back(DASH_RULE_68);
    lines.push_back(fmt::format("  Worst ranking error:  {}  PM #{} -> intra #{}  (delta {:+})  lead {}", worst.ticker,
        worst.row, worst.position, worst.delta, worst.lead));
    // When all deltas are equal both picks are the first record, and the best line is dropped
    // rather than repeating the worst.
    if (best.ticker != worst.ticker)
        lines.push_back(fmt::format("  Best ranking:         {}  PM #{} -> intra #{}  (delta {:+})  lead {}",
            best.ticker, best.row, best.position, best.delta, best.lead));
}

std::vector<Json const*> surprise_candidates(Json const& accuracy)
{
    std::vector<Json const*> candidates;
    // Neutral surprises come first, then bearish calls that recovered; the pointers refer into
    // `accuracy` and are valid only as long as it is.
    for (std::string_view key : { "neutral_surprises", "losers_recovered" })
        for (Json const& entry : member_list(accuracy, key))
            candidates.push_back(&entry);
    return candidates;
}

void push_biggest_surprise(ReviewLines& lines, DiagnosticsIndexes const& ix, Json const& accuracy)
{
    Json const* pick = nullptr;
    for (Json const* entry : surprise_candidates(accuracy)) {
        // Strict ">" keeps the earliest entry among equal scores, and a missing intra_score counts
        // as 0.
        if (!pick || row_f64(*entry, "intra_score", 0) > row_f64(*pick, "intra_score", 0))
            pick = entry;
    }
    if (!pick)
        return;
    std::string const ticker = member_text_or(*pick, "ticker", "");
    // A ticker with no ranked outcome row prints "?" for its intraday position.
    lines.push_back(fmt::format("  Biggest surprise:     {}  PM {}  ->  intra #{}  lead {}  {}", ticker,
        member_text_or(*pick, "pm_bias", "?"), number_or(ix.position_of(ticker), "?"),
        member_text_or(*pick, "intra_score", "?"), eod_text_or(*pick, "eod_pct", "")));
}

Json const& signals_of(Json const& outcome)
{
    Json const* signals = json_member(outcome, "signals");
    // An outcome without a signals member reads as an empty object, so every signal below takes
    // its fallback.
    return signals ? *signals : EMPTY_OBJECT;
}

std::string vwap_tag(Json const& signals, std::string_view key)
{
    // tri_state_tag receives the member pointer, which is null when signals lacks the key,
    // together with the three labels.
    return tri_state_tag(json_member(signals, key), "ABOVE", "BELOW", "N/A");
}

std::string_view failure_pattern(Json const& signals, Json const& entry)
{
    // The checks run in order and the first match wins, so a false break with ORH broken reads as
    // a fakeout before any EOD test.
    bool const false_break = member_truthy(signals, "orb_had_false_break");
    bool const orh_broken = member_truthy(signals, "orh_broken");
    if (false_break && orh_broken)
        return "FAKEOUT — broke ORH then reversed back inside the OR";
    // Reached with no false break, or with a false break but ORH not broken; either way an
    // unbroken ORH is a fade.
    if (!orh_broken)
        return "PREMARKET FADE — ORH never broke; gap did not carry into session";
    auto const eod = row_opt_f64(entry, "eod_pct");
    // ORH broke without a false break: a missing, zero or positive EOD has no failure pattern, so
    // a dash is shown.
    if (!eod || !(*eod < 0))
        return "—";
    Json const* at_1030 = json_member(signals, "above_vwap_at_1030");
    // Only an explicit boolean false at 10:30 counts as lost VWAP; a null or absent value falls
    // through to weak hold. Example: EOD -1.2 with above_vwap_at_1030 false gives the trap label.
    if (at_1030 && at_1030->is_boolean() && !at_1030->get<bool>())
        return "TRAP BREAKOUT — broke ORH, lost VWAP by 10:30, faded into close";
    return "WEAK HOLD — broke ORH but failed to sustain gains through close";
}

void push_failed_calls(ReviewLines& lines, DiagnosticsIndexes const& ix, Json const& accuracy)
{
    // References into the accuracy object's winners_failed list, reordered by intra decisiveness
    // before printing.
    auto entries = row_refs(member_list(accuracy, "winners_failed"));
    if (entries.empty())
        return;
    sort_by_length(entries, insertion_sort_rows_by_intra_decisiveness, driftsort_rows_by_intra_decisiveness);
    lines.emplace_back();
    lines.push_back("  SIGNAL BREAKDOWN — FAILED BULLISH CALLS");
    lines.push_back(DASH_RULE_68);
    for (Json const& entry : entries) {
        std::string const ticker = member_text_or(entry, "ticker", "");
        // Scores come from the accuracy entry itself, while VWAP and ORH signals come from the
        // ticker's outcome row.
        Json const& signals = signals_of(row_in(ix.outcomes, ticker));
        auto const eod = row_opt_f64(entry, "eod_pct");
        lines.push_back(fmt::format("  {}  PM bullish #{}  intra #{}  lead {}  trade {}  orb {}", ticker,
            number_or(ix.pm_rank_of(ticker), "?"), number_or(ix.position_of(ticker), "?"),
            member_text_or(entry, "intra_score", "0"), member_text_or(entry, "trade_score", "?"),
            member_text_or(entry, "orb_score", "?")));
        lines.push_back(fmt::format("    VWAP@10: {}  VWAP@10:30: {}  ORH: {}  EOD: {}",
            pad_right(vwap_tag(signals, "above_vwap_at_1000"), 5), pad_right(vwap_tag(signals, "above_vwap_at_1030"), 5),
            member_truthy(signals, "orh_broken") ? "YES" : "no ", eod ? signed_two_places(*eod) + "%" : "N/A"));
        // Each failed call is four lines: summary, signals, pattern, then a blank separator.
        lines.push_back(fmt::format("    Pattern: {}", failure_pattern(signals, entry)));
        lines.emplace_back();
    }
}

void push_outperformed(ReviewLines& lines, DiagnosticsIndexes const& ix, Json const& accuracy)
{
    std::vector<JsonRef> entries;
    // The same two lists as the biggest-surprise pick, here held as references so they can be
    // sorted by intra score.
    for (Json const* entry : surprise_candidates(accuracy))
        entries.emplace_back(*entry);
    if (entries.empty())
        return;
    sort_by_length(entries, insertion_sort_rows_by_intra_score, driftsort_rows_by_intra_score);
    lines.push_back("  NEUTRAL / BEARISH CALLS THAT OUTPERFORMED");
    lines.push_back(DASH_RULE_68);
    for (Json const& entry : entries) {
        std::string const ticker = member_text_or(entry, "ticker", "");
        Json const& signals = signals_of(row_in(ix.outcomes, ticker));
        lines.push_back(fmt::format("  {}  PM {}  intra #{}  lead {}  VWAP@10: {}  ORH: {}  {}", pad_right(ticker, 6),
            pad_right(member_text_or(entry, "pm_bias", "?"), 8), number_or(ix.position_of(ticker), "?"),
            member_text_or(entry, "intra_score", "0"), vwap_tag(signals, "above_vwap_at_1000"),
            member_truthy(signals, "orh_broken") ? "YES" : "no", eod_text_or(entry, "eod_pct", "")));
        // The note line is fixed text and is added under every outperforming entry.
        lines.push_back("    Note: Model missed this. Review what premarket signals were present.");
    }
    lines.emplace_back();
}

// A text member read as "%H:%M:%S" or "%H:%M".
std::optional<nanoseconds> clock_member(Json const& row, std::string_view key)
{
    Json const* value = json_member(row, key);
    // Only string values are parsed; a number or null time yields nullopt.
    if (!value || !value->is_string())
        return std::nullopt;
    return parse_clock_time(value->get_ref<std::string const&>());
}

std::string snapshot_title_suffix(std::optional<Json> const& macro)
{
    if (!macro)
        return {};
    Json const* events = json_member(*macro, "events");
    if (!events || !events->is_array())
        return {};
    // Only the first event for which not_premarket_event holds decides the suffix; later events
    // are never examined.
    for (Json const& event : *events) {
        if (!not_premarket_event(event))
            continue;
        auto const time = clock_member(event, "time_et");
        // If that first event lacks a parseable time_et, the suffix is empty even when a later
        // event has one.
        if (!event.is_object() || !time)
            return {};
        return fmt::format(" (after {} at {})", member_text_or(event, "name", ""), format_time_12h(*time));
    }
    return {};
}

std::string snapshot_cells(std::string_view a, std::string_view b, std::string_view c, std::string_view d,
    std::string_view e, std::string_view f, std::string_view g, std::string_view h)
{
    // The sixth cell is passed through unpadded: the header pads its own label to 14, and
    // trend_label returns labels that carry their own trailing spaces.
    return fmt::format("  {}  {}  {}  {}  {}  {}  {}  {}", pad_right(a, 6), pad_right(b, 8), pad_left(c, 4),
        pad_left(d, 7), pad_left(e, 7), f, pad_left(g, 7), pad_left(h, 7));
}

std::string_view trend_label(double change)
{
    // Both thresholds are inclusive: a change of +10 strengthened, -10 deteriorated, and -9.9
    // counts as stable.
    if (change >= 10)
        return "Strengthened";
    if (change <= -10)
        return "Deteriorated ";
    return "Stable       ";
}

void push_snapshot(ReviewLines& lines, DiagnosticsIndexes const& ix, std::span<SnapshotEntry const> snapshots,
    std::optional<Json> const& macro)
{
    // No 10:15 snapshots means no snapshot table at all.
    if (snapshots.empty())
        return;
    lines.push_back("  10:15 AM SNAPSHOT — POST-MACRO-EVENT SURVIVAL" + snapshot_title_suffix(macro));
    lines.push_back("  Which names held their setup through the event window?");
    lines.push_back(DASH_RULE_68);
    lines.push_back(snapshot_cells("TICKER", "PM BIAS", "PM#", "10:15 L", "CLOSE L", pad_right("TREND", 14), "10:15 T",
        "CLOSE T"));
    lines.push_back(DASH_RULE_68);

    std::vector<TickerRowRef> listed;
    std::vector<TickerRowRef> others;
    for (SnapshotEntry const& pair : snapshots)
        (ix.pm_rank.contains(pair.first) ? listed : others).emplace_back(pair);
    // Bullish tickers are ordered by their place in the bullish list; the rest follow, ordered by
    // leadership.
    sort_by_length(
        listed, [&](auto& items) { insertion_sort_by_list_position(items, ix.bullish); },
        [&](auto& items) { driftsort_by_list_position(items, ix.bullish); });
    sort_by_length(others, insertion_sort_pairs_by_leadership, driftsort_pairs_by_leadership);
    // Appending `others` after `listed` keeps every ranked premarket call above the unranked
    // names.
    listed.insert(listed.end(), others.begin(), others.end());

    for (SnapshotEntry const& pair : listed) {
        auto const& [ticker, snapshot] = pair;
        Json const& outcome = row_in(ix.outcomes, ticker);
        auto const rank = ix.pm_rank_of(ticker);
        // Close leadership minus 10:15 leadership, with missing scores taken as 0: 72 at close
        // against 58 at 10:15 gives +14, which prints "Strengthened".
        double const change = row_f64(outcome, "leadership_score", 0) - row_f64(snapshot, "leadership_score", 0);
        // Bias comes from the premarket row's "Bias" column, "?" when the ticker has no premarket
        // row; an unranked ticker shows "--".
        lines.push_back(snapshot_cells(ticker, row_text(row_in(ix.premarket, ticker), "Bias", "?"),
            rank ? "#" + std::to_string(*rank) : "  --", member_text_or(snapshot, "leadership_score", "0"),
            member_text_or(outcome, "leadership_score", "0"), trend_label(change),
            member_text_or(snapshot, "tradeability_score", "0"), member_text_or(outcome, "tradeability_score", "0")));
    }
    lines.push_back(DASH_RULE_68);
    lines.emplace_back();
}

void push_macro_journal(ReviewLines& lines, std::optional<Json> const& macro)
{
    lines.push_back("  MACRO EVENT JOURNAL");
    lines.push_back(DASH_RULE_68);
    // A missing context or a falsy has_events prints a single NO line, and events are not listed
    // even if the array holds some.
    if (!macro || !member_truthy(*macro, "has_events")) {
        lines.push_back("  Major event today: NO");
        return;
    }
    lines.push_back("  Major event today: YES");
    for (Json const& event : member_list(*macro, "events")) {
        // An unparseable time leaves an empty slot after "at", and the caution window line is
        // added only when both of its ends parse.
        auto const time = clock_member(event, "time_et");
        lines.push_back(fmt::format("  {}: {} at {}  (risk {}/10)",
            member_truthy(event, "is_premarket") ? "Pre-market" : "Intraday  ", member_text_or(event, "name", ""),
            time ? format_time_12h(*time) : "", member_text_or(event, "risk_score", "")));
        auto const window = caution_window_times(event);
        if (window.start && window.end)
            lines.push_back(fmt::format("    Caution window: {} - {}", format_time_12h(*window.start),
                format_time_12h(*window.end)));
    }
}

struct CautionWindow {
    // Points into the macro context's events array, so a window is valid only while that context
    // lives; start and end are parsed times of day.
    Json const* event;
    nanoseconds start;
    nanoseconds end;
};

std::string snapshot_score_for(std::span<SnapshotEntry const> snapshots, std::string const& ticker)
{
    // Linear scan where the first matching name wins; "N/A" when no snapshot has the ticker or
    // that snapshot lacks a leadership score.
    for (auto const& [name, row] : snapshots) {
        if (name == ticker)
            return member_text_or(row, "leadership_score", "N/A");
    }
    return "N/A";
}

void push_lockout_compliance(ReviewLines& lines, std::optional<Json> const& macro,
    std::span<Json const> taken_trades, std::span<SnapshotEntry const> snapshots)
{
    // Without taken trades or a macro context, no lockout section is written, not even its header.
    if (taken_trades.empty() || !macro)
        return;
    auto const events = member_list(*macro, "events");
    if (events.empty())
        return;
    std::vector<CautionWindow> windows;
    for (Json const& event : events) {
        auto const times = caution_window_times(event);
        // Only events for which not_premarket_event holds and that have both caution times parsed
        // become windows.
        if (not_premarket_event(event) && times.start && times.end)
            windows.push_back({ &event, *times.start, *times.end });
    }
    // The header is written once events exist even when no window qualified; then no entry can
    // fall inside one, and the all-respected line follows.
    lines.emplace_back();
    lines.push_back("  LOCKOUT WINDOW COMPLIANCE");
    bool any_inside = false;
    for (Json const& trade : taken_trades) {
        std::string const entry_text = member_text_or(trade, "entry_time", "");
        // An empty or unparseable entry time skips the trade entirely, so it never counts as
        // inside a window.
        auto const entry = entry_text.empty() ? std::nullopt : parse_time_of_day(entry_text);
        if (!entry)
            continue;
        std::string const ticker = member_text_or(trade, "ticker", "");
        for (CautionWindow const& window : windows) {
            // Both bounds are inclusive: for a 10:00-10:15 window, an entry at exactly 10:15
            // counts as inside.
            if (*entry < window.start || *entry > window.end)
                continue;
            // A trade inside two overlapping windows produces one block for each window.
            any_inside = true;
            lines.push_back(fmt::format("  INSIDE LOCKOUT: {}  entry {}  vs '{}' window ({}-{})", ticker,
                format_time_12h(*entry), member_text_or(*window.event, "name", ""), hh_mm(window.start),
                hh_mm(window.end)));
            lines.push_back("    This entry was inside the caution window.");
            lines.push_back(fmt::format("    10:15 score for {}: {} (post-event recovery check)", ticker,
                snapshot_score_for(snapshots, ticker)));
        }
    }
    if (!any_inside)
        lines.push_back("    All entries respected caution windows.");
}

// --- alignment research ----------------------------------------------------------------------

std::optional<std::int64_t> whole_number(std::string_view text)
{
    // nullopt whenever parse_i64 cannot read the text.
    if (auto n = parse_i64(text))
        return static_cast<std::int64_t>(*n);
    return std::nullopt;
}

Json const* first_set(Json const& row, std::string_view key, std::string_view lower_key)
{
    // The capitalised key wins whenever row_field_set accepts it; the lowercase key is consulted
    // only as a second choice, and nullptr means neither is set.
    if (row_field_set(row, key))
        return json_member(row, key);
    if (row_field_set(row, lower_key))
        return json_member(row, lower_key);
    return nullptr;
}

std::int64_t alignment_value(Json const& row, std::string const& alignment_text)
{
    // A numeric alignment column takes precedence; its trimmed text must parse as a whole number,
    // or the text form below is used.
    if (Json const* number = first_set(row, "Alignment Int", "alignment_int")) {
        if (auto value = whole_number(trim(value_text(*number))))
            return *value;
    }
    // Otherwise the number before the slash is read, so "2/3" gives 2; text without a slash or
    // with a non-numeric head gives -1, which means unknown.
    auto const slash = alignment_text.find('/');
    if (slash == std::string::npos)
        return -1;
    return whole_number(std::string_view(alignment_text).substr(0, slash)).value_or(-1);
}

std::vector<AlignmentEntry> alignment_entries(std::span<Json const> premarket_rows, Json const& outcome_index)
{
    std::vector<AlignmentEntry> entries;
    for (Json const& row : premarket_rows) {
        std::string const ticker = row_text(row, "Ticker", "");
        // Rows with no ticker, or whose ticker has no scored outcome, are dropped.
        if (ticker.empty() || !index_has(outcome_index, ticker))
            continue;
        Json const& outcome = row_in(outcome_index, ticker);
        Json const* text = first_set(row, "Alignment", "alignment");
        std::string alignment_text = text ? std::string(trim(value_text(*text))) : std::string();
        std::int64_t const alignment = alignment_value(row, alignment_text);
        // Leadership is kept both as a number, for averages and comparisons, and as text, for
        // printing unchanged; EOD stays optional.
        entries.push_back({ ticker, std::move(alignment_text), alignment, row_f64(outcome, "leadership_score", 0),
            row_f64(outcome, "tradeability_score", 0), row_f64(outcome, "orb_quality_score", 0),
            member_text_or(outcome, "leadership_score", "0"), row_opt_f64(outcome, "eod_pct") });
    }
    return entries;
}

double rounded_average(std::vector<AlignmentEntry const*> const& members, double AlignmentEntry::*field)
{
    // An empty group averages to 0 rather than dividing by zero.
    if (members.empty())
        return 0;
    double sum = 0;
    for (AlignmentEntry const* entry : members)
        sum += entry->*field;
    // The member pointer selects which score to average, and the mean is rounded to one place: 61
    // and 62 give 61.5.
    return round_to(sum / static_cast<double>(members.size()), 1);
}

std::string entry_eod_text(AlignmentEntry const& entry)
{
    // Empty when the entry has no EOD, which leaves only trailing spaces on the printed line.
    return entry.eod_pct ? "EOD " + signed_two_places(*entry.eod_pct) + "%" : std::string();
}

std::string alignment_cells(std::string_view a, std::string_view b, std::string_view c, std::string_view d,
    std::string_view e)
{
    return fmt::format("  {}  {}  {}  {}  {}", pad_right(a, 6), pad_left(b, 3), pad_left(c, 8), pad_left(d, 9),
        pad_left(e, 7));
}

template<class Test>
std::vector<AlignmentEntry const*> entries_where(std::vector<AlignmentEntry> const& entries, Test test)
{
    // The pointers refer into `entries`, which must not change size while they are used.
    std::vector<AlignmentEntry const*> out;
    for (AlignmentEntry const& entry : entries) {
        if (test(entry))
            out.push_back(&entry);
    }
    return out;
}

AlignmentEntry const* first_by_leadership(std::vector<AlignmentEntry const*> const& members, bool highest)
{
    AlignmentEntry const* pick = nullptr;
    for (AlignmentEntry const* entry : members) {
        // Strict comparisons keep the earliest entry on ties; an empty list yields nullptr.
        if (!pick || (highest ? entry->leadership_score > pick->leadership_score
                              : entry->leadership_score < pick->leadership_score))
            pick = entry;
    }
    return pick;
}

// --- sector funds ----------------------------------------------------------------------------

constexpr std::array<std::string_view, 4> DEFENSIVE_FUNDS { "XLRE", "XLP", "XLV", "XLU" };
// Fund tickers are matched exactly as row_ticker returns them, with no trimming or case change,
// unlike ticker_key.
constexpr std::array<std::string_view, 5> GROWTH_SEMI_FUNDS { "SOXX", "XLK", "XLC", "XLY", "SMH" };

// Shown when a pick has no candidate, and compared against later to tell whether a defensive pick
// exists.
std::string const NO_PICK = "—";

bool orh_confirmed(Json const& row)
{
    Json const* signals = json_member(row, "signals");
    // A confirmed ORH needs a signals object whose orh_broken member is truthy; a missing or
    // non-object signals member gives false.
    return signals && signals->is_object() && member_truthy(*signals, "orh_broken");
}

template<std::size_t N>
std::vector<Json> rows_of_funds(std::span<Json const> rows, std::array<std::string_view, N> const& funds)
{
    std::vector<Json> out;
    for (Json const& row : rows) {
        // Rows keep their input order, and each row is copied into the result.
        if (std::ranges::find(funds, row_ticker(row)) != funds.end())
            out.push_back(row);
    }
    return out;
}

std::string shown_ticker(Json const* row)
{
    // A null pick, from an empty candidate list, shows as NO_PICK.
    return row ? row_ticker(*row) : NO_PICK;
}

std::string fund_line_tail(Json const& all_index, Json const& sector_index, std::string const& shown, bool all)
{
    // The ticker is padded to 6, and its scores are looked up in the index selected by `all`.
    return fmt::format("{}  {}", pad_right(shown, 6), fund_score_snippet(all_index, sector_index, shown, all));
}

std::string sector_name_of(std::string const& shown)
{
    return std::string(sector_etf_name(shown));
}

std::string leaderboard_cells(std::string_view a, std::string_view b, std::string_view c, std::string_view d,
    std::string_view e, std::string_view f, std::string_view g)
{
    // Header and data rows share this helper, so a sector name truncated to 29 characters fits
    // inside its 30-wide column.
    return fmt::format("  {}  {}  {}  {}  {}  {}  {}", pad_right(a, 6), pad_right(b, 30), pad_left(c, 4),
        pad_left(d, 4), pad_left(e, 5), pad_left(f, 5), pad_left(g, 7));
}

}

// --- pre-market against the session ----------------------------------------------------------

void push_labeled_line(ReviewLines& lines, std::string_view label, std::string_view value, std::string_view note)
{
    // The label is padded to 28 so values line up, and the note is added in parentheses only when
    // it is non-empty.
    std::string line = fmt::format("  {}  {}", pad_right(label, 28), value);
    if (!note.empty())
        line += fmt::format("  ({})", note);
    lines.push_back(std::move(line));
}

std::string leadership_text_for(Json const& outcome_index, std::string_view ticker)
{
    // A ticker absent from the index prints "?": when nothing was scored, the leader is "N/A", so
    // its note reads "lead ?".
    auto found = outcome_index.find(ticker);
    if (found == outcome_index.end())
        return "?";
    return member_text_or(*found, "leadership_score", "?");
}

ReviewLines review_section_premarket_vs_reality(std::span<Json const> premarket_rows, std::span<Json const> outcomes,
    Json const& accuracy)
{
    ReviewLines lines;
    // Without any outcome rows the section is left out entirely.
    if (outcomes.empty())
        return lines;
    // Only a ticker with intraday data can lead, set up, surprise or fail its call.
    std::vector<Json> const scored = rows_with_data(outcomes);
    // The index holds only the scored rows, so lead notes for tickers without data print "?".
    Json const outcome_index = outcome_index_of(scored);
    Json const premarket_index = premarket_index_of(premarket_rows);
    auto by_leadership = row_refs(scored);
    auto by_tradeability = row_refs(scored);
    auto by_orb = row_refs(scored);
    // The same scored rows are ordered three ways: by leadership, tradeability and ORB quality.
    sort_by_length(by_leadership, insertion_sort_rows_by_leadership, driftsort_rows_by_leadership);
    sort_by_length(by_tradeability, insertion_sort_rows_by_tradeability, driftsort_rows_by_tradeability);
    sort_by_length(by_orb, insertion_sort_rows_by_orb_quality, driftsort_rows_by_orb_quality);

    // The actual leader is the front of the leadership order.
    std::string const actual_leader = scored.empty() ? "N/A" : row_ticker(by_leadership.front());
    std::string surprise = "None";
    for (Json const& row : by_leadership) {
        // The first row in leadership order for which is_missed_leader holds is the highest-ranked
        // surprise; without one, "None" stays and its note is left blank.
        if (is_missed_leader(premarket_index, row)) {
            surprise = row_ticker(row);
            break;
        }
    }
    // With nothing scored these bind the empty object, so their score notes print "?".
    Json const& best_orb = scored.empty() ? EMPTY_OBJECT : by_orb.front().get();
    Json const& best_trade = scored.empty() ? EMPTY_OBJECT : by_tradeability.front().get();
    std::string const best_orb_ticker = scored.empty() ? "N/A" : row_ticker(best_orb);
    std::string const best_trade_ticker = scored.empty() ? "N/A" : row_ticker(best_trade);

    std::vector<std::string> const bullish = bullish_pm_tickers(premarket_rows);
    std::span<std::string const> rest = bullish;
    std::optional<TickerLead> worst;
    while (auto candidate = next_pm_ticker_lead(rest, outcome_index)) {
        // Strict "<" keeps the earliest of several bullish calls with the same lowest leadership
        // score as the worst call.
        if (!worst || candidate->leadership_score < worst->leadership_score)
            worst = std::move(candidate);
    }
    std::string const worst_call = worst ? worst->ticker : "N/A";

    lines.emplace_back();
    lines.push_back(RULE_80);
    lines.push_back("  PREMARKET VS REALITY");
    lines.push_back(RULE_80);
    lines.emplace_back();
    // The premarket leader is printed even when nothing was scored.
    push_labeled_line(lines, "Premarket Leader:", first_bullish_pm_ticker(premarket_rows), "");
    // The no-data line falls between the premarket leader and the other picks, all of which then
    // show "N/A" or "None".
    if (scored.empty())
        lines.emplace_back(NO_SCOREABLE_DATA_LINE);
    push_labeled_line(
        lines, "Actual Leader:", actual_leader, "lead " + leadership_text_for(outcome_index, actual_leader));
    push_labeled_line(lines, "Biggest Surprise:", surprise,
        surprise == "None" ? "" : "lead " + leadership_text_for(outcome_index, surprise));
    push_labeled_line(lines, "Best ORB Setup:", best_orb_ticker,
        "orb " + member_text_or(best_orb, "orb_quality_score", "?"));
    push_labeled_line(lines, "Best Tradeability:", best_trade_ticker,
        "trade " + member_text_or(best_trade, "tradeability_score", "?"));
    push_labeled_line(lines, "Worst Premarket Call:", worst_call,
        worst_call == "N/A" ? "" : "lead " + leadership_text_for(outcome_index, worst_call));
    lines.emplace_back();
    lines.push_back(accuracy_line(accuracy));
    // The exclusion line needs an object accuracy and at least one indeterminate or unscored call.
    if (accuracy.is_object()) {
        auto const indeterminate = member_list(accuracy, "bias_indeterminate").size();
        auto const unscored = member_list(accuracy, "bias_unscored").size();
        if (indeterminate > 0 || unscored > 0)
            lines.push_back(fmt::format(
                "  Excluded from accuracy: {} indeterminate (score 40-60), {} UNSCORED (no leadership score)",
                indeterminate, unscored));
    }
    lines.emplace_back();
    return lines;
}

ReviewLines review_section_accuracy_detail(Json const& accuracy)
{
    struct Group {
        // key names the accuracy list, title heads its block, and tag marks each of its rows.
        std::string_view key, title, tag;
    };
    // The array order is the print order of the groups.
    static constexpr std::array<Group, 5> GROUPS { {
        { "winners_delivered", "Bullish calls DELIVERED", "PASS" },
        { "winners_failed", "Bullish calls FAILED", "FAIL" },
        { "losers_recovered", "Bearish -- recovered", "NOTE" },
        { "bias_indeterminate", "INDETERMINATE (not counted)", "OPEN" },
        { "bias_unscored", "UNSCORED (not counted)", "UNKN" },
    } };
    ReviewLines lines;
    // When every group is empty or not an array, for example when accuracy is not an object, the
    // section is omitted, heading included.
    if (std::ranges::all_of(GROUPS, [&](Group const& g) { return member_list(accuracy, g.key).empty(); }))
        return lines;
    push_section_head(lines, "  PREMARKET ACCURACY DETAIL");
    Json const* value = json_member(accuracy, "bias_accuracy");
    if (!value || value->is_null())
        lines.push_back("  Accuracy: UNAVAILABLE (no decided calls)");
    else
        lines.push_back(fmt::format("  Accuracy: {}%  ({}/{} decided)", value_text(*value),
            member_text_or(accuracy, "n_correct", "0"), member_text_or(accuracy, "n_evaluated", "0")));
    lines.emplace_back();
    for (Group const& group : GROUPS) {
        auto const entries = member_list(accuracy, group.key);
        // Groups with no entries print neither a title nor a blank line.
        if (entries.empty())
            continue;
        lines.push_back(fmt::format("  {}:", group.title));
        // Each row prints the tag, ticker, three scores padded to 3, ORH status and EOD text; a
        // missing score prints "?".
        for (Json const& entry : entries)
            lines.push_back(fmt::format("    {}  {}  lead {}  trade {}  orb {}  {}  {}", group.tag,
                pad_right(member_text_or(entry, "ticker", ""), 6), pad_left(member_text_or(entry, "intra_score", "?"), 3),
                pad_left(member_text_or(entry, "trade_score", "?"), 3), pad_left(member_text_or(entry, "orb_score", "?"), 3),
                member_truthy(entry, "orh_broken") ? "ORH" : "no-ORH", eod_text_or(entry, "eod_pct", "")));
        lines.emplace_back();
    }
    return lines;
}

// --- trades ----------------------------------------------------------------------------------

ReviewLines review_section_trade_quality(std::span<Json const> graded_trades)
{
    if (graded_trades.empty())
        return { "  No trades to grade." };
    ReviewLines lines { "", RULE_75, "  TRADE QUALITY REPORT",
        "  Graded on process, not P&L. A losing A-grade beats a winning F.", RULE_75 };
    // Tally slots follow GRADE_LETTERS: slot 0 is A, 1 is B and 5 is U. A grade outside the
    // letters is counted in no slot but still counts in n.
    std::array<std::size_t, GRADE_LETTERS.size()> tally {};
    for (Json const& trade : graded_trades) {
        push_graded_trade(lines, trade);
        std::string const grade = member_text_or(trade, "grade", "");
        if (auto letter = std::ranges::find(GRADE_LETTERS, grade); letter != GRADE_LETTERS.end())
            ++tally[static_cast<std::size_t>(letter - GRADE_LETTERS.begin())];
    }
    lines.emplace_back();
    lines.push_back(DASH_RULE_75);
    lines.push_back("  GRADE DISTRIBUTION:");
    for (std::size_t i = 0; i < GRADE_LETTERS.size(); ++i) {
        if (tally[i] > 0)
            lines.push_back(fmt::format("    {}: {} ({})", GRADE_LETTERS[i], std::string(tally[i], '#'), tally[i]));
    }
    std::size_t const n = graded_trades.size();
    std::size_t const rule_following = tally[0] + tally[1];
    // The share is taken over all trades, ungraded ones included, so 3 A or B grades out of 8
    // trades give 37.5 and print with no decimals; n is at least 1 here because of the early
    // return.
    double const share = static_cast<double>(rule_following) / static_cast<double>(n) * 100.0;
    lines.push_back(fmt::format("  Rule-following trades (A+B): {}/{} ({}%)", rule_following, n, fixed_text(share, 0)));
    if (tally[5] > 0)
        lines.push_back(fmt::format(
            "  UNGRADED (core rules unverifiable): {}/{} — these are NOT counted as rule-following.", tally[5], n));
    lines.emplace_back();
    return lines;
}

// --- model diagnostics -----------------------------------------------------------------------

CautionWindowTimes caution_window_times(Json const& event)
{
    auto const read = [&](std::string_view key) -> std::optional<nanoseconds> {
        Json const* value = json_member(event, key);
        // An absent, non-string or empty value reads as nullopt, and text that parse_clock_time
        // rejects is also nullopt.
        if (!value || !value->is_string() || value->get_ref<std::string const&>().empty())
            return std::nullopt;
        return parse_clock_time(value->get_ref<std::string const&>());
    };
    // Each end is optional on its own; callers use a window only when both are present.
    return { read("caution_start"), read("caution_end") };
}

ReviewLines review_section_model_diagnostics(std::span<Json const> premarket_rows, std::span<Json const> outcomes,
    Json const& accuracy, std::span<SnapshotEntry const> snapshots_1015, std::optional<Json> const& macro_context,
    std::span<Json const> taken_trades)
{
    ReviewLines lines;
    if (outcomes.empty())
        return lines;
    // The indexes are built once and shared by every diagnostic part below.
    DiagnosticsIndexes const ix = diagnostics_indexes(premarket_rows, outcomes);
    lines.emplace_back();
    lines.push_back(RULE_80);
    lines.push_back("  MODEL DIAGNOSTICS");
    lines.push_back("  Review daily. Use findings to identify which signals need recalibration.");
    lines.push_back(RULE_80);
    // Parts run in a fixed order, and each adds its own lines or nothing when its input is empty.
    push_ranking_accuracy(lines, ix);
    push_biggest_surprise(lines, ix, accuracy);
    push_failed_calls(lines, ix, accuracy);
    push_outperformed(lines, ix, accuracy);
    push_snapshot(lines, ix, snapshots_1015, macro_context);
    push_macro_journal(lines, macro_context);
    push_lockout_compliance(lines, macro_context, taken_trades, snapshots_1015);
    lines.emplace_back();
    lines.push_back("  Research note: After 30+ sessions, filter post_session CSV by");
    lines.push_back("  macro_risk_score > 6 to measure whether high-risk days reduce ORB quality.");
    lines.emplace_back();
    return lines;
}

// --- alignment research ----------------------------------------------------------------------

ReviewLines review_section_alignment_research(std::span<Json const> premarket_rows, std::span<Json const> outcomes)
{
    ReviewLines lines;
    // The section needs outcomes, premarket rows, and at least one premarket row with an Alignment
    // column set.
    if (outcomes.empty() || premarket_rows.empty()
        || std::ranges::none_of(premarket_rows, [](Json const& row) { return first_set(row, "Alignment", "alignment"); }))
        return lines;
    std::vector<AlignmentEntry> const entries
        = alignment_entries(premarket_rows, outcome_index_of(rows_with_data(outcomes)));
    // When no premarket ticker matched a scored outcome, nothing is printed.
    if (entries.empty())
        return lines;

    lines.emplace_back();
    lines.push_back(RULE_80);
    lines.push_back("  ALIGNMENT RESEARCH  —  Premarket Alignment vs Intraday Outcome");
    lines.push_back("  Data point. After 30+ sessions, look for patterns by alignment level.");
    lines.push_back(RULE_80);
    lines.emplace_back();
    lines.push_back(alignment_cells("ALIGN", "N", "Avg Lead", "Avg Trade", "Avg ORB") + "  Tickers");
    lines.push_back(DASH_RULE_68);

    // std::greater orders groups from highest to lowest alignment, so unknown (-1) comes last:
    // 3/3, 2/3, 1/3, then "?".
    std::map<std::int64_t, std::vector<AlignmentEntry const*>, std::greater<>> groups;
    for (AlignmentEntry const& entry : entries)
        groups[entry.alignment].push_back(&entry);
    for (auto const& [value, members] : groups) {
        std::vector<AlignmentEntryRef> ordered;
        for (AlignmentEntry const* member : members)
            ordered.emplace_back(*member);
        // Sorting affects only the ticker list; the averages use `members`, whose order does not
        // matter.
        sort_by_length(ordered, insertion_sort_alignment_entries, driftsort_alignment_entries);
        std::vector<std::string_view> tickers;
        for (AlignmentEntry const& member : ordered)
            tickers.push_back(member.ticker);
        lines.push_back(fmt::format("{}  {}",
            alignment_cells(value < 0 ? "?" : fmt::format("{}/3", value), std::to_string(members.size()),
                float_text(rounded_average(members, &AlignmentEntry::leadership_score)),
                float_text(rounded_average(members, &AlignmentEntry::tradeability_score)),
                float_text(rounded_average(members, &AlignmentEntry::orb_quality_score))),
            fmt::join(tickers, ", ")));
    }
    lines.push_back(DASH_RULE_68);
    lines.emplace_back();

    // Only an alignment of exactly 3 counts as full.
    auto const full = entries_where(entries, [](AlignmentEntry const& e) { return e.alignment == 3; });
    if (!full.empty()) {
        AlignmentEntry const& best = *first_by_leadership(full, true);
        AlignmentEntry const& worst = *first_by_leadership(full, false);
        lines.push_back(fmt::format("  Best 3/3:   {}  lead {}  {}", best.ticker, best.leadership_text, entry_eod_text(best)));
        // With a single 3/3 entry, best and worst are the same, and only the best line is printed.
        if (worst.ticker != best.ticker)
            lines.push_back(
                fmt::format("  Worst 3/3:  {}  lead {}  {}", worst.ticker, worst.leadership_text, entry_eod_text(worst)));
    }
    // Surprises are alignment 1 or below, which includes unknown -1, with leadership of at least
    // 60; the strongest one is shown.
    auto const surprises = entries_where(
        entries, [](AlignmentEntry const& e) { return e.alignment <= 1 && e.leadership_score >= 60; });
    if (!surprises.empty()) {
        AlignmentEntry const& pick = *first_by_leadership(surprises, true);
        lines.push_back(fmt::format("  Biggest surprise: {}  align {}  lead {}  {}", pick.ticker, pick.alignment_text,
            pick.leadership_text, entry_eod_text(pick)));
        lines.push_back("    Note: Low alignment but strong intraday — review what premarket signals were missing.");
    }
    // Misses are alignment 3 or above with leadership of at most 35; the weakest one is shown.
    auto const misses = entries_where(
        entries, [](AlignmentEntry const& e) { return e.alignment >= 3 && e.leadership_score <= 35; });
    if (!misses.empty()) {
        AlignmentEntry const& pick = *first_by_leadership(misses, false);
        lines.push_back(fmt::format("  Biggest miss:     {}  align {}  lead {}  {}", pick.ticker, pick.alignment_text,
            pick.leadership_text, entry_eod_text(pick)));
        lines.push_back("    Note: 3/3 aligned but failed intraday — review which signal was misleading.");
    }
    lines.emplace_back();
    if (!full.empty()) {
        double const full_average = rounded_average(full, &AlignmentEntry::leadership_score);
        // Entries below 3, unknown ones included, average to 0 when there are none, so a 3/3
        // average above 0 reads as outperformed; equal averages read as underperformed.
        double const rest_average = rounded_average(
            entries_where(entries, [](AlignmentEntry const& e) { return e.alignment < 3; }),
            &AlignmentEntry::leadership_score);
        lines.push_back(fmt::format("  Today: 3/3 avg lead {} vs <3/3 avg lead {} — 3/3 {}", float_text(full_average),
            float_text(rest_average), full_average > rest_average ? "outperformed" : "underperformed"));
    }
    lines.push_back("  After 30+ sessions: filter premarket CSV by Alignment Int = 3 to build statistical picture.");
    lines.emplace_back();
    return lines;
}

// --- sector funds ----------------------------------------------------------------------------

std::string ticker_key(Json const& row)
{
    // Trimmed and upper-cased so that index lookups ignore case and surrounding spaces.
    return unicode_upper(trim(row_ticker(row)));
}

std::string fund_score_snippet(Json const& all_index, Json const& sector_index, std::string_view ticker,
    bool from_all_tickers)
{
    Json const& index = from_all_tickers ? all_index : sector_index;
    // The lookup uses the same normalisation as ticker_key, so a lowercase ticker with a trailing
    // space still finds its row.
    auto found = index.find(unicode_upper(trim(ticker)));
    if (found == index.end())
        return "no data";
    Json const& row = *found;
    // Missing scores print "0", a missing or non-number EOD prints "EOD n/a", and ORH is confirmed
    // only through orh_confirmed.
    return fmt::format("lead {}  orb {}  {}  {}", pad_left(member_text_or(row, "leadership_score", "0"), 3),
        pad_left(member_text_or(row, "orb_quality_score", "0"), 3), pad_left(orh_confirmed(row) ? "ORH ✓" : "no-ORH", 7),
        eod_text_or(row, "eod_pct", "EOD n/a"));
}

std::vector<Json> orh_confirmed_rows(std::span<Json const> rows)
{
    std::vector<Json> out;
    for (Json const& row : rows) {
        // Rows are copied, and they keep their input order.
        if (orh_confirmed(row))
            out.push_back(row);
    }
    return out;
}

std::vector<Json> defensive_sector_rows(std::span<Json const> rows)
{
    return rows_of_funds(rows, DEFENSIVE_FUNDS);
}

std::vector<Json> growth_semi_rows(std::span<Json const> rows)
{
    return rows_of_funds(rows, GROWTH_SEMI_FUNDS);
}

ReviewLines review_section_sector_etf(std::span<Json const> outcomes, std::span<Json const> sector_outcomes,
    std::optional<Json> const& breadth_context, Date trade_date)
{
    // The picks, their snippets and the leaderboard take only the funds and tickers with intraday
    // data.
    std::vector<Json> const scored = rows_with_data(outcomes);
    std::vector<Json> const scored_sectors = rows_with_data(sector_outcomes);
    // Both indexes use normalised keys, so fund_score_snippet finds rows regardless of the
    // ticker's case.
    Json const all_index = index_by(scored, [](Json const& row) { return ticker_key(row); });
    Json const sector_index = index_by(scored_sectors, [](Json const& row) { return ticker_key(row); });
    // The regime stays "Unknown" without a breadth context or its market_health_regime member.
    std::string regime = "Unknown";
    if (breadth_context) {
        if (Json const* value = json_member(*breadth_context, "market_health_regime"))
            regime = value_text(*value);
    }

    // The core picks are taken over all scored outcomes, the earliest on ties, and show NO_PICK
    // when there are none.
    std::string const core_leader = shown_ticker(first_highest(scored, "leadership_score"));
    std::string const core_orb = shown_ticker(first_highest(scored, "orb_quality_score"));
    // Sector leadership order drives both the fallback leader and the leaderboard.
    auto sector_order = row_refs(scored_sectors);
    sort_by_length(sector_order, insertion_sort_rows_by_leadership, driftsort_rows_by_leadership);
    std::vector<Json> const confirmed = orh_confirmed_rows(scored_sectors);

    std::vector<Json> const defensive = defensive_sector_rows(scored_sectors);
    std::string defensive_text = NO_PICK;
    if (!defensive.empty()) {
        std::vector<Json> const defensive_confirmed = orh_confirmed_rows(defensive);
        // Confirmed defensive funds are preferred; only when none broke ORH does the highest
        // leadership among all defensive funds win.
        defensive_text
            = shown_ticker(first_highest(defensive_confirmed.empty() ? defensive : defensive_confirmed, "leadership_score"));
    }
    std::vector<Json> const growth = growth_semi_rows(scored_sectors);
    // The weakest growth fund is the lowest leadership among the growth funds that have data.
    std::string const weakest_text
        = growth.empty() ? NO_PICK : shown_ticker(first_lowest(growth, "leadership_score"));

    ReviewLines lines;
    lines.emplace_back();
    lines.push_back(RULE_80);
    lines.push_back("  SECTOR ETF ORB REVIEW");
    lines.push_back(fmt::format("  {}  |  Regime: {}", date_iso(trade_date), regime));
    lines.push_back(RULE_80);
    lines.emplace_back();
    // Both core lines take their scores from the all-ticker index; every line below uses the
    // sector index.
    lines.push_back("  Best Core ORB Setup:        " + fund_line_tail(all_index, sector_index, core_leader, true));
    lines.push_back("  Best Core by ORB Score:     " + fund_line_tail(all_index, sector_index, core_orb, true));
    lines.emplace_back();
    // When any fund confirmed ORH, the best ORB among them is shown; otherwise the sector
    // leadership leader is shown, or NO_PICK when no fund has data.
    if (!confirmed.empty()) {
        std::string const best = shown_ticker(first_highest(confirmed, "orb_quality_score"));
        lines.push_back("  Best Sector ORB (ORH confirmed):");
        lines.push_back(fmt::format("    {}  [{}]", fund_line_tail(all_index, sector_index, best, false), sector_name_of(best)));
    } else {
        std::string const leader = sector_order.empty() ? NO_PICK : row_ticker(sector_order.front());
        lines.push_back("  No confirmed sector ORB long (no sector ETF broke ORH).");
        lines.push_back(fmt::format("  Best sector leader:   {}  [{}]", fund_line_tail(all_index, sector_index, leader, false),
            sector_name_of(leader)));
    }
    // The flag is set only for a real pick whose sector row confirms ORH, so NO_PICK never gets
    // the confirmed tag.
    bool const defensive_confirmed = defensive_text != NO_PICK && index_has(sector_index, unicode_upper(trim(defensive_text)))
        && orh_confirmed(row_in(sector_index, unicode_upper(trim(defensive_text))));
    lines.push_back(fmt::format("  Best Defensive Setup:       {}  [{}]{}",
        fund_line_tail(all_index, sector_index, defensive_text, false), sector_name_of(defensive_text),
        defensive_confirmed ? "  ← ORH confirmed" : ""));
    lines.push_back(fmt::format("  Weakest Growth/Semi:        {}  [{}]",
        fund_line_tail(all_index, sector_index, weakest_text, false), sector_name_of(weakest_text)));
    lines.emplace_back();
    lines.push_back("  SECTOR LEADERBOARD (all scored sector ETFs)");
    lines.push_back(leaderboard_cells("TICKER", "SECTOR", "LEAD", "ORB", "TRADE", "ORH", "EOD%"));
    // A 70-dash rule under the leaderboard header.
    lines.push_back("  " + std::string(70, '-'));
    for (Json const& row : sector_order) {
        std::string const ticker = row_ticker(row);
        auto const eod = row_opt_f64(row, "eod_pct");
        // The leaderboard lists every scored fund in leadership order; one without ORH shows a
        // dash and one without EOD shows "n/a".
        lines.push_back(leaderboard_cells(ticker, truncate_chars(sector_etf_name(ticker), 29),
            member_text_or(row, "leadership_score", "0"), member_text_or(row, "orb_quality_score", "0"),
            member_text_or(row, "tradeability_score", "0"), orh_confirmed(row) ? "✓" : "—",
            eod ? signed_two_places(*eod) + "%" : "  n/a"));
    }
    lines.emplace_back();
    lines.push_back(RULE_80);
    lines.emplace_back();
    return lines;
}

}
