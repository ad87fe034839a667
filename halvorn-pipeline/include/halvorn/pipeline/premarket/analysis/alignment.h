#pragma once

// The market, its watchlist groups and each ticker read as one chain: the market's score and bias
// from the index rows and the overnight futures, each group's bias from its tickers' mean score,
// and per ticker how many of the three layers lean long (0/3 ... 3/3).

#include <halvorn/core/json.h>

#include <span>

namespace halvorn {

// MarketStructure {market_bias, market_score, signals}: QQQ, SPY, NQ, ES, IWM in that order.
Json build_market_structure(std::span<Json const> watchlist_rows, Json const& futures_ctx);

// SectorStructure {sector_bias: group -> {avg_score, bias, tickers}, ticker_sector_bias: ticker ->
// {sector, sector_bias}}; members in watchlist order.
Json build_sector_structure(std::span<Json const> watchlist_rows, Json const& ticker_scores);

// Ticker -> TickerAlignment {alignment, alignment_str, market_align, market_bias, sector_align,
// sector_bias, sector_name, ticker, ticker_align, ticker_bias}.
Json build_alignment_map(std::span<Json const> watchlist_rows, Json const& ticker_scores,
    Json const& market_view, Json const& sector_view);

}
