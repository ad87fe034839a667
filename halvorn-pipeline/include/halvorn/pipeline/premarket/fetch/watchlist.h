#pragma once

// The thirteen watchlist tickers' pre-market rows, fetched one after another on one HTTP client
// per run, each reported by one progress line. Without a client every row is built as failed and
// no request is made.

#include <halvorn/core/json.h>
#include <halvorn/pipeline/premarket/run.h>

#include <array>
#include <string>
#include <string_view>

namespace halvorn {

inline constexpr std::array<std::string_view, 13> PREMARKET_WATCHLIST { "TSLA", "META", "GOOG", "NVDA", "AMD",
    "MSFT", "AAPL", "AMZN", "QQQ", "SPY", "AGQ", "IWM", "SOXX" };

// "  TSLA  ...  251.30  gap +1.42%  ↑+0.85%  ↓-1.10%  [BULLISH]", "  AMD   ...  no premarket data" or
// "  GOOG  ...  ✗ <first 50 characters of the notes>".
std::string watchlist_progress_line(std::string_view ticker, Json const& row);

// Fills fetch_client (absent when no client could be built) and watchlist_rows.
void fetch_watchlist_rows(PremarketRunState& state, PremarketServices const& services);

}
