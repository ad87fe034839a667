/*
 * Picks sector-fund candidates after ranking rows with sector_candidate_score under a regime. The
 * ranked list is scanned twice: once for up to six long candidates with BULLISH or NEUTRAL bias,
 * and once for up to four BEARISH short candidates. A row can only be chosen if it has a non-zero
 * premarket price.
 */
#include <halvorn/pipeline/premarket/analysis/sector_rotation.h>

#include <halvorn/pipeline/orderings.h>
#include <halvorn/pipeline/premarket/analysis/sector_tables.h>
#include <halvorn/pipeline/rows.h>

#include <algorithm>
#include <string>

namespace halvorn {

namespace {

constexpr std::size_t INSERTION_SORT_LIMIT = 20;
constexpr std::size_t MAX_LONG_CANDIDATES = 6;
constexpr std::size_t MAX_SHORT_CANDIDATES = 4;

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
    for (Json const& row : ranking) {
        if (chosen.size() == limit)
            break;
        if (passes(row_str(row, "bias", "")) && is_priced(row))
            chosen.push_back(row);
    }
    return chosen;
}

}

// Keeps the order of SECTOR_ETFS and drops any fund the watchlist already holds.
std::vector<std::string_view> sector_fund_symbols(std::span<std::string_view const> watchlist)
{
    std::vector<std::string_view> funds;
    for (auto const& fund : SECTOR_ETFS)
        if (std::find(watchlist.begin(), watchlist.end(), fund.symbol) == watchlist.end())
            funds.push_back(fund.symbol);
    return funds;
}

SectorCandidates rank_sector_candidates(std::span<Json const> sector_rows, std::string_view regime)
{
    std::vector<JsonRef> ranking(sector_rows.begin(), sector_rows.end());
    // Both branches lead to the same stable descending sort by score, so the size test does not
    // change the result.
    if (ranking.size() <= INSERTION_SORT_LIMIT)
        insertion_sort_rows_by_ticker_score(ranking, regime);
    else
        driftsort_rows_by_ticker_score(ranking, regime);
    return {
        candidates(ranking, MAX_LONG_CANDIDATES,
            [](std::string const& bias) { return bias == "BULLISH" || bias == "NEUTRAL"; }),
        candidates(ranking, MAX_SHORT_CANDIDATES, [](std::string const& bias) { return bias == "BEARISH"; }),
    };
}

}
