#pragma once

// Each watchlist ticker's structure score: twelve fixed rules on its pre-market price against its
// prior-day and pre-market levels, each worth one or two points, summed to -9 ... +9 and read as
// BULLISH (5 or more), BEARISH (-4 or less) or NEUTRAL.

#include <halvorn/core/json.h>

#include <span>

namespace halvorn {

// The TickerScore object {reasons, ticker_bias, ticker_score}; a row without a numeric pm_price
// is unscored: no reasons, "N/A", 0.
Json score_ticker_bias(Json const& row);

// Ticker -> TickerScore for the rows in order; a later row with the same ticker wins.
Json score_watchlist(std::span<Json const> rows);

}
