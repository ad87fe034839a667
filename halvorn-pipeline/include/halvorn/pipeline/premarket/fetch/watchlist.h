#pragma once

// The thirteen watchlist tickers of the pre-market run, and the progress line that reports each
// ticker's fetched row.

#include <halvorn/core/json.h>

#include <array>
#include <string>
#include <string_view>

namespace halvorn {

inline constexpr std::array<std::string_view, 13> PREMARKET_WATCHLIST { "TSLA", "META", "GOOG", "NVDA", "AMD",
    "MSFT", "AAPL", "AMZN", "QQQ", "SPY", "AGQ", "IWM", "SOXX" };

// "  TSLA  ...  251.30  gap +1.42%  ↑+0.85%  ↓-1.10%  [BULLISH]", "  AMD   ...  no premarket data" or
// "  GOOG  ...  ✗ <first 50 characters of the notes>".
std::string watchlist_progress_line(std::string_view ticker, Json const& row);

}
