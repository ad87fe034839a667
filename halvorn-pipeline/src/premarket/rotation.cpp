/*
 * Builds the sector-ETF part of the pre-market run. It chooses the sector funds the watchlist does
 * not already hold and fetches one row per fund, writing a progress line for each. It then renders
 * a rotation map that ranks those rows under the breadth regime and splits them into long and
 * short candidate tables. The PremarketRunState overloads at the end link these steps through
 * state.sector_rows, so fetch_sector_rows has to run before append_rotation_map, which writes
 * nothing when there are no rows.
 */
#include <halvorn/pipeline/premarket/rotation.h>

#include <halvorn/core/numbers.h>
#include <halvorn/core/text.h>
#include <halvorn/pipeline/orderings.h>
#include <halvorn/pipeline/premarket/fetch/levels.h>
#include <halvorn/pipeline/premarket/fetch/watchlist.h>
#include <halvorn/pipeline/premarket/report/sections.h>
#include <halvorn/pipeline/premarket/row.h>
#include <halvorn/pipeline/premarket/sector_tables.h>
#include <halvorn/pipeline/rows.h>

#include <fmt/format.h>

#include <algorithm>
#include <string>

namespace halvorn {

namespace {

// At this many rows or fewer, the ranking uses insertion sort instead of driftsort.
constexpr std::size_t INSERTION_SORT_LIMIT = 20;
// At most this many bullish or neutral rows go into the long table.
constexpr std::size_t MAX_LONG_CANDIDATES = 6;
// At most this many bearish rows go into the short table.
constexpr std::size_t MAX_SHORT_CANDIDATES = 4;

// Builds rules from a multi-byte piece such as "═", which std::string(count, char) cannot repeat.
// For example, 90 copies give 90 visible characters.
std::string repeated(std::string_view piece, std::size_t count)
{
    std::string out;
    for (std::size_t i = 0; i < count; ++i)
        out.append(piece);
    return out;
}

void regime_note(ReportLines& lines, std::string_view regime)
{
    // The checks run in order and the first match wins, so a regime text that contains both
    // "Defensive" and "Semi" gets only the defensive note. A regime with no match adds no lines.
    if (regime.find("Defensive") != std::string_view::npos) {
        lines.emplace_back("  ⚑  Defensive Rotation detected.");
        lines.emplace_back("     XLP / XLU / XLV sector longs — watch for clean ORB continuation.");
        lines.emplace_back("     Tech/semi longs require extra confirmation on this tape.");
    } else if (regime.find("Broad Risk-Off") != std::string_view::npos) {
        lines.emplace_back("  ⚑  Broad Risk-Off tape.");
        lines.emplace_back("     Defensive sector longs require strong confirmation.");
        lines.emplace_back("     Growth/cyclical longs are lower priority unless showing clear RS.");
    } else if (regime.find("Semi") != std::string_view::npos
        || regime.find("Narrow Tech") != std::string_view::npos) {
        lines.emplace_back("  ⚑  Narrow tech/semi leadership.");
        lines.emplace_back("     SMH/XLK setups get regime tailwind. Other sectors need strong RS.");
    } else if (regime.find("Broad Risk-On") != std::string_view::npos) {
        lines.emplace_back("  ✓  Broad Risk-On tape — cyclical and growth sectors have tailwind.");
    }
}

// A missing price and a price of exactly zero both count as unpriced, so such rows never become
// candidates.
bool is_priced(Json const& row)
{
    auto const price = row_opt_f64(row, "pm_price");
    return price && *price != 0;
}

// The first `limit` ranked rows whose bias passes, copied for the candidate table.
template<class Passes>
std::vector<Json> candidates(std::vector<JsonRef> const& ranking, std::size_t limit, Passes passes)
{
    std::vector<Json> chosen;
    // Keeps the ranking order and stops as soon as limit rows are chosen, so the rows taken are
    // the best-ranked ones that pass.
    for (Json const& row : ranking) {
        if (chosen.size() == limit)
            break;
        // A row with no bias hands "" to the filter, and neither filter used below accepts that.
        if (passes(row_str(row, "bias", "")) && is_priced(row))
            chosen.push_back(row);
    }
    return chosen;
}

}

std::vector<std::string_view> sector_fund_symbols(std::span<std::string_view const> watchlist)
{
    std::vector<std::string_view> funds;
    // Keeps the order of SECTOR_ETFS and leaves out any fund symbol that already appears in the
    // watchlist.
    for (auto const& fund : SECTOR_ETFS)
        if (std::find(watchlist.begin(), watchlist.end(), fund.symbol) == watchlist.end())
            funds.push_back(fund.symbol);
    return funds;
}

std::string sector_progress_line(Json const& row, std::string_view symbol)
{
    // For example, "  XLK   ...  201.35  gap +0.42%  [BULLISH]". A row without pm_price gives "
    // XLK   ...  no data", and the gap part is dropped when gap_pct is missing.
    std::string line = "  " + pad_right(symbol, 6) + "...";
    auto const price = row_opt_f64(row, "pm_price");
    if (!price)
        return line + "  no data";
    std::string gap;
    if (auto const gap_pct = row_opt_f64(row, "gap_pct"))
        gap = "  gap " + signed_fixed_text(*gap_pct, 2) + "%";
    return line + fmt::format("  {}{}  [{}]", fixed_text(*price, 2), gap, row_str(row, "bias", ""));
}

std::vector<Json> fetch_sector_rows(ReportLines& lines, std::span<std::string_view const> funds,
    Date trade_date, SectorFundFetch const& fetch_fund)
{
    std::vector<Json> rows;
    // With no funds, the function adds no lines, not even the fetching header.
    if (funds.empty())
        return rows;
    lines.emplace_back();
    lines.push_back(fmt::format("  Fetching sector ETF data ({} tickers)...", funds.size()));
    lines.emplace_back();
    for (std::string_view symbol : funds) {
        // With no fetch function, each fund gets a row built from failed prior levels and empty
        // pre-market levels, so every fund still has a row and a progress line.
        Json row = fetch_fund
            ? fetch_fund(symbol)
            : build_premarket_row(symbol, trade_date, failed_prior_levels(), PremarketLevels {});
        lines.push_back(sector_progress_line(row, symbol));
        rows.push_back(std::move(row));
    }
    lines.emplace_back();
    return rows;
}

void append_rotation_map(ReportLines& lines, std::span<Json const> sector_rows, Json const& breadth)
{
    if (sector_rows.empty())
        return;
    std::string const regime = row_str(breadth, "market_health_regime", "Unknown");
    std::string const caution = row_str(breadth, "breadth_caution_level", "Low");
    std::string const heavy_rule = repeated("═", 90);
    std::string const light_rule = repeated("─", 90);

    lines.emplace_back();
    lines.push_back(heavy_rule);
    lines.emplace_back("  SECTOR ROTATION OPPORTUNITY MAP");
    lines.push_back(fmt::format("  Regime: {}  |  Breadth Caution: {}", regime, caution));
    lines.emplace_back("  Structure context only. Confirm on chart after open. Not a signal.");
    lines.push_back(heavy_rule);
    lines.emplace_back();
    regime_note(lines, regime);
    lines.emplace_back();

    // The ranking holds references into sector_rows, which stay alive for the whole function.
    std::vector<JsonRef> ranking(sector_rows.begin(), sector_rows.end());
    // The sort takes the regime text as part of its ranking key.
    if (ranking.size() <= INSERTION_SORT_LIMIT)
        insertion_sort_rows_by_ticker_score(ranking, regime);
    else
        driftsort_rows_by_ticker_score(ranking, regime);
    // NEUTRAL rows count as long candidates. The two bias filters never overlap, so a row cannot
    // appear in both tables.
    auto const longs = candidates(ranking, MAX_LONG_CANDIDATES,
        [](std::string const& bias) { return bias == "BULLISH" || bias == "NEUTRAL"; });
    auto const shorts = candidates(
        ranking, MAX_SHORT_CANDIDATES, [](std::string const& bias) { return bias == "BEARISH"; });

    // The context holds references to lines, the rule and the regime; both candidate tables append
    // to the same report.
    SectorCandidateContext const context { lines, light_rule, regime };
    premarket_sector_candidates(
        context, longs, "SECTOR LONG CANDIDATES  (regime-aligned, best structure first)", true);
    premarket_sector_candidates(context, shorts, "SECTOR SHORT / AVOID  (bearish bias)", false);
    lines.push_back(heavy_rule);
    lines.emplace_back();
}

void fetch_sector_rows(PremarketRunState& state, PremarketServices const& services)
{
    // The function object stays empty when there is no fetch client, which makes fetch_sector_rows
    // build fallback rows instead.
    SectorFundFetch fetch_fund;
    if (state.fetch_client)
        fetch_fund = [&](std::string_view symbol) {
            return services.fetch_ticker_levels(*state.fetch_client, symbol, state.out_dir, state.trade_date);
        };
    auto const funds = sector_fund_symbols(PREMARKET_WATCHLIST);
    state.sector_rows = fetch_sector_rows(state.report_lines, funds, state.trade_date, fetch_fund);
}

void append_rotation_map(PremarketRunState& state)
{
    append_rotation_map(state.report_lines, state.sector_rows, state.breadth_ctx);
}

}
