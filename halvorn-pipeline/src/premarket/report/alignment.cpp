/*
 * Writes the market-sector-ticker alignment table of the premarket report. Tickers come from the
 * rows, in row order, when alignments holds an entry for them, and are then sorted using the
 * alignments and bias scores. Each ticker gets a table line built from its alignment entry, its
 * score entry and its first matching row. Summary lines then list the tickers at alignment 3, 2
 * and 0, and those at 2 or above get a detail block with the score's reasons.
 */
#include <halvorn/pipeline/premarket/report/sections.h>

#include "report_text.h"

#include <halvorn/core/numbers.h>
#include <halvorn/core/text.h>
#include <halvorn/pipeline/orderings.h>
#include <halvorn/pipeline/premarket/analysis/watch_status.h>
#include <halvorn/pipeline/rows.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace halvorn {

namespace {

using report_text::repeat;

constexpr std::size_t RULE_WIDTH = 110;
constexpr std::size_t DETAIL_RULE = 70;

// Any bias other than the three known words, or none at all, prints as "?".
std::string_view market_label(std::optional<std::string> const& bias)
{
    if (bias == "BULLISH")
        return "Bull";
    if (bias == "NEUTRAL")
        return "Neut";
    if (bias == "BEARISH")
        return "Bear";
    return "?";
}

std::string_view sector_label(std::optional<std::string> const& bias)
{
    if (bias == "LEADING")
        return "Lead";
    if (bias == "NEUTRAL")
        return "Neut";
    if (bias == "LAGGING")
        return "Lag";
    return "?";
}

std::string price(std::string_view text, double value)
{
    return std::string { text } + fixed_text(value, 2);
}

// Picks the level to watch from where the premarket price sits against the prior-day levels. A
// bullish ticker at pm 105 with pdh 100 gives "Hold PDH 100.00". A ticker that is neither bullish
// nor bearish, at pm 99 with pdh 100 and pdc 98, gives "Break PDH 100.00"; with pdc 99.5 it gives
// "Reclaim PDC 99.50".
std::string key_level(std::string_view ticker_bias, Json const& row)
{
    auto const pm = row_opt_f64(row, "pm_price");
    if (!pm)
        return "No PM data";
    auto const pdh = row_opt_f64(row, "pdh");
    auto const pdl = row_opt_f64(row, "pdl");
    auto const pdc = row_opt_f64(row, "pdc");
    if (ticker_bias == "BULLISH") {
        if (pdh && *pm > *pdh)
            return price("Hold PDH ", *pdh);
        if (pdc && *pm > *pdc)
            return price("Hold PDC ", *pdc);
        return "Hold PM range";
    }
    if (ticker_bias == "BEARISH") {
        if (pdl && *pdl > *pm)
            return price("Reclaim PDL ", *pdl);
        if (pdc)
            return price("Reclaim PDC ", *pdc);
        return "Reclaim PDC";
    }
    if (pdh && pdc && *pdh > *pm)
        return *pm > *pdc ? price("Break PDH ", *pdh) : price("Reclaim PDC ", *pdc);
    if (pdh && *pdh != 0.0)
        return price("Reclaim PDH ", *pdh);
    return "Reclaim PDH";
}

std::string watch_cell(Json const& row)
{
    WatchFields const fields = premarket_watch_status(row);
    std::string cell { watch_status_name(fields.watch_status) };
    if (fields.premarket_fade_flag)
        cell += " ⚠FADE";
    return cell;
}

// The score is shown with its sign over 7: 3 gives "+3/7", -2 gives "-2/7", and a missing score
// "+0/7".
std::string signed_score(Json const& score_entry)
{
    return fmt::format("{:+}/7", get_i64(score_entry, "ticker_score").value_or(0));
}

std::int64_t alignment_of(Json const& entry)
{
    return get_i64(entry, "alignment").value_or(0);
}

// Returns a reference to a static null when no row has the ticker, so the result stays valid after
// the call.
Json const& first_row_for(std::span<Json const> rows, std::string_view ticker)
{
    static Json const none = nullptr;
    for (Json const& row : rows)
        if (auto const text = row_opt_str(row, "ticker"); text && *text == ticker)
            return row;
    return none;
}

}

