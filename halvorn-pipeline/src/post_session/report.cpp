/*
 * Renders the post-session review as text lines. It produces the intraday score table with its
 * three-column morning focus report and leadership-shift note, and the full detail report in
 * numbered sections. Rows are JSON objects read through small field helpers that fall back to
 * fixed placeholders when a key is missing. Rows without intraday data are listed but left out of
 * every ranking. Rankings are references into the caller's rows, sorted by insertion for up to 20
 * rows and by driftsort above that, so the rows must outlive the rankings.
 */
#include <halvorn/pipeline/post_session/report.h>

#include <halvorn/core/date_text.h>
#include <halvorn/core/numbers.h>
#include <halvorn/core/text.h>
#include <halvorn/pipeline/rows.h>

#include <fmt/format.h>

#include <algorithm>

namespace halvorn {

namespace {

// value_text of the field, or `fallback` when the row has no such key.
std::string field_text(Json const& row, std::string_view key, std::string_view fallback)
{
    Json const* value = json_member(row, key);
    return value ? value_text(*value) : std::string(fallback);
}

// The same, with null also taking the fallback.
std::string field_text_or_null(Json const& row, std::string_view key, std::string_view fallback)
{
    Json const* value = json_member(row, key);
    return value && !value->is_null() ? value_text(*value) : std::string(fallback);
}

// A value of the row's "signals" object; nothing when it is missing or no object.
Json const* signal_of(Json const& row, std::string_view key)
{
    Json const* signals = json_member(row, "signals");
    return signals ? json_member(*signals, key) : nullptr;
}

std::string signed_two(double x)
{
    return signed_fixed_text(x, 2);
}

// The number as "+0.52<suffix>" when the field holds one, else `missing`.
std::string signed_field(Json const& row, std::string_view key, std::string_view suffix, std::string_view missing)
{
    auto const number = row_opt_f64(row, key);
    return number ? signed_two(*number) + std::string(suffix) : std::string(missing);
}

// A missing or non-array member gives an empty span; otherwise the span views the array inside
// `object`, so it is valid only while that object is unchanged.
std::span<Json const> list_of(Json const& object, std::string_view key)
{
    Json const* value = json_member(object, key);
    if (!value || !value->is_array())
        return {};
    auto const& array = value->get_ref<Json::array_t const&>();
    return { array.data(), array.size() };
}

// The references point into `rows` and dangle once those rows are gone.
std::vector<JsonRef> refs_of(std::span<Json const> rows)
{
    return { rows.begin(), rows.end() };
}

using RefSort = void (*)(std::vector<JsonRef>&);

// The report orders pick their form by length; one row or none stays as it is.
std::vector<JsonRef> ranked(std::span<Json const> rows, RefSort insertion, RefSort drift)
{
    auto refs = refs_of(rows);
    // Sizes 0 and 1 need no sort, and 21 rows or more use the second sorter.
    if (refs.size() >= 2 && refs.size() <= 20)
        insertion(refs);
    else if (refs.size() > 20)
        drift(refs);
    return refs;
}

}

// --- tag helpers -----------------------------------------------------------------------------

std::string first_bullish_pm_ticker(std::span<Json const> premarket_rows)
{
    // The match is exact and case-sensitive, and the first BULLISH row in file order wins; with
    // none, the result is N/A.
    for (auto const& row : premarket_rows) {
        if (row_text(row, "Bias", "") == "BULLISH")
            return row_text(row, "Ticker", "");
    }
    return "N/A";
}

std::string tri_state_tag(Json const* value, std::string_view true_text, std::string_view false_text,
    std::string_view missing_text)
{
    // Missing and null give the third text; any other value is judged by json_truthy.
    if (!value || value->is_null())
        return std::string(missing_text);
    return std::string(json_truthy(*value) ? true_text : false_text);
}

// Writes nothing, not even the title, when the category is empty. Each entry supplies its own
// intra_score, trade_score, orb_score and vwap_at_1000 fields, and the EOD part is left blank when
// eod_pct is not a number.
void signal_tags_line(std::vector<std::string>& lines, std::string_view title, std::span<Json const> entries)
{
    if (entries.empty())
        return;
    lines.push_back(fmt::format("  {}:", title));
    for (auto const& entry : entries) {
        auto const eod = row_opt_f64(entry, "eod_pct");
        lines.push_back(fmt::format("    {}  lead {}  trade {}  orb {}  {}  {}  {}",
            pad_right(field_text(entry, "ticker", ""), 6), pad_left(field_text(entry, "intra_score", "?"), 3),
            pad_left(field_text(entry, "trade_score", "?"), 3), pad_left(field_text(entry, "orb_score", "?"), 3),
            row_field_set(entry, "orh_broken") ? "ORH_YES" : "ORH_no ",
            tri_state_tag(json_member(entry, "vwap_at_1000"), "VWAP_YES", "VWAP_no", "VWAP_?"),
            eod ? fmt::format("EOD {}%", signed_two(*eod)) : std::string()));
    }
}

// --- morning focus report --------------------------------------------------------------------

std::vector<Json> top_rows_by_score(std::span<JsonRef const> rows, std::string_view score_key)
{
    // Two to twenty rows use insertion sort and more use driftsort, the same split as in ranked.
    // Copies of at most the first three sorted rows are returned, so the result does not depend on
    // `rows` staying alive.
    std::vector<JsonRef> sorted(rows.begin(), rows.end());
    if (sorted.size() >= 2 && sorted.size() <= 20)
        insertion_sort_rows_by_score_key(sorted, score_key);
    else if (sorted.size() > 20)
        driftsort_rows_by_score_key(sorted, score_key);
    std::vector<Json> top;
    for (std::size_t i = 0; i < std::min<std::size_t>(3, sorted.size()); ++i)
        top.push_back(sorted[i].get());
    return top;
}

// An empty list still yields the marker title, the rule and a placeholder line, so every focus
// column has a body. Each entry prints its rank, its ticker, its score (0 when missing) and its
// confidence.
std::vector<std::string> not_scoreable_lines(std::string_view rule, std::string_view title,
    std::span<Json const> top_rows, std::string_view score_key, std::string_view marker)
{
    std::vector<std::string> lines { fmt::format("  {}  {}", marker, title), std::string(rule) };
    if (top_rows.empty())
        lines.emplace_back("    -- NOT SCOREABLE — no measurable data --");
    for (std::size_t i = 0; i < top_rows.size(); ++i) {
        auto const& row = top_rows[i];
        lines.push_back(fmt::format("    {}. {}  {}  [{}]", i + 1, pad_right(field_text(row, "ticker", ""), 6),
            pad_left(field_text(row, score_key, "0"), 3), field_text(row, "confidence", "?")));
    }
    return lines;
}

// Filters in stages. First come rows with intraday data, then those with a positive leadership or
// tradeability score. When none is positive, it falls back to all rows with data, so a day with
// data never comes out blank. The tradeability column draws only from rows that next_tradeable_row
// accepts when judged alone, while the leaders and ORB columns draw from the whole measurable set.
std::vector<std::string> morning_focus_report(std::span<Json const> score_rows)
{
    if (score_rows.empty())
        return {};
    std::vector<JsonRef> scored;
    for (auto const& row : score_rows) {
        if (row_has_data(row))
            scored.emplace_back(row);
    }
    if (scored.empty())
        return { std::string(NO_SCOREABLE_DATA_LINE) };

    std::vector<JsonRef> measurable;
    for (auto const& row : scored) {
        if (row_f64(row, "leadership_score", 0) > 0 || row_f64(row, "tradeability_score", 0) > 0)
            measurable.push_back(row);
    }
    if (measurable.empty())
        measurable = scored;
    std::vector<JsonRef> tradeable;
    for (auto const& row : measurable) {
        // A one-element span lets next_tradeable_row judge a single row.
        std::span<Json const> one(&row.get(), 1);
        if (next_tradeable_row(one))
            tradeable.push_back(row);
    }

    // Two spaces and 35 dashes, which fits inside the 38-wide padding of the first two columns.
    std::string const rule = "  " + std::string(35, '-');
    auto const leaders = top_rows_by_score(measurable, "leadership_score");
    auto const easy = top_rows_by_score(tradeable, "tradeability_score");
    auto const orb = top_rows_by_score(measurable, "orb_quality_score");
    std::vector<std::string> const columns[3] = {
        not_scoreable_lines(rule, "TOP LEADERS", leaders, "leadership_score", ">>"),
        not_scoreable_lines(rule, "TOP TRADEABILITY", easy, "tradeability_score", "~~"),
        not_scoreable_lines(rule, "TOP ORB CANDIDATES", orb, "orb_quality_score", "**"),
    };

    std::string const banner(60, '=');
    std::vector<std::string> lines { "", banner, "  MORNING FOCUS REPORT", banner, "" };
    // The three columns are laid side by side up to the length of the longest one, and shorter
    // columns print blank. Columns one and two are padded to 38, so the third column starts at the
    // same place on every line.
    std::size_t const height = std::max({ columns[0].size(), columns[1].size(), columns[2].size() });
    auto line_of = [&](int column, std::size_t index) {
        return index < columns[column].size() ? columns[column][index] : std::string();
    };
    for (std::size_t i = 0; i < height; ++i)
        lines.push_back(
            fmt::format("{}  {}  {}", pad_right(line_of(0, i), 38), pad_right(line_of(1, i), 38), line_of(2, i)));
    lines.emplace_back();
    return lines;
}

// --- intraday scores -------------------------------------------------------------------------

namespace {

// Shared by the header and each scored row, so both use the same column widths.
std::string scores_line(std::string_view number, std::string_view ticker, std::string_view lead,
    std::string_view trade, std::string_view orb, std::string_view confidence, std::string_view vwap,
    std::string_view orh, std::string_view rs, std::string_view eod, std::string_view bias)
{
    return fmt::format("  {}  {}  {}  {}  {}  {}  {}  {}  {}  {}  {}", pad_right(number, 3), pad_right(ticker, 6),
        pad_left(lead, 5), pad_left(trade, 6), pad_left(orb, 5), pad_right(confidence, 7), pad_left(vwap, 8),
        pad_left(orh, 8), pad_left(rs, 7), pad_left(eod, 6), pad_right(bias, 8));
}

std::string pm_rank_text(Json const& row)
{
    // A missing or null pm_rank prints --, anything else #n.
    Json const* rank = json_member(row, "pm_rank");
    return rank && !rank->is_null() ? "#" + value_text(*rank) : "--";
}

std::string score_row_line(std::size_t number, Json const& row)
{
    std::string const ticker = field_text(row, "ticker", "");
    std::string const bias = field_text(row, "pm_bias", "N/A");
    // A row without data replaces the VWAP, ORH, RS and EOD columns with one message 37 wide.
    // Those fields are 8+8+7+6 = 29 wide, with three 2-space gaps between them and the gap before
    // the bias: 29+6+2 = 37. So the bias and PM rank still line up with scored rows.
    if (row_lacks_data(row))
        return fmt::format("  {}  {}  {}  {}  {}  {}  {}{}  {}", pad_right(std::to_string(number), 3),
            pad_right(ticker, 6), pad_left("--", 5), pad_left("--", 6), pad_left("--", 5), pad_right("UNAVAIL", 7),
            pad_right("NO INTRADAY DATA — not scored", 37), pad_right(bias, 8), pm_rank_text(row));

    // Prints -- only when tradeability_available is present and falsy; a missing flag shows the
    // score.
    Json const* tradeable = json_member(row, "tradeability_available");
    std::string const trade
        = tradeable && !json_truthy(*tradeable) ? "--" : field_text(row, "tradeability_score", "0");
    auto signal = [&](std::string_view key, std::string_view yes, std::string_view no) {
        return tri_state_tag(signal_of(row, key), yes, no, "  --");
    };
    return scores_line(std::to_string(number), ticker, field_text(row, "leadership_score", "0"), trade,
               field_text(row, "orb_quality_score", "0"), field_text(row, "confidence", "?"),
               signal("above_vwap_at_1000", "ABOVE", "BELOW"), signal("orh_broken", "YES", "no"),
               signed_field(row, "rs_at_1000", "%", "    --"), signed_field(row, "eod_pct", "%", "  --"), bias)
        + "  " + pm_rank_text(row);
}

// The intraday leader is the first row with data in list order. The premarket leader is the row
// with data and the lowest pm_rank, with the earlier row winning a tie. A note is added only when
// at least two rows with data carry a rank and the two leaders have different tickers.
void append_leadership_shift(std::vector<std::string>& lines, std::span<Json const> score_rows)
{
    Json const* intraday_leader = nullptr;
    Json const* rank_leader = nullptr;
    std::size_t ranked = 0;
    for (auto const& row : score_rows) {
        if (!row_has_data(row))
            continue;
        if (!intraday_leader)
            intraday_leader = &row;
        Json const* rank = json_member(row, "pm_rank");
        if (!rank || rank->is_null())
            continue;
        ++ranked;
        if (!rank_leader || row_f64(row, "pm_rank", 0) < row_f64(*rank_leader, "pm_rank", 0))
            rank_leader = &row;
    }
    if (ranked < 2)
        return;
    std::string const premarket_ticker = field_text(*rank_leader, "ticker", "");
    std::string const intraday_ticker = field_text(*intraday_leader, "ticker", "");
    if (premarket_ticker == intraday_ticker)
        return;
    lines.emplace_back("  LEADERSHIP SHIFT:");
    lines.push_back(fmt::format("    Premarket leader:  {} (PM rank #{})", premarket_ticker,
        field_text(*rank_leader, "pm_rank", "")));
    lines.push_back(fmt::format("    Intraday leader:   {} (lead score {})", intraday_ticker,
        field_text(*intraday_leader, "leadership_score", "")));
    lines.emplace_back();
}

}

// An empty input gives one message line, without the focus report. Otherwise rows print in the
// given order, numbered from 1, and tickers lacking data are collected into one UNAVAILABLE line.
// The morning focus report and the leadership shift follow.
std::vector<std::string> review_section_intraday_scores(std::span<Json const> score_rows, std::string_view as_of)
{
    if (score_rows.empty())
        return { "  No intraday data to score." };
    std::string const banner(95, '=');
    std::string const rule = "  " + std::string(95, '-');
    std::vector<std::string> lines { "", banner,
        fmt::format("  INTRADAY SCORES{}", as_of.empty() ? std::string() : fmt::format(" as of {}", as_of)),
        "  Leadership = institutional strength  |  Tradeability = ease of trade  |  ORB = setup quality", banner, "",
        scores_line("#", "TICKER", "LEAD", "TRADE", "ORB", "CONF", "VWAP@10", "ORH BRK", "RS@10%", "EOD%", "PM BIAS")
            + "  PM#",
        rule };
    std::vector<std::string> unavailable;
    for (std::size_t i = 0; i < score_rows.size(); ++i) {
        lines.push_back(score_row_line(i + 1, score_rows[i]));
        if (row_lacks_data(score_rows[i]))
            unavailable.push_back(row_ticker(score_rows[i]));
    }
    lines.push_back(rule);
    if (!unavailable.empty())
        lines.push_back(
            fmt::format("  UNAVAILABLE (no intraday data, not scored): {}", fmt::join(unavailable, ", ")));
    lines.emplace_back();
    auto focus = morning_focus_report(score_rows);
    lines.insert(lines.end(), std::make_move_iterator(focus.begin()), std::make_move_iterator(focus.end()));
    append_leadership_shift(lines, score_rows);
    return lines;
}

// --- the text report -------------------------------------------------------------------------

namespace {

struct Category {
    std::string_view title;
    std::string_view key;
};

// These titles are the text report's own; the run log's accuracy detail words them differently.
constexpr Category ACCURACY_CATEGORIES[] {
    { "BULLISH calls DELIVERED", "winners_delivered" },
    { "BULLISH calls FAILED", "winners_failed" },
    { "BEARISH calls confirmed", "losers_confirmed" },
    { "BEARISH calls RECOVERED (missed long)", "losers_recovered" },
    { "NEUTRAL -- intraday surprise", "neutral_surprises" },
    { "INDETERMINATE (score 40-60, not counted)", "bias_indeterminate" },
    { "UNSCORED (no leadership score, not counted)", "bias_unscored" },
};

std::string heavy_rule()
{
    return std::string(80, '=');
}

std::string light_rule()
{
    return std::string(80, '-');
}

// Frames a title between two heavy rules, 80 wide.
void section_title(std::vector<std::string>& lines, std::string_view title)
{
    lines.push_back(heavy_rule());
    lines.push_back(fmt::format("  {}", title));
    lines.push_back(heavy_rule());
}

// Unlike the intraday table, every outcome prints its scores here, with 0 for a missing score and
// -- for a missing ORH, RS or EOD.
std::string outcome_line(std::size_t number, Json const& row)
{
    return fmt::format("  {}  {}  {}  {}  {}  {}  {}  {}  {}  {}", pad_right(std::to_string(number), 3),
        pad_right(field_text(row, "ticker", ""), 6), pad_left(field_text(row, "leadership_score", "0"), 5),
        pad_left(field_text(row, "tradeability_score", "0"), 6), pad_left(field_text(row, "orb_quality_score", "0"), 5),
        pad_right(field_text(row, "confidence", "?"), 7),
        pad_left(tri_state_tag(signal_of(row, "orh_broken"), "YES", "no", "--"), 8),
        pad_left(signed_field(row, "rs_at_1000", "%", "--"), 7), pad_left(signed_field(row, "eod_pct", "%", "--"), 6),
        field_text(row, "pm_bias", "N/A"));
}

// "<ticker>  (<label> <score>)" of the first ranked outcome; "N/A  (<label> ?)" without one.
std::string leader_text(std::vector<JsonRef> const& ranking, std::string_view label, std::string_view score_key)
{
    if (ranking.empty())
        return fmt::format("N/A  ({} ?)", label);
    Json const& first = ranking.front();
    return fmt::format("{}  ({} {})", field_text(first, "ticker", ""), label, field_text(first, score_key, "?"));
}

// A rank shows as #n only when intra_rank is set. Lead, trade and ORB scores that are missing or
// null print --, and a missing result prints N/A.
void append_trade_rows(std::vector<std::string>& lines, std::span<Json const> trade_rows)
{
    section_title(lines, "SECTION 5: TRADES VS INTRADAY RANKINGS");
    lines.emplace_back("  TICKER  SIDE    RESULT   RANK   LEAD   TRADE    ORB");
    lines.push_back(light_rule());
    for (auto const& row : trade_rows) {
        std::string const rank = row_field_set(row, "intra_rank") ? "#" + field_text(row, "intra_rank", "") : "--";
        lines.push_back(fmt::format("  {}  {}  {}  {}  {}  {}  {}", pad_right(field_text(row, "ticker", ""), 6),
            pad_right(field_text(row, "direction", "None"), 5), pad_left(signed_field(row, "result_r", "R", "N/A"), 7),
            pad_left(rank, 5), pad_left(field_text_or_null(row, "lead_score", "--"), 5),
            pad_left(field_text_or_null(row, "trade_score", "--"), 6),
            pad_left(field_text_or_null(row, "orb_score", "--"), 5)));
    }
    lines.push_back(light_rule());
    lines.emplace_back();
}

// One line per graded trade with its grade, its score out of 100 and its explanation; empty text
// takes the place of a missing grade, score or explanation.
void append_grades(std::vector<std::string>& lines, std::span<Json const> graded_trades)
{
    section_title(lines, "SECTION 6: TRADE GRADES");
    for (auto const& trade : graded_trades)
        lines.push_back(fmt::format("  {}  {}  {}  Grade: {}  ({}/100)  {}", pad_right(field_text(trade, "ticker", ""), 6),
            pad_right(field_text(trade, "direction", "None"), 5),
            pad_left(signed_field(trade, "result_r", "R", "N/A"), 7), field_text(trade, "grade", ""),
            field_text(trade, "score_pct", ""), field_text(trade, "explanation", "")));
    lines.emplace_back();
}

}

// Builds the whole report as one string joined by newlines, with no trailing newline. Sections 1
// to 3 always appear. Section 4 needs non-empty leadership analysis, section 5 needs trade rows
// and section 6 needs graded trades.
std::string review_detail_sections(Date review_date, std::span<Json const> premarket_rows,
    std::span<Json const> outcomes, Json const& bias_accuracy, std::string_view leadership_analysis,
    std::span<Json const> trade_rows, std::span<Json const> graded_trades)
{
    // A later premarket row with the same ticker replaces an earlier one in this map.
    Json premarket_by_ticker = Json::object();
    for (auto const& row : premarket_rows)
        premarket_by_ticker[row_text(row, "Ticker", "")] = row;
    // Only a ticker with intraday data can lead, set up or surprise.
    std::vector<Json> const scored = rows_with_data(outcomes);
    // The three rankings are references into `scored`, which stays alive for the whole function.
    auto const by_leadership = ranked(scored, insertion_sort_rows_by_leadership, driftsort_rows_by_leadership);
    auto const by_orb = ranked(scored, insertion_sort_rows_by_orb_quality, driftsort_rows_by_orb_quality);
    auto const by_tradeability
        = ranked(scored, insertion_sort_rows_by_tradeability, driftsort_rows_by_tradeability);
    // The biggest surprise is the highest-leadership row that is_missed_leader flags against the
    // premarket map; none gives None.
    auto const missed = std::find_if(by_leadership.begin(), by_leadership.end(),
        [&](Json const& row) { return is_missed_leader(premarket_by_ticker, row); });

    std::vector<std::string> lines;
    lines.push_back(fmt::format("POST-SESSION REVIEW -- {}", long_date_text(review_date)));
    lines.push_back(heavy_rule());
    lines.emplace_back();
    // Tickers scored counts only outcomes with data, while section 1 lists every outcome.
    lines.push_back(fmt::format("  Premarket tickers:    {}", premarket_rows.size()));
    lines.push_back(fmt::format("  Tickers scored:       {}", scored.size()));
    lines.push_back(fmt::format("  Trades evaluated:     {}", graded_trades.size()));
    lines.emplace_back();

    section_title(lines, "SECTION 1: INTRADAY SCORES");
    lines.emplace_back("  #    TICKER   LEAD   TRADE    ORB  CONF      ORH BRK   RS@10%    EOD%  PM BIAS");
    lines.push_back(light_rule());
    for (std::size_t i = 0; i < outcomes.size(); ++i)
        lines.push_back(outcome_line(i + 1, outcomes[i]));
    lines.push_back(light_rule());
    lines.emplace_back();

    section_title(lines, "SECTION 2: PREMARKET VS REALITY");
    lines.push_back(fmt::format("  Premarket Leader:      {}", first_bullish_pm_ticker(premarket_rows)));
    // The no-data line appears only when there were outcomes but none had data.
    if (!outcomes.empty() && scored.empty())
        lines.emplace_back(NO_SCOREABLE_DATA_LINE);
    lines.push_back(
        fmt::format("  Actual Leader:         {}", leader_text(by_leadership, "lead", "leadership_score")));
    lines.push_back(fmt::format("  Biggest Surprise:      {}",
        missed == by_leadership.end() ? std::string("None") : field_text(missed->get(), "ticker", "")));
    lines.push_back(fmt::format("  Best ORB Setup:        {}", leader_text(by_orb, "orb", "orb_quality_score")));
    lines.push_back(
        fmt::format("  Best Tradeability:     {}", leader_text(by_tradeability, "trade", "tradeability_score")));
    Json const* accuracy = json_member(bias_accuracy, "bias_accuracy");
    // A missing or null bias_accuracy prints UNAVAILABLE, and the counts default to 0 when absent.
    if (accuracy && !accuracy->is_null())
        lines.push_back(fmt::format("  Bias Accuracy:         {}%  ({}/{} decided)", value_text(*accuracy),
            field_text(bias_accuracy, "n_correct", "0"), field_text(bias_accuracy, "n_evaluated", "0")));
    else
        lines.emplace_back("  Bias Accuracy:         UNAVAILABLE (no decided calls)");
    std::size_t const indeterminate = list_of(bias_accuracy, "bias_indeterminate").size();
    std::size_t const unscored = list_of(bias_accuracy, "bias_unscored").size();
    // The excluded line needs bias_accuracy to be an object with at least one indeterminate or
    // unscored entry.
    if (bias_accuracy.is_object() && (indeterminate > 0 || unscored > 0))
        lines.push_back(
            fmt::format("  Excluded:              {} indeterminate, {} UNSCORED", indeterminate, unscored));
    lines.emplace_back();

    section_title(lines, "SECTION 3: PM BIAS ACCURACY DETAIL");
    // Each category prints only when its list is non-empty.
    for (auto const& category : ACCURACY_CATEGORIES)
        signal_tags_line(lines, category.title, list_of(bias_accuracy, category.key));
    lines.emplace_back();

    if (!leadership_analysis.empty()) {
        section_title(lines, "SECTION 4: LEADERSHIP ANALYSIS");
        lines.emplace_back(leadership_analysis);
        lines.emplace_back();
    }
    if (!trade_rows.empty())
        append_trade_rows(lines, trade_rows);
    if (!graded_trades.empty())
        append_grades(lines, graded_trades);

    lines.emplace_back();
    lines.push_back(heavy_rule());
    lines.emplace_back("  END");
    lines.push_back(heavy_rule());
    return fmt::format("{}", fmt::join(lines, "\n"));
}

}
