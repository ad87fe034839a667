#pragma once

// The sector funds the pre-market run fetches besides its watchlist, and how the breadth regime
// ranks their rows into the long and the short candidates of the rotation map.

#include <halvorn/core/json.h>

#include <span>
#include <string_view>
#include <vector>

namespace halvorn {

// SECTOR_ETFS in table order, less the symbols of the watchlist.
std::vector<std::string_view> sector_fund_symbols(std::span<std::string_view const> watchlist);

// Copies of the best-ranked priced rows: up to six BULLISH or NEUTRAL ones for longs, up to four
// BEARISH ones for shorts.
struct SectorCandidates {
    std::vector<Json> longs;
    std::vector<Json> shorts;
};

// The rows ranked by sector_candidate_score under `regime`, highest first, then split by bias.
SectorCandidates rank_sector_candidates(std::span<Json const> sector_rows, std::string_view regime);

}