void premarket_section_alignment(ReportLines& lines, std::span<Json const> rows, Json const& bias_scores,
    Json const& alignments)
{
    std::string const double_rule(RULE_WIDTH, '=');
    std::string const single_rule = "  " + std::string(RULE_WIDTH, '-');

    // These views point into the rows' own strings, so the rows must stay unchanged while the
    // views are used. A ticker that appears in several rows is added once per row.
    std::vector<std::string_view> tickers;
    if (alignments.is_object() && !alignments.empty()) {
        for (Json const& row : rows) {
            Json const* ticker = json_member(row, "ticker");
            if (ticker && ticker->is_string() && json_has(alignments, ticker->get_ref<std::string const&>()))
                tickers.push_back(ticker->get_ref<std::string const&>());
        }
    }
    // The choice between the two sorts depends only on the count: up to 20 tickers use the
    // insertion sort.
    if (tickers.size() >= 2) {
        if (tickers.size() <= 20)
            insertion_sort_tickers_by_alignment(tickers, alignments, bias_scores);
        else
            driftsort_tickers_by_alignment(tickers, alignments, bias_scores);
    }

    lines.emplace_back();
    lines.push_back(double_rule);
    lines.push_back("  MARKET → SECTOR → TICKER  —  ALIGNMENT TABLE");
    lines.push_back("  3/3 = all three structural layers bullish — a structural QUALIFIER, not a ranking guarantee.");
    lines.push_back("  Confirmation requires: VWAP hold at 9:45, ORH break, and RS vs QQQ/sector.");
    lines.push_back(double_rule);
    lines.emplace_back();
    lines.push_back(fmt::format("  {}  {}  {}  {}  {}  {}  {}  {}  WATCH STATUS", pad_right("TICKER", 6),
        pad_right("MARKET", 7), pad_right("SECTOR", 7), pad_right("TICKER", 7), pad_left("ALIGN", 5),
        pad_left("SCORE", 6), pad_right("KEY LEVEL", 22), pad_left("UP ROOM", 7)));
    lines.push_back(single_rule);

    // A missing alignment counts as 0 and lands in the 0/3 list. A ticker at alignment 1 gets only
    // its table line.
    std::vector<std::string> at_three, at_two, at_zero;
    std::vector<std::string_view> detail;
    for (std::string_view ticker : tickers) {
        Json const& entry = member_or_null(alignments, ticker);
        Json const& score = member_or_null(bias_scores, ticker);
        Json const& row = first_row_for(rows, ticker);
        // The ticker's own bias picks both its label and the key-level rule; without one, the key
        // level follows the branch that is neither bullish nor bearish.
        auto const ticker_bias = row_opt_str(entry, "ticker_bias");
        // A missing up_dist_pct shows as "--" instead of a percent.
        auto const up_room = row_opt_f64(row, "up_dist_pct");
        lines.push_back(fmt::format("  {}  {}  {}  {}  {}  {}  {}  {}  {}", pad_right(ticker, 6),
            pad_right(market_label(row_opt_str(entry, "market_bias")), 7),
            pad_right(sector_label(row_opt_str(entry, "sector_bias")), 7), pad_right(market_label(ticker_bias), 7),
            pad_left(row_str(entry, "alignment_str", ""), 5), pad_left(signed_score(score), 6),
            pad_right(key_level(ticker_bias.value_or(""), row), 22),
            pad_left(up_room ? signed_fixed_text(*up_room, 2) + "%" : "   --", 7), watch_cell(row)));
        std::int64_t const level = alignment_of(entry);
        if (level == 3)
            at_three.emplace_back(ticker);
        else if (level == 2)
            at_two.emplace_back(ticker);
        else if (level == 0)
            at_zero.emplace_back(ticker);
        if (level >= 2)
            detail.push_back(ticker);
    }
    lines.push_back(single_rule);
    lines.emplace_back();
    if (!at_three.empty())
        lines.push_back(fmt::format("  3/3  All three layers bullish:   {}", fmt::join(at_three, ", ")));
    if (!at_two.empty())
        lines.push_back(fmt::format("  2/3  Two of three aligned:        {}", fmt::join(at_two, ", ")));
    if (!at_zero.empty())
        lines.push_back(fmt::format("  0/3  No structural alignment:     {}", fmt::join(at_zero, ", ")));
    lines.emplace_back();

    // When no ticker is at alignment 2 or 3, the detail heading is left out as well.
    if (detail.empty())
        return;
    lines.push_back("  TICKER STRUCTURE DETAIL  (3/3 and 2/3 tickers)");
    lines.push_back("  " + std::string(DETAIL_RULE, '-'));
    for (std::string_view ticker : detail) {
        Json const& entry = member_or_null(alignments, ticker);
        Json const& score = member_or_null(bias_scores, ticker);
        lines.push_back(fmt::format("  {}  [{}]  Sector: {}  Market: {}  Sector: {}  Ticker score: {}", ticker,
            row_str(entry, "alignment_str", ""), row_str(entry, "sector_name", "Unknown"),
            row_str(entry, "market_bias", ""), row_str(entry, "sector_bias", ""), signed_score(score)));
        // Each reason prints its first two elements. A reason that is not an array, or is shorter
        // than two, prints empty text for the missing parts.
        Json const* reasons = json_member(score, "reasons");
        if (!reasons || !reasons->is_array() || reasons->empty()) {
            lines.push_back("    (no PM data)");
        } else {
            for (Json const& reason : *reasons) {
                auto const item = [&](std::size_t i) {
                    return reason.is_array() && reason.size() > i ? cell_text(reason[i]) : std::string {};
                };
                lines.push_back("    " + item(0) + "  " + item(1));
            }
        }
        lines.emplace_back();
    }
}

}
